#!/usr/bin/env python3
"""Starting programs and other programs' windows, through the real runtime.

    windows_check.py start KOBURANE
        Without a display: documents, folders and addresses reach the opener
        that KOBURANE_OPENER names (a small script of this check that notes
        its arguments) as exactly one argument; without the opener and a
        display nothing is started. A script started with 起動 gets its
        parameters; a packed program starts a packed script that reads the
        packed files, and no temporary file is left in the temporary folder.

    windows_check.py windows KOBURANE
        Starts its own Xvfb and an xev window with a Japanese title:
        ウインドウ列挙 lists it, アクティブ focuses it (found by the start of its
        title), キー送信 types function keys, modifiers, repeats and 「あ」,
        which xev reports; keys for a title no window has are not typed.

Waits are bounded (a missing window or a hung runtime fails the check); no
timing is measured.
"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

FAILURES = []


def check(what, want, got):
    if want != got:
        FAILURES.append(f"{what}\n--- expected\n{want!r}\n--- got\n{got!r}")


def run(runtime, script, cwd, env, args=()):
    with open(os.path.join(cwd, "t.kbr"), "w", encoding="utf-8") as f:
        f.write(script)
    proc = subprocess.run([runtime, "--console", "t.kbr", *args], cwd=cwd, env=env, capture_output=True, timeout=120)
    if proc.returncode != 0 or proc.stderr:
        FAILURES.append(f"the runtime ended with {proc.returncode}: {proc.stderr.decode('utf-8', 'replace')}")
    return proc.stdout.decode("utf-8", "replace")


def base_env(top):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "KOBURANE_OPENER"):
        env.pop(name, None)
    env["LANG"] = "C.UTF-8"
    env["XDG_DATA_HOME"] = os.path.join(top, "data")
    env["XDG_CONFIG_HOME"] = os.path.join(top, "config")
    env["TMPDIR"] = os.path.join(top, "tmp")
    os.makedirs(env["TMPDIR"])
    return env


START_SCRIPT = """\
「-x y.txt」をエクスプローラーで開く
「/tmp/a folder/」をエクスプローラーで開く
「http://localhost/a b」をエクスプローラーで開く
「HTTP://localhost/c」をエクスプローラーで開く
「x mailto:b@localhost」をエクスプローラーで開く
「my doc.txt」を起動
「-n.txt」を起動
「Http://localhost/x y」を起動
『child.kbr 一 "二 三" --help -debug』を起動
「おわり」と言う
"""

CHILD_SCRIPT = """\
「args.txt」にコマンドライン引数を保存
"""


def start_check(runtime):
    with tempfile.TemporaryDirectory(prefix="kobuwin-") as top:
        env = base_env(top)
        work = os.path.join(top, "s")
        os.mkdir(work)
        log = os.path.join(top, "opened.txt")
        opener = os.path.join(top, "opener.sh")
        with open(opener, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s:%s\\n' \"$#\" \"$1\" >> '{log}'\n")
        os.chmod(opener, 0o755)
        for name in ("my doc.txt", "-n.txt"):
            open(os.path.join(work, name), "w").close()
        with open(os.path.join(work, "child.kbr"), "w", encoding="utf-8") as f:
            f.write(CHILD_SCRIPT)

        # The runtime's stdout is shared with what it starts: the run's output
        # ends when the last of them has ended.
        out = run(runtime, START_SCRIPT, work, dict(env, KOBURANE_OPENER=opener))
        check("the start run's output", "おわり\n", out)
        with open(log, encoding="utf-8") as f:
            opened = sorted(f.read().splitlines())
        check("what the opener received", sorted([
            "1:./-x y.txt", "1:/tmp/a folder/", "1:http://localhost/a b", "1:HTTP://localhost/c",
            "1:x mailto:b@localhost", "1:my doc.txt", "1:./-n.txt", "1:Http://localhost/x y"]), opened)
        with open(os.path.join(work, "args.txt"), encoding="cp932") as f:
            args = f.read().splitlines()
        check("the started script's arguments", [os.path.join(work, "child.kbr"), "一", "二 三", "--help", "-debug"],
              args)

        # Neither an opener nor a display: nothing is started.
        os.remove(log)
        run(runtime, "「my doc.txt」を起動\n「/tmp」をエクスプローラーで開く\n", work, env)
        check("an opener started without a display", False, os.path.exists(log))

        # A packed program starts its packed script, which reads a packed file.
        pack = os.path.join(top, "pack")
        os.mkdir(pack)
        with open(os.path.join(pack, "main.kbr"), "w", encoding="utf-8") as f:
            f.write("「sub.kbr」を起動\n「親」と言う\n")
        with open(os.path.join(pack, "sub.kbr"), "w", encoding="utf-8") as f:
            f.write("「data.txt」を開いて言う\n")
        with open(os.path.join(pack, "data.txt"), "w") as f:
            f.write("packed data")
        subprocess.run([runtime, "--pack", "main.kbr", "-o", "app", "sub.kbr", "data.txt"], cwd=pack, check=True,
                       env=env, timeout=60)
        shutil.move(os.path.join(pack, "app"), os.path.join(top, "app"))
        shutil.rmtree(pack)
        proc = subprocess.run([os.path.join(top, "app")], cwd=top, env=env, capture_output=True, timeout=120)
        check("the packed program's output", ["packed data", "親"], sorted(proc.stdout.decode().splitlines()))
        check("the packed program's errors", "", proc.stderr.decode("utf-8", "replace"))
        check("files left in the temporary folder", [], os.listdir(env["TMPDIR"]))


TITLE = "こぶらね試験 xev"

LIST_SCRIPT = """\
ウインドウ列挙して言う
「こぶらね試験」をアクティブ
「済み」と言う
"""

# The window has the focus already: keys for a title nobody has must not
# reach it.
KEYS_SCRIPT = """\
「こぶらね試験は無い」に『zz』をキー送信
「こぶらね試験 xev」に『a+b^c%{F4}{TAB 3}{F13}{x 2}{B 2}あ~』をキー送信
"""

EXPECTED_KEYS = (["+a", "-a", "+Shift_L", "+B", "-B", "-Shift_L", "+Control_L", "+c", "-c", "-Control_L",
                  "+Alt_L", "+F4", "-F4", "-Alt_L"] + ["+Tab", "-Tab"] * 3 + ["+F13", "-F13"] +
                 ["+x", "-x"] * 2 + ["+Shift_L", "+B", "-B", "+B", "-B", "-Shift_L"] +
                 ["+U3042", "-U3042", "+Return", "-Return"])

KEY_EVENT = re.compile(r"(KeyPress|KeyRelease) event,.*?\(keysym 0x[0-9a-f]+, ([^)]*)\)", re.S)


def wait_for(predicate, what, seconds=20):
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            raise RuntimeError("gave up waiting for " + what)
        time.sleep(0.05)


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


def windows_check(runtime):
    with tempfile.TemporaryDirectory(prefix="kobuwin-") as top:
        env = base_env(top)
        work = os.path.join(top, "s")
        os.mkdir(work)
        # Our own X server on a free display number, which it tells us.
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        xev = None
        try:
            number = b""
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([r], [], [], 30)
                chunk = os.read(r, 64) if ready else b""
                if not chunk:
                    raise RuntimeError("Xvfb did not say its display")
                number += chunk
            env["DISPLAY"] = ":" + number.decode().strip()
            log = os.path.join(top, "xev.txt")
            with open(log, "wb") as out:
                xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-name", TITLE, "-event", "keyboard", "-event", "focus",
                                        "-event", "structure"], env=env, stdout=out, stderr=subprocess.STDOUT)
            wait_for(lambda: "MapNotify" in read_text(log), "the xev window")

            out = run(runtime, LIST_SCRIPT, work, env)
            check("the window list", [TITLE, "", "済み"], out.splitlines())
            check("xev had the focus", True, "FocusIn" in read_text(log))

            run(runtime, KEYS_SCRIPT, work, env)
            def keys():
                return [("+" if kind == "KeyPress" else "-") + name for kind, name in KEY_EVENT.findall(read_text(log))]
            try:
                wait_for(lambda: len(keys()) >= len(EXPECTED_KEYS), "the typed keys")
            except RuntimeError:
                pass
            check("the keys xev saw", EXPECTED_KEYS, keys())
        finally:
            if xev:
                xev.terminate()
                xev.wait()
            xvfb.terminate()
            xvfb.wait()
            os.close(r)


def main():
    mode, runtime = sys.argv[1], os.path.abspath(sys.argv[2])
    {"start": start_check, "windows": windows_check}[mode](runtime)
    for f in FAILURES:
        print("FAIL: " + f)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
