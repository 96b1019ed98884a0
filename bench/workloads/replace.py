total = 0
for _ in range(8):
    with open("text.txt", "rb") as f:
        data = f.read()
    total += len(data.replace(b"apple", b"orange"))
print(total)
