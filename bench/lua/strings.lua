-- String building and patterns: format, rep, sub, find, gsub and concat.
local parts = {}
for i = 1, 100000 do
    parts[i] = string.format("%d:%s", i, string.rep("x", math.mod(i, 7)))
end
local text = table.concat(parts, " ")
local count = 0
for w in string.gfind(text, "%d+:x+") do count = count + 1 end
local replaced, n = string.gsub(text, "(%d+):(x*)", "%2%1")
local found = 0
local pos = 1
while true do
    local s, e = string.find(text, "xxxxxx", pos, true)
    if not s then break end
    found = found + 1
    pos = e + 1
end
print(count, n, found, string.len(replaced), string.sub(replaced, 1, 10))
