-- string.format: integers, floats, padded strings and hexadecimal.
local acc = 0
local len = 0
for i = 1, 300000 do
    local s = string.format("%5d|%-8s|%.3f|%x|%g", i, "n" .. math.mod(i, 97), i / 7, i * 13, i * 0.25)
    len = len + string.len(s)
    acc = math.mod(acc * 7 + string.byte(s, math.mod(i, 20) + 1), 1000003)
end
print(len, acc, string.format("%08.2f %+d %s %5.1e %c%c", 3.14159, 42, "end", 12345.678, 72, 105))
