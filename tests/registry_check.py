#!/usr/bin/env python3
"""The registry store across runs of the runtime: values persist from one run
to the next, KOBURANE_REGISTRY names the file, a store that cannot be opened
is a script error, an association is visible to xdg-mime and gone after its
removal, and a desktop side that fails leaves no registry keys behind."""
import os
import shutil
import subprocess
import sys
import tempfile

runtime = os.path.abspath(sys.argv[1])
failures = 0
passed = 0


def run(top, script, env_extra=None):
    work = os.path.join(top, "s")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "t.kbr"), "w", encoding="utf-8") as f:
        f.write(script)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("KOBURANE_REGISTRY", None)
    env["LANG"] = "C.UTF-8"
    env["XDG_DATA_HOME"] = os.path.join(top, "data")
    env["XDG_CONFIG_HOME"] = os.path.join(top, "config")
    env.update(env_extra or {})
    return subprocess.run([runtime, "--console", "t.kbr", "-security", "low"], cwd=work, capture_output=True,
                          env=env, timeout=60, input=b"")


def check(name, cond, proc=None):
    global failures, passed
    if cond:
        passed += 1
        return
    failures += 1
    print(f"FAIL {name}")
    if proc is not None:
        print(f"status {proc.returncode}\nstdout: {proc.stdout.decode(errors='replace')}\n"
              f"stderr: {proc.stderr.decode(errors='replace')}")


WRITE = """HKEY_CURRENT_USERの『Software\\表\\持続』をレジストリ開く
それ=「残る」
「t」にレジストリ書く
「-7」を「d」にレジストリにDWORDを書く
「ab」を「b」に2つレジストリにバイナリを書く
"""
READ = """HKEY_CURRENT_USERの『software\\表\\持続』をレジストリ開く
「T」をレジストリ読む
それを言う
「D」をレジストリのDWORDを読む
それを言う
「B」を2つレジストリのバイナリを読む
それをバイナリダンプして言う
"""

with tempfile.TemporaryDirectory(prefix="kobureg-") as top:
    p = run(top, WRITE)
    check("first run writes", p.returncode == 0 and p.stderr == b"", p)
    check("the default file", os.path.isfile(os.path.join(top, "config", "koburane", "registry.db")))
    p = run(top, READ)
    check("a second run reads the values back", p.stdout == "残る\n-7\n61,62,00,\n".encode(), p)

with tempfile.TemporaryDirectory(prefix="kobureg-") as top:
    named = os.path.join(top, "elsewhere", "reg.db")
    p = run(top, WRITE, {"KOBURANE_REGISTRY": named})
    check("KOBURANE_REGISTRY names the file", p.returncode == 0 and os.path.isfile(named)
          and not os.path.exists(os.path.join(top, "config", "koburane")), p)
    p = run(top, READ, {"KOBURANE_REGISTRY": named})
    check("read through KOBURANE_REGISTRY", p.stdout.startswith("残る\n".encode()), p)

    # A folder that cannot be made (a file stands where it would go).
    blocker = os.path.join(top, "blocker")
    open(blocker, "w").close()
    p = run(top, WRITE, {"KOBURANE_REGISTRY": os.path.join(blocker, "reg.db")})
    check("an unusable store is a script error", p.returncode == 1 and
          "レジストリの読み書きに失敗しました。".encode() in p.stdout + p.stderr, p)

    # A file that is no database.
    junk = os.path.join(top, "junk.db")
    with open(junk, "wb") as f:
        f.write(b"not a database at all, " * 100)
    p = run(top, WRITE, {"KOBURANE_REGISTRY": junk})
    check("a damaged store is a script error", p.returncode == 1 and
          "レジストリの読み書きに失敗しました。".encode() in p.stdout + p.stderr, p)

ASSOCIATE = """「kbq」を『prog.sh』に「試験」として関連付ける
"""
REMOVE = """「.kbq」の関連付けを削除
"""
KEYS = """HKEY_CLASSES_ROOTの『』をレジストリ開く
レジストリサブキー取得
「[{それ}]」と言う
"""

xdg_mime = shutil.which("xdg-mime")
with tempfile.TemporaryDirectory(prefix="kobureg-") as top:
    os.makedirs(os.path.join(top, "s"))
    prog = os.path.join(top, "s", "prog.sh")
    with open(prog, "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(prog, 0o755)
    p = run(top, ASSOCIATE)
    check("associate", p.returncode == 0 and p.stderr == b"", p)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(top, "data"), XDG_CONFIG_HOME=os.path.join(top, "config"))
    env.pop("XDG_CURRENT_DESKTOP", None)
    if xdg_mime:
        q = subprocess.run([xdg_mime, "query", "default", "application/x-koburane-ext-kbq"], capture_output=True,
                           env=env, timeout=30)
        check("xdg-mime sees the default", q.stdout.strip().endswith(b".desktop"), q)
    p = run(top, REMOVE)
    check("remove", p.returncode == 0 and p.stderr == b"", p)
    p = run(top, KEYS)
    check("no keys after removal", p.stdout == b"[]\n", p)
    if xdg_mime:
        q = subprocess.run([xdg_mime, "query", "default", "application/x-koburane-ext-kbq"], capture_output=True,
                           env=env, timeout=30)
        check("xdg-mime default gone", q.stdout.strip() == b"", q)

    # The desktop side cannot write its files: the error says why and the
    # registry keys written before are taken back.
    blocker = os.path.join(top, "blocked")
    open(blocker, "w").close()
    p = run(top, ASSOCIATE, {"XDG_DATA_HOME": blocker})
    check("a failing desktop side is a script error", p.returncode == 1 and
          "拡張子\"kbq\"の関連付けに失敗しました。".encode() in p.stdout + p.stderr, p)
    p = run(top, KEYS)
    check("nothing half-done", p.stdout == b"[]\n", p)

    # An association made before survives a failed change in full.
    p = run(top, ASSOCIATE)
    p = run(top, "「kbq」を『prog.sh』に「別」として関連付ける\n", {"XDG_DATA_HOME": blocker})
    check("a failed change fails", p.returncode == 1, p)
    p = run(top, KEYS + """HKEY_CLASSES_ROOTの『kbqFile』をレジストリ開く
「」をレジストリ読む
それを言う
""")
    check("the earlier association stays", p.stdout == "[.kbq\nkbqFile]\n試験\n".encode(), p)

print(f"{passed} passed, {failures} failed")
sys.exit(1 if failures else 0)
