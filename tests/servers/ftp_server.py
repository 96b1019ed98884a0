"""An FTP server (pyftpdlib) for the FTP command tests.

Argument: the script's folder. The folder "ftp" that a test brings in its
.files is moved out of the script's reach and served as the root for the
user "kobu" with the password "secret" (an empty root otherwise). Binds
127.0.0.1 on port 0, prints "PORT n", serves until its stdin closes, then
reports the commands that changed something, as the wire carried them, and
the tree of the root: folders end in "/", files show their mode and their
bytes (their size when long).

A file whose name starts with "drop" is cut off: RETR sends half of it, then
both connections end without a reply (reported as "RETR NAME: cut off").
"""
import logging
import os
import shutil
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

folder = sys.argv[1]
root = os.path.join(os.path.dirname(os.path.abspath(folder)), "ftproot")
seed = os.path.join(folder, "ftp")
if os.path.isdir(seed):
    shutil.move(seed, root)
else:
    os.mkdir(root)
log = []
CHANGES = {"STOR", "APPE", "DELE", "MKD", "RMD", "RNFR", "RNTO", "SITE"}


class CutOff:
    """A producer of half the file that then ends both connections."""

    def __init__(self, handler, data):
        self.handler, self.data = handler, data

    def more(self):
        if self.data:
            data, self.data = self.data, b""
            return data
        self.handler.close()
        return b""


class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        if cmd in CHANGES:
            log.append(line)
        return super().pre_process_command(line, cmd, arg)

    def ftp_RETR(self, file):
        name = os.path.basename(file)
        if not name.startswith("drop"):
            return super().ftp_RETR(file)
        log.append("RETR %s: cut off" % name)
        with open(file, "rb") as f:
            data = f.read()
        self.push_dtp_data(CutOff(self, data[:len(data) // 2]), isproducer=True, cmd="RETR")


def tree(path, indent):
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        if os.path.isdir(full):
            print("%s%s/" % (indent, name))
            tree(full, indent + "  ")
        else:
            with open(full, "rb") as f:
                data = f.read()
            shown = repr(data) if len(data) <= 32 else "%d bytes" % len(data)
            print("%s%s %o %s" % (indent, name, os.stat(full).st_mode & 0o777, shown))


def main():
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("kobu", "secret", root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()
    print("PORT %d" % server.address[1], flush=True)
    sys.stdin.read()
    server.close_all()
    for line in log:
        print("<- " + line)
    print("tree:")
    tree(root, "  ")


main()
