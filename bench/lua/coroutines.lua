-- Coroutine ping-pong: resume and yield pairs.
local co = coroutine.create(function(v)
    while true do v = coroutine.yield(v + 1) end
end)
local v = 0
for i = 1, 3000000 do
    local ok
    ok, v = coroutine.resume(co, v)
end
local gen = coroutine.wrap(function()
    for i = 1, 1500000 do coroutine.yield(i) end
end)
local s = 0
for i = 1, 1500000 do s = s + gen() end
print(v, s)
