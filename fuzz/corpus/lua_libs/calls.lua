out = function() end
-- multiple returns and varargs
local function f(...) return unpackit(arg) end
function unpackit(t, i) i = i or 1 if i > t.n then return end return t[i], unpackit(t, i+1) end
out(f(1,nil,3))
out((f(1,2,3)))
local function g() return 1,2,3 end
out(g(), g())
out(({g(), g()})[4])
local t = {g(), g(), n=5}
out(t[1], t[2], t[3], t[4], t[5], t.n)
local function h(a, b, ...) return a, b, arg.n end
out(h(1))
out(h(1,2,3,4))
-- tail calls
local function loop(n) if n == 0 then return "done" end return loop(n-1) end
out(loop(100000))
local function tc(...) return g(unpackit(arg)) end
out(tc())
-- upvalues shared
local fs = {}
for i = 1, 3 do local j = i fs[i] = function() j = j + 10 return j end end
out(fs[1](), fs[1](), fs[2](), fs[3]())
local a, b
do local x = 0 a = function() x = x + 1 return x end b = function() return x end end
a() a() out(b())
-- closures in while with break
local cl = {}
local k = 0
while true do k = k + 1 local v = k cl[k] = function() return v end if k == 3 then break end end
out(cl[1](), cl[2](), cl[3]())
-- continue
local r = {}
for i = 1, 5 do local v = i * 2 r[i] = function() return v end if i == 2 or i == 4 then continue end v = v + 1 end
out(r[1](), r[2](), r[3](), r[4](), r[5]())
local r2 = {}
local i = 0
while i < 4 do i = i + 1 local v = i r2[i] = function() return v end if i < 4 then continue end end
out(r2[1](), r2[2](), r2[3](), r2[4]())
local r3 = {}
local i2 = 0
repeat i2 = i2 + 1 local v = i2 r3[i2] = function() return v end if i2 < 4 then continue end until i2 >= 4
out(r3[1](), r3[2](), r3[3](), r3[4]())
