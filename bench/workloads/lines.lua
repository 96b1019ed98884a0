local total = 0
for _ = 1, 12 do
  local f = io.open("text.txt", "rb"); local d = f:read("a"); f:close()
  for _ in d:gmatch("\r\n") do total = total + 1 end
end
print(total)
