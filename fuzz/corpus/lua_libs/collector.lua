out = function() end
local fin = 0
local resurrect = {}
local M = {__gc = function(u) fin = fin + 1 resurrect[1] = u end}
local weakk = setmetatable({}, {__mode = "k"})
local weakv = setmetatable({}, {__mode = "v"})
for round = 1, 50 do
  for i = 1, 200 do
    local u = setmetatable(newud(), M)
    weakk[u] = {i}
    weakv[i] = u
    local t = {}
    for j = 1, 10 do t[j] = "s" .. j .. "_" .. i end
    weakv[i + 1000] = t
  end
end
gc() gc()
local nk, nv = 0, 0
for k, v in next, weakk do nk = nk + 1 end
for k, v in next, weakv do nv = nv + 1 end
out(fin, nk, nv, type(resurrect[1]))
-- all tables weak via per-type table
