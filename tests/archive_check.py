#!/usr/bin/env python3
"""Archives made by the runtime checked by other programs, archives made by
other programs unpacked by the runtime, and hostile archives that must write
nothing outside the destination.

Usage: archive_check.py KOBURANE
"""
import io
import os
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import zipfile

RUNTIME = os.path.abspath(sys.argv[1])
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
FILES = {"日本語/ファイル.txt": "中身\n" * 300, "a.txt": "hello\n" * 1000, "空.txt": ""}
results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))


def run_script(folder, text, args=()):
    with open(os.path.join(folder, "t.kbr"), "w", encoding="utf-8") as f:
        f.write(text)
    return subprocess.run([RUNTIME, "--console", "t.kbr", *args], cwd=folder, env=ENV, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120)


def make_tree(root):
    for rel, text in FILES.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def tree(root):
    out = {}
    for base, _, names in os.walk(root):
        for n in names:
            p = os.path.join(base, n)
            with open(p, "rb") as f:
                out[os.path.relpath(p, root)] = f.read().decode("utf-8", "replace")
    return out


def tool(*cmd):
    if not shutil.which(cmd[0]):
        return None
    return subprocess.run(list(cmd), env=ENV, capture_output=True, timeout=120)


def round_trips(top):
    """Every writable format: packed, unpacked again, and read by another program."""
    work = os.path.join(top, "rt")
    os.makedirs(work)
    make_tree(os.path.join(work, "data"))
    exts = ["lzh", "zip", "tar", "tgz", "tar.bz2", "tar.Z", "7z", "cpio"]
    lines = "".join("「data」を「arc.%s」へ圧縮\n「arc.%s」を「out_%s」へ解凍\n" % (e, e, e) for e in exts)
    r = run_script(work, lines)
    check("round trips run", r.returncode == 0, r.stderr.decode("utf-8", "replace"))
    want = {os.path.join("data", k): v for k, v in FILES.items()}
    for e in exts:
        got = tree(os.path.join(work, "out_" + e))
        check("round trip ." + e, got == want, repr(sorted(got)))
    arc = lambda e: os.path.join(work, "arc." + e)
    t = tool("lhasa", "t", arc("lzh"))
    check("lha t accepts our lzh", t is not None and t.returncode == 0 and b"Tested" in t.stdout,
          t and (t.stdout + t.stderr).decode("utf-8", "replace"))
    t = tool("unzip", "-t", arc("zip"))
    check("unzip -t accepts our zip", t is not None and t.returncode == 0 and "日本語/ファイル.txt" in t.stdout.decode(),
          t and (t.stdout + t.stderr).decode("utf-8", "replace"))
    with zipfile.ZipFile(arc("zip")) as z:
        flags = {i.filename: i.flag_bits & 0x800 for i in z.infolist()}
    check("zip names carry the UTF-8 flag", flags.get("data/日本語/ファイル.txt") == 0x800, repr(flags))
    for e in exts:
        opts = ["--options", "hdrcharset=CP932"] if e == "lzh" else []
        t = tool("bsdtar", *opts, "-tf", arc(e))
        names = t.stdout.decode("utf-8", "replace").split("\n") if t else []
        check("bsdtar tf reads ." + e, t is not None and t.returncode == 0 and "data/日本語/ファイル.txt" in names,
              t and (t.stdout + t.stderr).decode("utf-8", "replace"))
    with open(arc("lzh"), "rb") as f:
        lzh = f.read()
    check("lzh compresses with -lh5- and stores the empty file -lh0-", b"-lh5-" in lzh and b"-lh0-" in lzh)
    check("lzh names are Shift-JIS", "ファイル.txt".encode("cp932") in lzh)


