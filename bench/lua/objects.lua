-- Method calls on tables: methods found through one __index table and methods held by the object.
local Vec = {}
Vec.__index = Vec
function Vec.new(x, y) return setmetatable({x = x, y = y}, Vec) end
function Vec:add(o) self.x = self.x + o.x self.y = self.y + o.y return self end
function Vec:dot(o) return self.x * o.x + self.y * o.y end
function Vec:scale(k) self.x = self.x * k self.y = self.y * k return self end
local counter = {n = 0, sum = 0}
function counter:bump(v) self.n = self.n + 1 self.sum = self.sum + v end
function counter:get() return self.sum end
local a, b = Vec.new(1, 2), Vec.new(3, -1)
local acc = 0
for i = 1, 2000000 do
    a:add(b):scale(0.5)
    acc = acc + a:dot(b)
    counter:bump(i)
end
print(string.format("%.6f %.6f %.6f", a.x, a.y, acc), counter.n, counter:get())
