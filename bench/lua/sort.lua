-- Sorting numbers from a generator written in the script, with and without a comparator.
local seed = 42
local function rand()
    seed = math.mod(seed * 16807, 2147483647)
    return seed
end
local n = 200000
local a, b = {}, {}
for i = 1, n do
    a[i] = rand()
    b[i] = a[i]
end
table.sort(a)
table.sort(b, function(x, y) return x > y end)
for i = 2, n do
    if a[i - 1] > a[i] or b[i - 1] < b[i] then print("unsorted") end
end
print(a[1], b[1])
