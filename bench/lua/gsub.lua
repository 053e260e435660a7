-- string.gsub: literal, class and capture patterns with string, table and function replacements.
local words = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}
local parts = {}
for i = 1, 2000 do parts[i] = words[math.mod(i, 8) + 1] .. " " .. i end
local text = table.concat(parts, ", ")
local map = {alpha = "A", beta = "B", gamma = "C", delta = "D", epsilon = "E", zeta = "Z", eta = "H", theta = "T"}
local total, count = 0, 0
for round = 1, 250 do
    local a, n1 = string.gsub(text, "%d+", "#")
    local b, n2 = string.gsub(text, "(%a+) (%d+)", "%2=%1")
    local c, n3 = string.gsub(text, "%a+", map)
    local d, n4 = string.gsub(text, "(%d)(%d)", function(x, y) return y .. x end)
    local e, n5 = string.gsub(text, ", ", ";")
    total = total + string.len(a) + string.len(b) + string.len(c) + string.len(d) + string.len(e)
    count = count + n1 + n2 + n3 + n4 + n5
end
print(total, count, string.sub(string.gsub(text, "(%a+) (%d+)", "%2=%1"), 1, 30))
