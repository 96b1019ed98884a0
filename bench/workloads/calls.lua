c = 0
function add() c = c + 1 end
for i = 1, 9000000 do add() end
print(c)
