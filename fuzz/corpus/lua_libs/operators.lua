out = function() end
local C = {__concat = function(a, b) return "C" end}
local c = setmetatable({}, C)
out(pcall(function() return "x" .. c end))
out(pcall(function() return 1 .. c end))
out(pcall(function() return c .. 1 end))
local V = {}
V.__lt = function(a, b) return a.v < b.v end
V.__le = function(a, b) return a.v <= b.v end
V.__eq = function(a, b) return a.v == b.v end
local a, b = setmetatable({v=1}, V), setmetatable({v=2}, V)
local a2 = setmetatable({v=1}, V)
out(a < b, a <= b, a > b, a >= b, a == a2, a ~= a2, a == b)
local W = {__lt = function(a, b) return a.v < b.v end}
local x, y = setmetatable({v=1}, W), setmetatable({v=2}, W)
out(x <= y, y <= x)
out(pcall(function() return {} < {} end))
out(pcall(function() return true < false end))
out(pcall(function() return L"a" < L"b" end))
out(pcall(function() return 1 < "2" end))
out(pcall(function() return "a" < yield end))
out(pcall(function() return 1 < L"a" end))
out("a" == L"a", L"ab" == L"a" .. L"b", L"a" .. 1, 1 .. L"a", L"" .. L"x")
out(pcall(function() return "a" .. L"b" end))
out(pcall(function() return L"a" .. "b" end))
out(L"10" + 1, "10" + 1, L"0x10" + 0, L"1e400" + 0)
out(pcall(function() return "6" & 3 end))
out(pcall(function() return 3 & "6" end))
out(pcall(function() return {} & 3 end))
out(pcall(function() return 1 + setmetatable({}, {__add = function() return 9 end}) end))
out(pcall(function() return setmetatable({}, {__add = function() return 9 end}) + 1 end))
__pow = function(a, b) return a * 1000 + b end
out("2" ^ 3, 5 ^ 3, L"2" ^ "3")
out(pcall(function() local q = nil; return q.x end))
out(pcall(function() local q = {} ; return q.x.y end))
out(pcall(function() return undefinedglobal.x end))
out(pcall(function() local q = {}; q:nomethod() end))
