-- Exercises the libraries through the command-line runner; its output must
-- be the same whether the runner is given this source or its compiled chunk.
local function fib(n)
    if n < 2 then return n end
    return fib(n - 1) + fib(n - 2)
end
print("fib", fib(15))

local words = {}
for w in string.gfind("the quick brown fox", "%a+") do
    table.insert(words, string.upper(w))
end
table.sort(words)
print(table.concat(words, ","))

print(string.format("%5.2f|%d|%Q|%B", 3.14159, 42, "tab\t", true))
print(string.gsub("hello world", "(o)", "[%1]"))
print(L"wide", towstring(12), 5 & 3, 1 << 4)

local co = coroutine.wrap(function(a)
    local b = coroutine.yield(a * 2)
    return a + b
end)
print(co(10), co(5))

local Point = {}
Point.__index = Point
function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end
function Point:sum() return self.x + self.y end
print(Point.new(3, 4):sum(), math.floor(math.sqrt(2) * 1000))

for i = 1, 5 do
    if math.mod(i, 2) == 0 then continue end
    print("odd", i)
end
print(pcall(error, "boom", 0))
print(arg and arg.n or "no arg table")
