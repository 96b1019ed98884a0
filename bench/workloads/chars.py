total = 0
for _ in range(8):
    with open("ja.txt", encoding="cp932", newline="") as f:
        total += len(f.read())
print(total)