def foreign_archives(top):
    """lzh made by jlha, cab made by gcab, a zip without the UTF-8 flag."""
    work = os.path.join(top, "fa")
    os.makedirs(work)
    src = os.path.join(top, "fa_src")
    make_tree(src)
    lines = ""
    # An lzh made by jlha (a Java program, so not installed by the project):
    # made now when it is here, else the one it made for the repository.
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "archive", "jlha_a.lzh")
    made = False
    if shutil.which("jlha") and shutil.which("java"):
        r = subprocess.run(["jlha", "a", os.path.join(work, "j.lzh"), "a.txt"], cwd=src, capture_output=True, timeout=120)
        made = r.returncode == 0
    if not made:
        shutil.copyfile(fixture, os.path.join(work, "j.lzh"))
    lines += "「j.lzh」を「out_lzh」へ解凍\n"
    if shutil.which("gcab"):
        subprocess.run(["gcab", "-c", "-z", os.path.join(work, "g.cab"), "a.txt"], cwd=src, check=True, timeout=60)
        lines += "「g.cab」を「out_cab」へ解凍\n"
    # A zip from a Windows tool: a Shift-JIS name without the UTF-8 flag
    # (written under an ASCII name of the same length, then patched).
    sjis = "日本.txt".encode("cp932")
    with zipfile.ZipFile(os.path.join(work, "sj.zip"), "w") as z:
        z.writestr("ABCD.txt", "x")
    with open(os.path.join(work, "sj.zip"), "rb") as f:
        raw = f.read().replace(b"ABCD.txt", sjis)
    with open(os.path.join(work, "sj.zip"), "wb") as f:
        f.write(raw)
    lines += "「sj.zip」を「out_sj」へ解凍\n"
    r = run_script(work, lines)
    check("foreign archives unpack", r.returncode == 0, r.stderr.decode("utf-8", "replace"))
    if "j.lzh" in lines:
        check("lzh made by jlha", tree(os.path.join(work, "out_lzh")) == {"a.txt": FILES["a.txt"]})
    else:
        print("skip lzh made by jlha (jlha or java missing)")
    if "g.cab" in lines:
        check("cab made by gcab", tree(os.path.join(work, "out_cab")) == {"a.txt": FILES["a.txt"]})
    out_sj = os.path.join(work, "out_sj")
    names = os.listdir(out_sj) if os.path.isdir(out_sj) else []
    check("zip names without the flag read as Shift-JIS", names == ["日本.txt"], repr(names))

def hostile(top):
    """Entries that aim outside the destination write nothing there."""
    work = os.path.join(top, "ho", "s")
    os.makedirs(work)
    outside = os.path.join(top, "ho")
    with zipfile.ZipFile(os.path.join(work, "dotdot.zip"), "w") as z:
        z.writestr("../escaped_zip.txt", "x")
    with zipfile.ZipFile(os.path.join(work, "absolute.zip"), "w") as z:
        z.writestr(zipfile.ZipInfo("/tmp/kobu_abs_escape_%d.txt" % os.getpid()), "x")
    with tarfile.open(os.path.join(work, "link.tar"), "w") as t:
        link = tarfile.TarInfo("up")
        link.type = tarfile.SYMTYPE
        link.linkname = ".."
        t.addfile(link)
        data = tarfile.TarInfo("up/escaped_link.txt")
        data.size = 1
        t.addfile(data, io.BytesIO(b"x"))
    with tarfile.open(os.path.join(work, "abslink.tar"), "w") as t:
        link = tarfile.TarInfo("etc")
        link.type = tarfile.SYMTYPE
        link.linkname = outside
        t.addfile(link)
        data = tarfile.TarInfo("etc/escaped_abslink.txt")
        data.size = 1
        t.addfile(data, io.BytesIO(b"x"))
    with tarfile.open(os.path.join(work, "hard.tar"), "w") as t:
        h = tarfile.TarInfo("hard")
        h.type = tarfile.LNKTYPE
        h.linkname = "../secret"
        t.addfile(h)
    with open(os.path.join(outside, "secret"), "w") as f:
        f.write("secret")
    with tarfile.open(os.path.join(work, "modes.tar"), "w") as t:
        dev = tarfile.TarInfo("dev")
        dev.type = tarfile.CHRTYPE
        dev.devmajor, dev.devminor = 1, 3
        t.addfile(dev)
        suid = tarfile.TarInfo("suid")
        suid.mode = 0o6777
        suid.size = 1
        t.addfile(suid, io.BytesIO(b"x"))
    lines = "「対処」にエラー処理設定\n"
    for name in ["dotdot.zip", "absolute.zip", "link.tar", "abslink.tar", "hard.tar", "modes.tar"]:
        lines += "「%s」を「d_%s」へ解凍\n" % (name, name.split(".")[0])
    lines += "終わる\n*対処\nエラーメッセージを言う\nエラーから復帰\n"
    before = set(os.listdir(outside))
    old_umask = os.umask(0o022)
    try:
        r = run_script(work, lines)
    finally:
        os.umask(old_umask)
    out = r.stdout.decode("utf-8", "replace")
    check("hostile archives run", r.returncode == 0, r.stderr.decode("utf-8", "replace"))
    check("nothing lands beside the destination", set(os.listdir(outside)) == before, repr(set(os.listdir(outside)) - before))
    check("nothing lands at an absolute name", not os.path.exists("/tmp/kobu_abs_escape_%d.txt" % os.getpid()))
    check("each hostile archive is an error", out.count("解凍先の外を指す") == 5, out)
    with open(os.path.join(outside, "secret")) as f:
        check("the file outside is untouched", f.read() == "secret")
    modes = os.path.join(work, "d_modes")
    check("no device file is made", not os.path.exists(os.path.join(modes, "dev")))
    st = os.stat(os.path.join(modes, "suid")) if os.path.exists(os.path.join(modes, "suid")) else None
    check("no set-id bits, permissions under the umask", st is not None and stat.S_IMODE(st.st_mode) == 0o755,
          st and oct(st.st_mode))


