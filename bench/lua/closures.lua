-- Closure creation and upvalue access.
local function counter()
    local c = 0
    return function(d) c = c + d return c end
end
local total = 0
for i = 1, 800000 do
    local f = counter()
    for j = 1, 10 do total = total + f(j) end
end
local acc = 0
local function make(k) return function() acc = acc + k end end
local fs = {}
for i = 1, 100 do fs[i] = make(i) end
for r = 1, 60000 do
    for i = 1, 100 do fs[i]() end
end
print(total, acc)
