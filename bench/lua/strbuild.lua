-- String building: repeated concatenation of short pieces, numbers and substrings.
local total = 0
local check = 0
for round = 1, 4000 do
    local s = ""
    for i = 1, 60 do
        s = s .. "ab" .. i .. ";"
    end
    total = total + string.len(s)
    check = math.mod(check * 31 + string.byte(s, math.mod(round, string.len(s)) + 1), 1000003)
end
local keys = 0
for i = 1, 400000 do
    local k = "node" .. i .. "." .. (i * 3) .. "/" .. string.sub("abcdefgh", 1, math.mod(i, 8) + 1)
    keys = keys + string.len(k)
end
print(total, check, keys)
