-- Closure creation, upvalue access and string concatenation.
local function counter()
    local n = 0
    return function() n = n + 1 return n end
end
local s = 0
for i = 1, 300000 do
    local c = counter()
    c()
    s = s + c()
end
local parts = {}
for i = 1, 100000 do parts[i] = "item" .. i .. ";" end
result = s
