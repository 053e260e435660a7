local a, b = f()
if a > b then x = 1 end
if a >= b then x = 2 end
if a < b then x = 3 end
if a ~= b then x = 4 end
y = a == b
z = not a and b or 5
