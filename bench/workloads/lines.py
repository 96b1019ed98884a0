total = 0
for _ in range(12):
    with open("text.txt", "rb") as f:
        total += len(f.read().splitlines())
print(total)
