-- Method calls through an __index class chain.
local Base = {}
Base.__index = Base
function Base.new(v) return setmetatable({v = v}, Base) end
function Base:get() return self.v end
local Derived = setmetatable({}, {__index = Base})
Derived.__index = Derived
function Derived.new(v) return setmetatable({v = v}, Derived) end
function Derived:add(d) self.v = self.v + d end
local o = Derived.new(0)
for i = 1, 8000000 do
    o:add(1)
    if o:get() < 0 then break end
end
print(o:get())
