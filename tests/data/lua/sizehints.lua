local t = { & 8 & 100 }
local u = { & 4 }
local v = { & 4 & 16; 1, 2 }
local w = {}
local r = { a = 1, b = 2, 3, 4, 5 }
