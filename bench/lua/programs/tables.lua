-- Array writes and reads, then string-keyed hash writes and reads.
local a = {}
for round = 1, 5 do
    for i = 1, 200000 do a[i] = i + round end
    local s = 0
    for i = 1, 200000 do s = s + a[i] end
end
local h = {}
for i = 1, 100000 do h["k" .. i] = i end
local s = 0
for round = 1, 5 do
    for i = 1, 100000, 7 do s = s + h["k" .. i] end
end
local o = {x = 1, y = 2, z = 3}
for i = 1, 2000000 do o.x = o.y + o.z end
result = s
