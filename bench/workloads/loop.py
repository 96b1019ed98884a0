a = 0
for _ in range(25000000):
    a = a + 1
print(a)
