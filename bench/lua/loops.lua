-- Numeric loops: mixed arithmetic in for and while loops.
local sum = 0
for i = 1, 20000000 do
    sum = sum + i * 2 - i / 4 + 1
end
local x, n = 0.5, 0
while n < 10000000 do
    x = x * 1.0000001 + 0.25 - x / 3
    n = n + 1
end
print(math.floor(sum), math.floor(x * 1000))
