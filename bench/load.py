#!/usr/bin/env python3
"""Load checks: many GUI objects, many timer events, many TCP clients.

    python3 bench/load.py build/koburane

Each workload runs three rounds in one console run of the runtime, which
says after each round what it did and the memory in use (VmRSS):
- objects: 10 000 buttons made and destroyed a round (bench/load_objects.kbr);
- timer: 100 000 timer events a round, each arming the next (bench/load_timer.kbr);
- tcp: a TCP server in the script; 200 clients on the loopback send 1 MB each
  a round, all at once (bench/load_tcp.kbr); the script counts the bytes.
A round that loses a message (fewer bytes or events than sent) or memory that
keeps growing from round to round (the third round more than 10 % above the
second) is a failure: the exit status is 1. Seconds are printed, not judged.
"""
import os
import re
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROUND = re.compile(r"round (\d+): (\d+) \w+, rss (\d+) kB")


def start(runtime, script, *args):
    env = dict(os.environ, LANG="C.UTF-8")
    env.pop("DISPLAY", None)
    return subprocess.Popen([runtime, "--console", os.path.join(HERE, script), *args], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, env=env, cwd=HERE)


def rounds_of(proc, expected, feed=None):
    """Reads the three round lines; `feed(n)` runs before round n is awaited."""
    out = []
    for n in range(1, 4):
        started = time.monotonic()
        if feed:
            feed(n)
        line = proc.stdout.readline()
        m = ROUND.search(line)
        if not m:
            proc.kill()
            raise AssertionError(f"round {n}: {line.strip() or 'no answer'}")
        out.append((int(m.group(2)), int(m.group(3)), time.monotonic() - started))
    proc.wait(timeout=60)
    lost = [count for count, _, _ in out if count != expected]
    return out, lost


def objects(runtime):
    return rounds_of(start(runtime, "load_objects.kbr"), 10000)


def timer(runtime):
    return rounds_of(start(runtime, "load_timer.kbr"), 100000)


def tcp(runtime):
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    proc = start(runtime, "load_tcp.kbr", str(port))
    if proc.stdout.readline().strip() != "ready":
        proc.kill()
        raise AssertionError("the server did not start")
    block = b"x" * 65536

    def client():
        with socket.create_connection(("127.0.0.1", port)) as c:
            for _ in range(16):  # 1 MB
                c.sendall(block)

    def feed(_n):
        clients = [threading.Thread(target=client) for _ in range(200)]
        for c in clients:
            c.start()
        for c in clients:
            c.join()

    return rounds_of(proc, 200 * 16 * len(block), feed)


def main():
    runtime = os.path.abspath(sys.argv[1])
    failed = False
    print(f"{'workload':10} {'round':>5} {'count':>11} {'rss kB':>8} {'seconds':>8}")
    for name, work in (("objects", objects), ("timer", timer), ("tcp", tcp)):
        try:
            out, lost = work(runtime)
        except (AssertionError, subprocess.SubprocessError, OSError) as e:
            print(f"{name:10} FAIL: {e}")
            failed = True
            continue
        for n, (count, rss, seconds) in enumerate(out, 1):
            print(f"{name:10} {n:>5} {count:>11} {rss:>8} {seconds:>8.2f}")
        if lost:
            print(f"{name:10} FAIL: lost messages ({lost})")
            failed = True
        if out[2][1] > out[1][1] * 1.1:
            print(f"{name:10} FAIL: memory still growing ({out[1][1]} kB, then {out[2][1]} kB)")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
