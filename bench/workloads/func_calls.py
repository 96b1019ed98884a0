def add(a, b):
    return a + b
x = 0
for _ in range(14000000):
    x = add(x, 1)
print(x)
