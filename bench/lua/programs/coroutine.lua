-- Resume and yield pairs, as window and animation scripts do every frame.
local yield = co_yield
local co = co_create(function()
    local n = 0
    while true do
        n = n + 1
        yield(n)
    end
end)
local resume = co_resume
local s = 0
for i = 1, 1000000 do
    local ok, v = resume(co)
    s = s + v
end
result = s
