"""Fifteen times: a 1000 x 100 table filled cell by cell, written as CSV text
(cells joined by commas, each row ended by CR LF), then the sum of column 7
read back from the text."""
for _ in range(15):
    table = [[""] * 100 for _ in range(1000)]
    for r in range(1000):
        for c in range(100):
            table[r][c] = str(r * 100 + c)
    text = "".join(",".join(row) + "\r\n" for row in table)
    total = 0
    for line in text.split("\r\n")[:-1]:
        total += int(line.split(",")[7])
print(len(text), total)