def self_extracting(top):
    """A program made from a list unpacks its files in an empty folder."""
    work = os.path.join(top, "sx")
    os.makedirs(work)
    make_tree(os.path.join(work, "data"))
    r = run_script(work, "「data」を「setup.exe」へ自己解凍書庫作成\n「data/a.txt」を「one.lzh」へ圧縮\n"
                         "「one.lzh」を「two.exe」へ自己解凍書庫作成\n「setup.exe」を「back」へ解凍\n")
    check("self-extracting programs made", r.returncode == 0, r.stderr.decode("utf-8", "replace"))
    empty = os.path.join(top, "sx_empty")
    os.makedirs(empty)
    shutil.copy(os.path.join(work, "setup.exe"), empty)
    r = subprocess.run([os.path.join(empty, "setup.exe")], cwd=empty, env=ENV, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=120)
    got = tree(empty)
    got.pop("setup.exe", None)
    check("self-extracting program unpacks in an empty folder",
          r.returncode == 0 and got == {os.path.join("data", k): v for k, v in FILES.items()},
          repr(sorted(got)) + r.stderr.decode("utf-8", "replace"))
    check("a self-extracting program is unpacked by 解凍 too",
          tree(os.path.join(work, "back")) == {os.path.join("data", k): v for k, v in FILES.items()})
    empty2 = os.path.join(top, "sx_empty2")
    os.makedirs(empty2)
    shutil.copy(os.path.join(work, "two.exe"), empty2)
    r = subprocess.run(["./two.exe"], cwd=empty2, env=ENV, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    check("program made from an .lzh archive", tree(empty2).get("a.txt") == FILES["a.txt"], repr(sorted(tree(empty2))))
    leftovers = [n for n in os.listdir(work) if n.startswith(".kobu-archive") or n.startswith("kbpack")]
    check("no temporary files left beside the archives", not leftovers, repr(leftovers))


def main():
    with tempfile.TemporaryDirectory(prefix="kobuarc-") as top:
        round_trips(top)
        foreign_archives(top)
        hostile(top)
        self_extracting(top)
    passed = sum(results)
    print("%d passed, %d failed" % (passed, len(results) - passed))
    return 0 if passed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
