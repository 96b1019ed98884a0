#!/usr/bin/env python3
"""A small POP3 server on 127.0.0.1 for the mail tests.

Arguments: the script's folder, then the message files (relative to it) it
serves as messages 1, 2, ... (their lines are sent with CR LF). The mailbox
belongs to user "taro" with password "secret". Prints "PORT n" first; when
its stdin closes it prints the logins, the messages retrieved, the DELE
commands it got and whether QUIT came. A message file named "drop:NAME" is
cut off when retrieved: half of it is sent, then the connection drops.
"""
import os
import socketserver
import sys
import threading

USER, PASSWORD = "taro", "secret"
log = []
lock = threading.Lock()


def note(line):
    with lock:
        log.append(line)


def load(folder, names):
    messages = []
    for name in names:
        name = name[5:] if name.startswith("drop:") else name
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        lines = data.replace(b"\r\n", b"\n").split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        messages.append(b"".join(line + b"\r\n" for line in lines))
    return messages


class Session(socketserver.StreamRequestHandler):
    def send(self, text):
        self.wfile.write(text if isinstance(text, bytes) else text.encode() + b"\r\n")

    def handle(self):
        messages = self.server.messages
        user, authorised, deleted = None, False, set()
        self.send("+OK test POP3 server ready")
        for raw in self.rfile:
            parts = raw.decode("latin-1").rstrip("\r\n").split(" ")
            cmd, args = parts[0].upper(), parts[1:]
            if cmd == "CAPA":
                self.send("+OK capability list follows\r\nUSER\r\nUIDL\r\n.")
            elif cmd == "USER":
                user = " ".join(args)
                self.send("+OK")
            elif cmd == "PASS":
                authorised = user == USER and " ".join(args) == PASSWORD
                note(f"login {user}: {'accepted' if authorised else 'refused'}")
                self.send("+OK logged in" if authorised else "-ERR authentication failed")
            elif cmd == "QUIT":
                note("QUIT")
                self.send("+OK bye")
                return
            elif not authorised:
                self.send("-ERR not logged in")
            elif cmd == "NOOP":
                self.send("+OK")
            elif cmd == "STAT":
                live = [m for i, m in enumerate(messages, 1) if i not in deleted]
                self.send(f"+OK {len(live)} {sum(len(m) for m in live)}")
            elif cmd in ("LIST", "UIDL") and not args:
                rows = "".join(f"{i} {len(m) if cmd == 'LIST' else 'uid%d' % i}\r\n"
                               for i, m in enumerate(messages, 1) if i not in deleted)
                self.send(f"+OK\r\n{rows}.")
            elif cmd in ("LIST", "RETR", "DELE", "UIDL") and args and args[0].isdigit() \
                    and 1 <= int(args[0]) <= len(messages) and int(args[0]) not in deleted:
                n = int(args[0])
                if cmd == "LIST":
                    self.send(f"+OK {n} {len(messages[n - 1])}")
                elif cmd == "UIDL":
                    self.send(f"+OK {n} uid{n}")
                elif cmd == "RETR" and n in self.server.cut:
                    note(f"RETR {n}: cut off")
                    self.send(f"+OK {len(messages[n - 1])} octets")
                    self.send(messages[n - 1][:len(messages[n - 1]) // 2])
                    return
                elif cmd == "RETR":
                    note(f"RETR {n}")
                    body = messages[n - 1].replace(b"\r\n.", b"\r\n..")
                    if body.startswith(b"."):
                        body = b"." + body
                    self.send(f"+OK {len(messages[n - 1])} octets")
                    self.send(body + b".\r\n")
                else:
                    note(f"DELE {n}")
                    deleted.add(n)
                    self.send("+OK deleted")
            else:
                self.send("-ERR unknown command or message")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    folder, names = sys.argv[1], sys.argv[2:]
    server = Server(("127.0.0.1", 0), Session)
    server.messages = load(folder, names)
    server.cut = {i for i, name in enumerate(names, 1) if name.startswith("drop:")}
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"PORT {server.server_address[1]}", flush=True)
    sys.stdin.read()
    server.shutdown()
    with lock:
        for line in log:
            print(line)
        print(f"QUIT came: {'yes' if 'QUIT' in log else 'no'}")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
