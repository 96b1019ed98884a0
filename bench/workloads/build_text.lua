local line = "Koburane builds this text, line by line.\r\n"
local total = 0
for _ = 1, 60 do
  local parts = {}
  for i = 1, 100000 do parts[i] = line end
  local r = table.concat(parts)
  total = total + #r
end
print(total)
