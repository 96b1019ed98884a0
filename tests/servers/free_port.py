"""Reserves nothing: finds a free port on 127.0.0.1 and reports it.

A script that runs its own TCP server needs a port to name; this binds port
0, reads the number the system chose, closes the socket at once and prints
"PORT n". It then waits for its standard input to close and reports nothing.
"""
import socket
import sys

s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
s.bind(("127.0.0.1", 0))
port = s.getsockname()[1]
s.close()
print("PORT", port, flush=True)
sys.stdin.read()
