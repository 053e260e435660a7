local a = b & 3
local c = a | 0x80 << 2 >> 1
x = 1 ^ 2
y = 1 + 2 & 3
z = -1 & 3
w = 2 ^ 3 ^ 2
local n = -5
