"""A stand-in for the office bridge that stops answering.

It starts a child of its own (as the real bridge starts its office), writes
"PID CHILD_PID" to the file KOBU_FAKE_BRIDGE_PIDS names, reads one request
line and then answers nothing: both wait until they are killed. The runtime
runs it as its bridge through KOBURANE_OFFICE_BRIDGE.
"""
import os
import subprocess
import sys
import time

child = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)"])
with open(os.environ["KOBU_FAKE_BRIDGE_PIDS"], "w") as f:
    f.write("%d %d\n" % (os.getpid(), child.pid))
sys.stdin.readline()
time.sleep(600)
