-- Array tables: fill, read, update, insert and remove.
local n = 400000
local t = {}
for i = 1, n do t[i] = i end
local total = 0
for round = 1, 20 do
    for i = 1, n do t[i] = t[i] + round end
    for i = 1, n do total = total + t[i] end
end
local s = {}
for i = 1, 100000 do table.insert(s, i) end
for i = 1, 50000 do table.remove(s) end
print(total, table.getn(s))
