-- Hash tables with string keys: interning, concatenation and lookups.
local h = {}
local n = 200000
for i = 1, n do h["k" .. i] = i end
local hits = 0
for round = 1, 3 do
    for i = 1, n do
        if h["k" .. i] == i then hits = hits + 1 end
    end
end
local count = 0
for k, v in pairs(h) do count = count + 1 end
print(hits, count)
