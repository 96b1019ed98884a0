#!/usr/bin/python3
"""A program that DDEファイル名 starts: it serves the service "fake_editor",
topic "command", over the local-link protocol (4-byte big-endian length,
the command bytes; the answer is one byte, 1 for accepted), takes one
command, writes it to received.txt in its current folder and ends."""
import os
import socket
import struct

runtime = os.environ.get("XDG_RUNTIME_DIR")
top = os.path.join(runtime, "koburane") if runtime and os.path.isabs(runtime) else "/tmp/koburane-%d" % os.getuid()
folder = os.path.join(top, "dde", "fake_editor")
for path in (top, os.path.dirname(folder), folder):
    os.makedirs(path, mode=0o700, exist_ok=True)
path = os.path.join(folder, "command")
if os.path.exists(path):
    os.unlink(path)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(1)
server.settimeout(30)
conn, _ = server.accept()
data = b""
while len(data) < 4 or len(data) < 4 + struct.unpack(">I", data[:4])[0]:
    chunk = conn.recv(4096)
    if not chunk:
        break
    data += chunk
with open("received.txt", "wb") as f:
    f.write(data[4:])
conn.sendall(b"\x01")
conn.close()
server.close()
os.unlink(path)
