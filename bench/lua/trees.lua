-- Allocation-heavy binary trees: garbage collection pressure.
local function bottomUp(depth)
    if depth == 0 then return {} end
    depth = depth - 1
    return {bottomUp(depth), bottomUp(depth)}
end
local function check(tree)
    if tree[1] then return 1 + check(tree[1]) + check(tree[2]) end
    return 1
end
local maxDepth = 14
local long = bottomUp(maxDepth)
local total = 0
for depth = 4, maxDepth, 2 do
    local iterations = 1
    for i = 1, maxDepth - depth + 4 do iterations = iterations * 2 end
    for i = 1, iterations do total = total + check(bottomUp(depth)) end
end
print(total, check(long))
