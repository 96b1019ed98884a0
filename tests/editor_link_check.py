#!/usr/bin/env python3
"""The editor link from the editor's side, with a real window under Xvfb.

A stand-in editor serves kobupad/command and keeps each macro it gets. A run
started without -debug or -linestop serves no topic of its own; a run started
with -debug answers "line kobupad" with "row N" and ends on "break kobupad",
sending its line once more first.

Usage: editor_link_check.py RUNTIME
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

SCRIPT = "A=1\n「準備」を「ready.txt」へ保存\nB=2\n"


class FakeEditor:
    """Serves one socket path; each command is a 4-byte big-endian length and its bytes."""

    def __init__(self, path, top):
        # The runtime uses only private link folders, as it makes them itself.
        folder = os.path.dirname(path)
        os.makedirs(folder, exist_ok=True)
        while folder.startswith(top + "/"):
            os.chmod(folder, 0o700)
            folder = os.path.dirname(folder)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(path)
        self.sock.listen(4)
        self.received = []
        self.lock = threading.Lock()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                data = b""
                while len(data) < 4 or len(data) - 4 < struct.unpack(">I", data[:4])[0]:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                if len(data) >= 4:
                    with self.lock:
                        self.received.append(data[4:].decode("cp932"))
                    conn.sendall(b"\x01")

    def macros(self):
        with self.lock:
            return list(self.received)


def send(path, command):
    """Sends one macro to the runtime's topic; True when it accepted it."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(30)
        s.connect(path)
        body = command.encode("cp932")
        s.sendall(struct.pack(">I", len(body)) + body)
        return s.recv(1) == b"\x01"


def wait_for(predicate, proc, what):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if predicate():
            return
        if proc.poll() is not None:
            raise AssertionError(f"the runtime ended ({proc.returncode}) before {what}")
        time.sleep(0.05)
    raise AssertionError(f"no {what} within 30 seconds")


def start(runtime, work, env, switches):
    with open(os.path.join(work, "a.kbr"), "w", encoding="utf-8") as f:
        f.write(SCRIPT)
    ready = os.path.join(work, "ready.txt")
    if os.path.exists(ready):
        os.remove(ready)
    # "-security low": the script writes its sign of life without a question.
    proc = subprocess.Popen([runtime, "-security", "low", *switches, "a.kbr"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wait_for(lambda: os.path.exists(ready), proc, "start of the script")
    return proc


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def inside(runtime):
    with tempfile.TemporaryDirectory(prefix="kobulink-") as top:
        work = os.path.join(top, "s")
        os.mkdir(work)
        env = dict(os.environ, LANG="C.UTF-8", XDG_RUNTIME_DIR=os.path.join(top, "rt"),
                   XDG_DATA_HOME=os.path.join(top, "data"), XDG_CONFIG_HOME=os.path.join(top, "config"))
        os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
        links = os.path.join(env["XDG_RUNTIME_DIR"], "koburane", "dde")
        own = os.path.join(links, os.path.basename(runtime), "command")
        editor = FakeEditor(os.path.join(links, "kobupad", "command"), env["XDG_RUNTIME_DIR"])

        # An ordinary run listens for nobody.
        proc = start(runtime, work, env, [])
        try:
            assert not os.path.exists(own), "an ordinary run serves the editor topic"
        finally:
            stop(proc)

        proc = start(runtime, work, env, ["-debug"])
        try:
            wait_for(lambda: os.path.exists(own), proc, "editor topic")
            assert send(own, "line kobupad"), "line refused"
            wait_for(lambda: len(editor.macros()) == 1, proc, "row from line")
            row = editor.macros()[0]
            assert row.startswith("row ") and row[4:].isdigit(), row
            assert send(own, "break kobupad"), "break refused"
            status = proc.wait(timeout=30)
            out = proc.stdout.read().decode("utf-8", "replace")
            assert status == 0, f"status {status} after break: {out}"
            assert editor.macros() == [row, row], editor.macros()
        finally:
            stop(proc)
    print("editor link: 1 passed, 0 failed")
    return 0


def main():
    if sys.argv[1] == "--inside":
        try:
            return inside(os.path.abspath(sys.argv[2]))
        except AssertionError as e:
            print(f"FAIL: {e}")
            return 1
    runtime = os.path.abspath(sys.argv[1])
    if not shutil.which("xvfb-run"):
        print("skipped: xvfb-run is not installed")
        return 0
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", sys.executable, os.path.abspath(__file__), "--inside",
           runtime]
    # A session of its own, so the X server that xvfb-run leaves is ended too.
    proc = subprocess.Popen(cmd, start_new_session=True)
    try:
        return proc.wait(timeout=120)
    except subprocess.TimeoutExpired:
        print("FAIL: the editor link check did not finish within 120 seconds")
        return 1
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        proc.wait()


if __name__ == "__main__":
    sys.exit(main())
