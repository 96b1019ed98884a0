line = "Koburane builds this text, line by line.\r\n"
total = 0
for _ in range(60):
    parts = []
    for _ in range(100000):
        parts.append(line)
    r = "".join(parts)
    total += len(r)
print(total)
