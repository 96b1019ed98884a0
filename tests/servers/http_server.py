"""A small HTTP server for the HTTP command tests.

Argument: the script's folder. Binds 127.0.0.1 on port 0, prints "PORT n",
serves until its stdin closes, then reports the requests it saw and the
files of the script's folder (with which body each one equals).

  GET /file/NAME    the bytes of NAME in the script's folder
  GET /big          2 MiB and 3 bytes of a fixed pattern (streamed in pieces)
  GET /missing      404
  GET /redirect?to=URL   302 to URL (/loop redirects to itself forever)
  GET /setcookie    sets the cookie "kobu=taste"
  GET|POST /echo    answers the request's Cookie header and body
  GET /drop         promises /big but sends half of it, then drops the connection
"""
import hashlib
import os
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

folder = sys.argv[1]
BIG = bytes(range(256)) * 8192 + b"end"
log = []
sent = {}  # sha256 -> what was served
lock = threading.Lock()


def note(line):
    with lock:
        if log and log[-1][0] == line:
            log[-1][1] += 1
        else:
            log.append([line, 1])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    seen_headers = False

    def log_message(self, *args):
        pass

    def headers_once(self):
        if not Handler.seen_headers:
            Handler.seen_headers = True
            note("User-Agent: %s" % self.headers.get("User-Agent"))
            note("Accept: %s" % self.headers.get("Accept"))

    def send(self, status, body, extra=(), what=None):
        self.send_response(status)
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            for i in range(0, len(body), 65536):
                self.wfile.write(body[i:i + 65536])
        if what and status == 200:
            with lock:
                sent[hashlib.sha256(body).hexdigest()] = what

    def do_GET(self):
        self.headers_once()
        url = urllib.parse.urlsplit(self.path)
        note("GET " + self.path)
        if url.path.startswith("/file/"):
            name = urllib.parse.unquote(url.path[6:])
            path = os.path.join(folder, name)
            if "/" in name or not os.path.isfile(path):
                return self.send(404, b"no such file")
            with open(path, "rb") as f:
                return self.send(200, f.read(), what=self.path)
        if url.path == "/big":
            return self.send(200, BIG, what="/big")
        if url.path == "/drop":
            self.send_response(200)
            self.send_header("Content-Length", str(len(BIG)))
            self.end_headers()
            self.wfile.write(BIG[:len(BIG) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if url.path == "/redirect":
            to = urllib.parse.parse_qs(url.query).get("to", ["/"])[0]
            return self.send(302, b"moved", [("Location", to)])
        if url.path == "/loop":
            return self.send(302, b"again", [("Location", "/loop")])
        if url.path == "/setcookie":
            return self.send(200, b"cookie set", [("Set-Cookie", "kobu=taste; Path=/")])
        if url.path == "/echo":
            return self.echo(b"")
        return self.send(404, b"not here")

    def do_POST(self):
        self.headers_once()
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        note("POST %s (%s) %s" % (self.path, self.headers.get("Content-Type"), body.decode("latin-1")))
        if self.path == "/echo":
            return self.echo(body)
        if self.path == "/missing":
            return self.send(404, b"not here")
        return self.send(200, b"posted")

    def echo(self, body):
        cookie = self.headers.get("Cookie") or "(none)"
        self.send(200, b"cookie=" + cookie.encode() + b" body=" + body)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()
    for line, count in log:
        print(line if count == 1 else "%s (%d times)" % (line, count))
    print("files:")
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith(".kbr") or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        same = sent.get(hashlib.sha256(data).hexdigest())
        print("  %s %d bytes%s" % (name, len(data), " = " + same if same else ""))


main()
