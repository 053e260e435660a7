out = function() end
local co = cocreate(function(a, b)
  out("in", a, b)
  local c, d = yield(a + b)
  out("got", c, d)
  local ok, e = pcall(function() yield(1) end)
  out("pcall-yield", ok, e)
  local ok2, e2 = pcall(function() error("boom") end)
  out("pcall-err", ok2, e2)
  local ok3, e3 = pcall(function() error({code=1}) end)
  out("pcall-errtable", ok3, type(e3), e3.code)
  return "fin", 99
end)
out(coresume(co, 1, 2))
out(coresume(co, "x", "y"))
out(coresume(co))
out(coresume(co))
-- yield across tfor iterator
local co2 = cocreate(function()
  for k in function(s, c) if c == nil then return 1 end if c < 3 then return c + 1 end end do
    yield(k)
  end
  return "end"
end)
out(coresume(co2)) out(coresume(co2)) out(coresume(co2)) out(coresume(co2))
-- error with position in nested function
local function lvl() local t = nil; return t + 1 end
out(pcall(lvl))
out(pcall(error, "msg"))
out(pcall(error))
-- error in coroutine
local co3 = cocreate(function() local x = nil; x() end)
out(coresume(co3))
out(coresume(co3))
-- wrapped generator
local gen = cocreate(function() for i = 1, 3 do yield(i) end end)
local acc = {}
while true do local ok, v = coresume(gen) if v == nil then break end acc[v] = true end
out(acc[1], acc[2], acc[3])
-- yield from nested lua function calls
local co4 = cocreate(function() local function deep(n) if n == 0 then return yield("bottom") end return deep(n-1) end return deep(50) end)
out(coresume(co4)) out(coresume(co4, "back"))
