#!/usr/bin/env python3
"""Injected faults against the real runtime.

  fault_check.py disk KOBURANE SHIM
      A full disk (SHIM, tests/faults/fail_write.cpp, loaded with LD_PRELOAD)
      under the folder each case names, for every command that replaces or
      adds a file: the folder is byte for byte as before (the old file whole,
      no temporary or partial file left), the script gets the command's
      error and goes on with its next statement.
  fault_check.py office KOBURANE FAKE_BRIDGE
      An office that stops answering: the call fails with the command's
      message once the (shortened) limit is over, the bridge and its child
      are gone, and the script goes on.
"""
import os
import random
import shutil
import string
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
NEXT = "次の文へ進んだ"
results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else "\n     " + detail.replace("\n", "\n     ")))


def script(lines):
    """The lines with an error handler that prints the message and goes on."""
    return "\n".join(["「対処」にエラー処理設定", *lines, f"「{NEXT}」を言う", "終わる",
                      "*対処", "「エラー:{エラーメッセージ}」を言う", "エラーから復帰", ""])


def base_env(top):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "LD_PRELOAD"):
        env.pop(name, None)
    env.update(LANG="C.UTF-8", XDG_DATA_HOME=os.path.join(top, "home", "data"),
               XDG_CONFIG_HOME=os.path.join(top, "home", "config"), XDG_RUNTIME_DIR=os.path.join(top, "runtime"))
    os.makedirs(env["XDG_RUNTIME_DIR"], 0o700, exist_ok=True)
    return env


