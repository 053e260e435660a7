out = function() end
local s = ""
for i = 1, 3 do
  for j = 1, 3 do
    if j == 2 then continue 2 end
    s = s .. i .. j .. " "
  end
  s = s .. "X"
end
out(s)
s = ""
for i = 1, 3 do
  local k = 0
  while true do
    k = k + 1
    if k > 2 then break 2 end
    s = s .. i .. k .. " "
  end
end
out(s)
-- break 2 closes upvalues of the inner blocks
local fs = {}
for i = 1, 2 do
  while true do
    local v = i
    fs[i] = function() return v end
    do local w = v fs[i+10] = function() return w end end
    break 1
  end
end
out(fs[1](), fs[2](), fs[11](), fs[12]())
local cl = {}
local n = 0
for i = 1, 3 do
  local v = i
  for j = 1, 3 do
    local w = i * 10 + j
    n = n + 1
    cl[n] = function() return v, w end
    if j == 2 then continue 2 end
  end
end
for q = 1, n do out(cl[q]()) end
local c2 = {}
local m = 0
local i = 0
while i < 3 do
  i = i + 1
  local v = i
  repeat
    local w = v * 10
    m = m + 1
    c2[m] = function() return v, w end
    if true then continue 2 end
  until true
end
for q = 1, m do out(c2[q]()) end
