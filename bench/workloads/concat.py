parts = []
for _ in range(6000000):
    parts.append("ab")
print(len("".join(parts)))