def run(runtime, folder, text, env, args=()):
    with open(os.path.join(folder, "t.kbr"), "w", encoding="utf-8") as f:
        f.write(text)
    try:
        # Writes are allowed when the runtime asks ("3": all of them).
        return subprocess.run([runtime, "--console", "t.kbr", *args], cwd=folder, env=env, input=b"3\n" * 20,
                              capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None


def snapshot(folder):
    """Every entry below the folder: its relative name and bytes."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder)
            if os.path.islink(path):
                seen[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                seen[rel] = ("folder",)
            else:
                with open(path, "rb") as f:
                    seen[rel] = ("file", f.read())
    return seen


def differences(before, after):
    out = []
    for rel in sorted(set(before) | set(after)):
        if rel not in after:
            out.append(f"{rel}: gone")
        elif rel not in before:
            size = len(after[rel][1]) if after[rel][0] == "file" else 0
            out.append(f"{rel}: new ({after[rel][0]}, {size} bytes)")
        elif before[rel] != after[rel]:
            out.append(f"{rel}: changed")
    return out


# ---- the full disk ----------------------------------------------------------

class Server:
    """A test server of tests/servers/ on 127.0.0.1; report() ends it."""

    def __init__(self, program, folder, *args):
        self.proc = subprocess.Popen([SERVER_PYTHON, os.path.join(HERE, "servers", program), folder, *args],
                                     cwd=os.path.dirname(folder), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        first = self.proc.stdout.readline().decode().split()
        if len(first) != 2 or first[0] != "PORT":
            self.proc.kill()
            raise RuntimeError(program + " did not say its port: " + self.proc.stderr.read().decode())
        self.port = first[1]

    def report(self):
        out, _ = self.proc.communicate(b"", timeout=30)
        return out.decode("utf-8", "replace")


# Each case: its name, the folder that is full ("." the script's folder
# holding OLD, "config" the runtime's settings folder holding the registry,
# "home" the user's data and settings folders), the script's lines ({src} is
# a folder outside, {port} the case's server), the text the error must hold
# (None: the command is silent about failures), and the budgets of bytes
# that may still be written before the disk is full.
RANDOM = random.Random(35)
BIG = "".join(RANDOM.choice(string.ascii_letters) for _ in range(20000))
OLD = {"a.txt": b"old text\r\n", "c.zip": b"old zip", "d.lzh": b"old lzh", "c.tgz": b"old tgz", "e.exe": b"old exe",
       "link.lnk": b"old link", "out.txt": b"old display\r\n", "k.ini": b"[s]\r\nk=old\r\n",
       "unpacked/big.txt": b"old unpacked", "got.bin": b"old download", "受信/memo.txt": b"old mail folder",
       "c.bin": b"old container", "c.bmp": b"old picture"}
READ_BIG = "内容に「{src}/big.txt」を読む"
FAILED = "ファイル\"{name}\"の、読み込みか書き込みに、失敗しました。"
CASES = [
    # 書く is the same command as 保存.
    ("保存", ".", [READ_BIG, "内容を「a.txt」へ保存"], FAILED.format(name="a.txt"), (0, 4000)),
    ("追加保存", ".", [READ_BIG, "内容を「a.txt」へ追加保存"], FAILED.format(name="{dir}/a.txt"), (0, 4000)),
    ("暗号化して保存", ".", [READ_BIG, "内容を「a.txt」へ暗号化して保存"], FAILED.format(name="a.txt"), (0, 4000)),
    ("表示 to a file", ".", ["表示出力先=「out.txt」", READ_BIG, "内容を表示"], FAILED.format(name="out.txt"), (0, 4000)),
    ("INIファイル書く", ".", ["「k.ini」のINIファイル開く", READ_BIG, "内容を「s」の「k」へINIファイル書く"],
     "INIファイル書き込みに失敗。ファイル名={dir}/k.ini キー名=k セクション=s", (0, 4000)),
    # Copies and links fail silently, as those commands do.
    ("ファイルコピー", ".", ["「{src}/big.txt」から「a.txt」へファイルコピー"], None, (0, 4000)),
    ("ショートカット作成", ".", ["「{src}/big.txt」を「link.lnk」へショートカット作成"], None, (0, 40)),
    ("圧縮 zip", ".", ["「{src}/big.txt」を「c.zip」へ圧縮"], "ファイル圧縮のエラー。", (0, 4000)),
    ("圧縮 lzh", ".", ["「{src}/big.txt」を「d.lzh」へ圧縮"], "ファイル圧縮のエラー。", (0, 4000)),
    ("圧縮 tgz", ".", ["「{src}/big.txt」を「c.tgz」へ圧縮"], "ファイル圧縮のエラー。", (0, 4000)),
    ("自己解凍書庫作成", ".", ["「{src}/big.txt」を「e.exe」へ自己解凍書庫作成"], FAILED.format(name="e.exe"), (0, 4000)),
    ("解凍 over an old file", ".", ["「{src}/big.zip」を「unpacked」へ解凍"],
     FAILED.format(name="unpacked/big.txt"), (0, 4000)),
    ("HTTPダウンロード", ".", ["「http://127.0.0.1:{port}/big」を「got.bin」へHTTPダウンロード"],
     "\"http://127.0.0.1:{port}/big\"からのダウンロードに失敗", (0, 4000)),
    ("FTPダウンロード", ".", ["FTPホスト=「127.0.0.1:{port}」", "FTPユーザーID=「kobu」", "FTPパスワード=「secret」",
                         "FTP接続", "「big.txt」を「got.bin」へFTPダウンロード"],
     "\"got.bin\"へのFTPダウンロードに失敗", (0, 4000)),
    ("メール受信", ".", ["メールホスト=「127.0.0.1:{port}」", "メールID=「taro」", "メールパスワード=「secret」",
                     "「受信」へメール受信"], "メールの受信に失敗しました。", (0, 4000)),
    ("イメージ保存", ".", ["(0,0)にI1をイメージとして作成", "I1の幅は300", "I1の高さは300", "「c.bmp」へI1をイメージ保存"],
     FAILED.format(name="c.bmp"), (0, 4000)),
    ("ファイル合成", ".", ["「{src}/big.txt」を「c.bin」へファイル合成"], FAILED.format(name="c.bin"), (0, 4000)),
    ("Tエディタ設定を保存", ".", ["(0,0)にT1をTエディタとして作成", "T1を「k.ini」へTエディタ設定を保存"],
     FAILED.format(name="k.ini"), (0, 40)),
    ("フォームの位置記録", ".", ["「k.ini」へフォームの位置記録"], FAILED.format(name="{dir}/k.ini"), (0, 40)),
    ("関連付ける", "home", ["「kbt」を「{src}/prog.sh」に「新しい」として関連付ける"],
     "レジストリの読み書きに失敗しました。", (0, 1000)),
    ("レジストリ書く", "config", ["HKEY_CURRENT_USERの『Software\\表』をレジストリ開く", READ_BIG,
                            "内容を「t」にレジストリ書く"], "レジストリの読み書きに失敗しました。", (0, 100, 4000)),
    ("レジストリにDWORDを書く", "config", ["HKEY_CURRENT_USERの『Software\\表』をレジストリ開く",
                                    "「9」を「d」にレジストリにDWORDを書く"], "レジストリの読み書きに失敗しました。", (0, 100)),
    ("レジストリにバイナリを書く", "config", ["HKEY_CURRENT_USERの『Software\\表』をレジストリ開く",
                                     "「cd」を「b」に2つレジストリにバイナリを書く"], "レジストリの読み書きに失敗しました。",
     (0, 100)),
]
ASSOCIATE = "「kbt」を「{src}/prog.sh」に「古い」として関連付ける"
READ_ASSOCIATION = ["HKEY_CLASSES_ROOTの『kbtFile』をレジストリ開く", "「」をレジストリ読む", "それを言う"]
REGISTRY_BEFORE = ["HKEY_CURRENT_USERの『Software\\表』をレジストリ開く", "それ=「古い」", "「t」にレジストリ書く",
                   "「5」を「d」にレジストリにDWORDを書く", "「ab」を「b」に2つレジストリにバイナリを書く", "レジストリ閉じる"]
REGISTRY_READ = ["HKEY_CURRENT_USERの『Software\\表』をレジストリ開く", "「t」をレジストリ読む", "それを言う",
                 "「d」をレジストリのDWORDを読む", "それを言う", "「b」を2つレジストリのバイナリを読む", "それをバイナリダンプして言う"]


# The folders that are not the script's: where they are, what is written
# there before, and how it is read back (the lines that must be said).
PREPARED = {
    "config": (lambda env: os.path.join(env["XDG_CONFIG_HOME"], "koburane"), REGISTRY_BEFORE, REGISTRY_READ,
               ["古い", "5", "61,62,00,"]),
    "home": (lambda env: os.path.join(env["XDG_CONFIG_HOME"], ".."), [ASSOCIATE], READ_ASSOCIATION, ["古い"]),
}


def prepare_sources(src):
    os.makedirs(src, exist_ok=True)
    with open(os.path.join(src, "big.txt"), "w") as f:
        f.write(BIG)
    with zipfile.ZipFile(os.path.join(src, "big.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("big.txt", BIG)
    with open(os.path.join(src, "mail.eml"), "w") as f:
        f.write("From: a@example.com\nTo: b@example.com\nSubject: big\n\n" + "\n".join(
            BIG[i:i + 70] for i in range(0, len(BIG), 70)) + "\n")
    with open(os.path.join(src, "prog.sh"), "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(os.path.join(src, "prog.sh"), 0o755)


def server_for(name, top):
    """The server a case talks to, started in a folder of its own."""
    folder = os.path.join(top, "server", "s")
    os.makedirs(folder)
    if name == "HTTPダウンロード":
        return Server("http_server.py", folder)
    if name == "FTPダウンロード":
        os.makedirs(os.path.join(folder, "ftp"))
        shutil.copy(os.path.join(top, "src", "big.txt"), os.path.join(folder, "ftp"))
        return Server("ftp_server.py", folder)
    if name == "メール受信":
        shutil.copy(os.path.join(top, "src", "mail.eml"), folder)
        return Server("pop3_server.py", folder, "mail.eml")
    return None


def full_disk_case(runtime, shim, name, where, lines, message, budget):
    label = f"full disk ({budget} bytes left): {name}"
    with tempfile.TemporaryDirectory(prefix="kobufault-") as top:
        top = os.path.realpath(top)
        work = os.path.join(top, "s")
        os.makedirs(work)
        prepare_sources(os.path.join(top, "src"))
        env = base_env(top)
        src = os.path.join(top, "src")
        if where in PREPARED:
            folder, before, _, _ = PREPARED[where]
            full = os.path.realpath(folder(env))
            proc = run(runtime, work, script([line.replace("{src}", src) for line in before]), env)
            if proc is None or proc.stdout.decode("utf-8", "replace").count("エラー:"):
                return check(label, False, "could not prepare the registry")
        else:
            full = work
            for rel, data in OLD.items():
                os.makedirs(os.path.dirname(os.path.join(work, rel)), exist_ok=True)
                with open(os.path.join(work, rel), "wb") as f:
                    f.write(data)
        server = server_for(name, top)
        port = server.port if server else ""
        text = script([line.replace("{src}", src).replace("{port}", port) for line in lines])
        with open(os.path.join(work, "t.kbr"), "w", encoding="utf-8") as f:
            f.write(text)
        before = snapshot(full)
        faulty = dict(env, LD_PRELOAD=shim, KOBU_FAULT_WRITE_DIR=full, KOBU_FAULT_WRITE_BUDGET=str(budget))
        proc = run(runtime, work, text, faulty)
        server_report = server.report() if server else ""
        after = snapshot(full)
        if proc is None:
            return check(label, False, "the runtime hung")
        out = proc.stdout.decode("utf-8", "replace")
        problems = []
        if proc.returncode != 0:
            problems.append(f"exit status {proc.returncode}: {proc.stderr.decode('utf-8', 'replace')}")
        errors = [line for line in out.splitlines() if line.startswith("エラー:")]
        if message is None:
            if errors:
                problems.append("an error where the command is silent: " + errors[0])
        else:
            want = message.replace("{dir}", work).replace("{port}", port)
            if not any(want in line for line in errors):
                problems.append(f"no error holding {want!r}")
        if not out.rstrip().endswith(NEXT):
            problems.append("the next statement did not run")
        changes = differences(before, after)
        if where in PREPARED:
            # The store's own journal files may stay after a failed opening:
            # what counts is that the values read back unchanged.
            changes = [c for c in changes if not c.split(":")[0].endswith(("-wal", "-shm"))]
            _, _, read_lines, want = PREPARED[where]
            read = run(runtime, work, script(read_lines), env)
            values = read.stdout.decode("utf-8", "replace").split("\n")[:len(want)] if read else []
            if values != want:
                problems.append(f"the registry now holds {values}")
        problems += changes
        if name == "メール受信" and "DELE" in server_report:
            problems.append("the message was deleted on the server though it was not stored")
        check(label, not problems, "\n".join(problems) + "\n--- output\n" + out)


def full_disk(runtime, shim):
    runtime, shim = os.path.abspath(runtime), os.path.abspath(shim)
    # A runtime built with AddressSanitizer needs its runtime first.
    ldd = subprocess.run(["ldd", runtime], capture_output=True, text=True).stdout
    asan = [part.split()[2] for part in ldd.splitlines() if "libasan" in part and "=>" in part]
    if asan:
        shim = asan[0] + ":" + shim
    for name, where, lines, message, budgets in CASES:
        for budget in budgets:
            full_disk_case(runtime, shim, name, where, lines, message, budget)


# ---- an office that stops answering -------------------------------------------

OFFICE_LIMIT_MS = 3000


def alive_with_marker(marker):
    """Processes (zombies aside) whose environment holds the marker."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if marker.encode() not in f.read():
                    continue
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z":
            found.append(pid)
    return found


def office(runtime, bridge):
    with tempfile.TemporaryDirectory(prefix="kobufault-") as top:
        work = os.path.join(top, "s")
        os.makedirs(work)
        pids = os.path.join(top, "bridge.pids")
        env = dict(base_env(top), KOBURANE_OFFICE_BRIDGE=os.path.abspath(bridge),
                   KOBURANE_OFFICE_CALL_LIMIT_MS=str(OFFICE_LIMIT_MS), KOBU_FAKE_BRIDGE_PIDS=pids)
        # Two calls: the second starts a new bridge after the first was ended.
        text = script(["エクセル起動", "「一つ目の後」を言う", "「あ」をワード文字挿入"])
        started = time.monotonic()
        proc = run(os.path.abspath(runtime), work, text, env)
        took = time.monotonic() - started
        if proc is None:
            return check("office that stops answering", False, "the runtime hung")
        out = proc.stdout.decode("utf-8", "replace").splitlines()
        late = "LibreOfficeが60秒以内に応答しないため、終了させました。"
        want = [("エラー:", "Excelのエラー。" + late), ("", "一つ目の後"), ("エラー:", "Wordのエラー。" + late), ("", NEXT)]
        same = len(out) == len(want) and all(line.startswith(a) and line.endswith(b) for line, (a, b) in zip(out, want))
        check("office: each call fails with the command's message and the script goes on", same,
              f"expected {want}\ngot {out}\n{proc.stderr.decode('utf-8', 'replace')}")
        # The real limit is a minute a call: the shortened one was in force.
        check("office: the calls ended at the shortened limit", took < 60, f"{took:.1f} s")
        started_bridge = os.path.exists(pids) and len(open(pids).read().split()) == 2
        check("office: the fake bridge ran with a child", started_bridge)
        left = alive_with_marker(pids)
        check("office: the bridges and their children are gone", not left, "still running: " + " ".join(left))
        for pid in left:
            os.kill(int(pid), 9)


def main():
    mode, runtime, helper = sys.argv[1:4]
    if mode == "disk":
        full_disk(runtime, helper)
    elif mode == "office":
        office(runtime, helper)
    else:
        sys.exit("unknown mode " + mode)
    failed = results.count(False)
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
