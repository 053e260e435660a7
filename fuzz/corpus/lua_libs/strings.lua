local s = string.format("%5.2f %d %s %q %B %Q", 3.14159, 42, "x", "a\"b", true, "\t")
local a, b, c = string.find("key = value", "(%w+)%s*=%s*(%w+)")
local t = {}
for w in string.gfind("one two three", "%a+") do table.insert(t, w) end
local r = string.gsub("hello world", "(o)", "[%1]")
local u = string.gsub("abc", "%w", function(x) return string.upper(x) end)
local v = string.gsub("$name is $age", "%$(%w+)", {name = "Ann", age = 7})
print(s, a, b, c, table.concat(t, ","), r, u, v, string.rep("ab", 3), string.sub("hello", -3))
print(string.byte("A"), string.char(72, 105), string.len("xyz"), ("x"):rep(2), string.lower("AbC"))
print(string.find("x(a(b)c)y", "%b()"), string.find("THE (quick) fox", "%f[%a]%a+", 5))
local p = string.pack("<hHiIbBz", -2, 65535, 7, 8, 1, 2, "zz")
print(string.unpack(p, "<hHiIbBz"), string.lualex("\\x41\\n"))
