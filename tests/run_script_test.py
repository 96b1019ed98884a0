#!/usr/bin/env python3
"""Runs one script test through the real runtime in console mode.

A test is tests/scripts/<family>/NAME.kbr with NAME.out (expected stdout) and
optionally NAME.err (expected stderr), NAME.status (expected exit status,
default 0), NAME.in (stdin), NAME.args (one argument per line) and NAME.files/
(files copied beside the script). Each test runs in a fresh temporary folder
holding a copy of the script, so tests never see each other's files. The
script's folder is a subfolder "s" of that folder, so ".." is a place outside
the script's folder that still belongs to the test; the user's data and
configuration folders (trash, settings) are inside it too.

A test may have a server: NAME.server holds one line, a program under
tests/servers/ and its arguments. The runner starts it (with Debian's
python3, whose packages the install step provides) in the test's folder,
with the script's folder as its first argument; the server binds 127.0.0.1
on port 0 and prints "PORT n" as its first line. "{port}" in NAME.args and
NAME.in then stands for n. After the run the runner closes the server's
stdin, the server prints what it saw and ends; that text is compared with
NAME.server.out when the test has one.
"""
import os
import shutil
import subprocess
import sys
import tempfile

# How long one run may take; a sanitizer build runs several times slower
# and sets a longer limit through KOBU_TEST_SECONDS.
RUN_SECONDS = int(os.environ.get("KOBU_TEST_SECONDS", "60"))

SERVERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "servers")
SERVER_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def start_server(line, work):
    """Starts the server a NAME.server line names; returns (process, port)."""
    program, *rest = line.split()
    proc = subprocess.Popen([SERVER_PYTHON, os.path.join(SERVERS, program), work, *rest], cwd=os.path.dirname(work),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first = proc.stdout.readline().decode().split()
    if len(first) != 2 or first[0] != "PORT":
        proc.kill()
        raise RuntimeError("the server did not say its port: " + proc.stderr.read().decode("utf-8", "replace"))
    return proc, first[1]


def stop_server(proc):
    """Lets the server end and returns what it printed after its port."""
    try:
        out, err = proc.communicate(input=b"", timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
    if proc.returncode != 0:
        out += b"(server ended with status %d)\n%s" % (proc.returncode, err)
    return out


def read(path, default=None):
    if not os.path.exists(path):
        return default
    with open(path, "rb") as f:
        return f.read()


def main():
    runtime, script = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    stem = script[:-4]
    expected_out = read(stem + ".out", b"")
    expected_err = read(stem + ".err")
    status_text = read(stem + ".status")
    expected_status = int(status_text.decode().strip()) if status_text else 0
    stdin = read(stem + ".in", b"")
    args_text = read(stem + ".args")
    args = [a for a in args_text.decode("utf-8").splitlines()] if args_text else []
    server_line = read(stem + ".server")
    expected_server = read(stem + ".server.out")

    with tempfile.TemporaryDirectory(prefix="kobutest-") as top:
        work = os.path.join(top, "s")
        os.mkdir(work)
        local = os.path.join(work, os.path.basename(script))
        shutil.copyfile(script, local)
        if os.path.isdir(stem + ".files"):
            shutil.copytree(stem + ".files", work, dirs_exist_ok=True, symlinks=True)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["LANG"] = "C.UTF-8"
        env["XDG_DATA_HOME"] = os.path.join(top, "data")
        env["XDG_CONFIG_HOME"] = os.path.join(top, "config")
        # Local links (sockets) of tests that run at the same time never meet.
        env["XDG_RUNTIME_DIR"] = os.path.join(top, "runtime")
        os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
        server, server_out = None, None
        if server_line:
            server, port = start_server(server_line.decode("utf-8").strip(), work)
            args = [a.replace("{port}", port) for a in args]
            stdin = stdin.replace(b"{port}", port.encode())
        try:
            proc = subprocess.run([runtime, "--console", os.path.basename(local)] + args, cwd=work, input=stdin,
                                  capture_output=True, env=env, timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired:
            print(f"FAIL: the runtime did not finish within {RUN_SECONDS} seconds")
            return 1
        finally:
            if server:
                server_out = stop_server(server)

    failures = []
    if proc.stdout != expected_out:
        failures.append(("stdout", expected_out, proc.stdout))
    if expected_err is not None and proc.stderr != expected_err:
        failures.append(("stderr", expected_err, proc.stderr))
    if expected_server is not None and server_out != expected_server:
        failures.append(("the server's report", expected_server, server_out))
    if proc.returncode != expected_status:
        failures.append(("exit status", str(expected_status).encode(), str(proc.returncode).encode()))
    if expected_err is None and expected_status == 0 and proc.stderr:
        failures.append(("stderr (none expected)", b"", proc.stderr))
    for what, want, got in failures:
        print(f"FAIL: {what} differs")
        print("--- expected")
        print(want.decode("utf-8", "replace"))
        print("--- got")
        print(got.decode("utf-8", "replace"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
