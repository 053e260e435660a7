while x do if y then continue end f() end
repeat if y then continue end g() until x
for i = 1, 3 do for j = 1, 3 do if j == 2 then continue 2 end end end
for k, v in t do if v then break end end
while a do while b do break 2 end end
for i = 1, 3 do local v = i if v then fs[i] = function() return v end continue end end
