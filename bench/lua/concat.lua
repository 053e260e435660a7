-- table.concat: joining many short pieces with and without a separator, and ranges of them.
local t = {}
for i = 1, 1000 do t[i] = "p" .. i end
local len = 0
local check = 0
for round = 1, 5000 do
    local s = table.concat(t, ",")
    local u = table.concat(t)
    local v = table.concat(t, "--", math.mod(round, 500) + 1, 1000 - math.mod(round, 300))
    len = len + string.len(s) + string.len(u) + string.len(v)
    check = math.mod(check + string.byte(v, math.mod(round, 10) + 1), 65521)
end
local nums = {}
for i = 1, 200000 do nums[i] = i * 1.5 end
local big = table.concat(nums, " ")
print(len, check, string.len(big), string.sub(big, 1, 20))
