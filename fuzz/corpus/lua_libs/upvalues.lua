out = function() end
local co = cocreate(function()
  local x = {1,2,3}
  local function f() return x[2] end
  yield(f)
  out("never")
end)
local ok, f = coresume(co)
co = nil
gc()
local junk = {}
for i=1,100 do junk[i] = {i,i,i} end
gc()
out(f())
