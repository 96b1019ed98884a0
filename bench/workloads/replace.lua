local total = 0
for _ = 1, 8 do
  local f = io.open("text.txt", "rb"); local d = f:read("a"); f:close()
  local r = d:gsub("apple", "orange")
  total = total + #r
end
print(total)
