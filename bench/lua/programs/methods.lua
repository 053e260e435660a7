-- Method calls through an __index class chain.
local Base = {}
Base.__index = Base
function Base:get() return self.v end
local Derived = setmetatable({}, Base)
Derived.__index = Derived
function Derived:add(x) self.v = self.v + x return self end
local o = setmetatable({v = 0}, Derived)
for i = 1, 3000000 do
    o:add(1)
    local v = o:get()
end
result = o.v
