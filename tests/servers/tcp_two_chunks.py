"""A TCP peer that answers a script's "go" with two separate chunks.

Binds 127.0.0.1 port 0 and prints "PORT n". It takes one connection, waits
for the bytes "go", sends "one", lets a moment pass so the two chunks
arrive apart, and sends "two". When its standard input closes it reports
what it received.
"""
import socket
import sys
import threading
import time

server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.bind(("127.0.0.1", 0))
server.listen(1)
print("PORT", server.getsockname()[1], flush=True)
got = []


def serve():
    conn, _ = server.accept()
    conn.settimeout(30)
    data = b""
    while b"go" not in data:
        chunk = conn.recv(100)
        if not chunk:
            return
        data += chunk
    got.append(data)
    conn.sendall(b"one")
    time.sleep(0.3)
    conn.sendall(b"two")
    try:
        while True:
            chunk = conn.recv(100)
            if not chunk:
                break
            got.append(chunk)
    except OSError:
        pass


t = threading.Thread(target=serve, daemon=True)
t.start()
sys.stdin.read()
t.join(5)
print("received:", b"|".join(got).decode("utf-8", "replace"))
