for _ in range(4):
    with open("ja.txt", "rb") as f:
        text = f.read().decode("cp932")
    with open("out.txt", "wb") as f:
        f.write(text.encode("euc_jp"))
print("done")
