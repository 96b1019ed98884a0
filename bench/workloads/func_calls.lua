local function add(a, b) return a + b end
local x = 0
for _ = 1, 14000000 do x = add(x, 1) end
print(x)
