-- A numeric loop of mixed arithmetic, then a while loop.
local s = 0
for i = 1, 10000000 do
    s = s + i * 2 - i / 4
end
local j, t = 0, 0
while j < 3000000 do
    j = j + 1
    t = t + j
end
result = s + t
