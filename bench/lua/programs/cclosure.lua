-- Calls from scripts into a native function.
local f = cfunc
local s = 0
for i = 1, 5000000 do
    s = s + f(i)
end
result = s
