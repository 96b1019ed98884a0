local text, total
for _ = 1, 15 do
  local t = {}
  for r = 1, 1000 do t[r] = {} end
  for r = 0, 999 do
    for c = 0, 99 do t[r + 1][c + 1] = tostring(r * 100 + c) end
  end
  local rows = {}
  for r = 1, 1000 do rows[r] = table.concat(t[r], ",") .. "\r\n" end
  text = table.concat(rows)
  total = 0
  for line in text:gmatch("([^\r\n]*)\r\n") do
    local i = 0
    for cell in line:gmatch("[^,]+") do
      if i == 7 then total = total + tonumber(cell); break end
      i = i + 1
    end
  end
end
print(#text .. " " .. total)
