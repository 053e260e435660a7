out = function() end
local base = {greet = function(self) return "hi " .. self.name end}
local mid = setmetatable({}, {__index = base})
local obj = setmetatable({name = "bob"}, {__index = mid})
out(obj:greet())
local log = {}
local store = {}
local p = setmetatable({}, {__newindex = function(t, k, v) store[k] = v end})
p.x = 5 out(rawx, p.x, store.x)
local chain = setmetatable({}, {__newindex = setmetatable({}, {__newindex = store})})
chain.y = 7 out(store.y, chain.y)
local callable = setmetatable({}, {__call = function(self, a, b) return a + b, self end})
local s, me = callable(3, 4) out(s, me == callable)
local C = {}
C.__concat = function(a, b) return "C" end
local c = setmetatable({}, C)
out(c .. "x", "x" .. c == nil)
