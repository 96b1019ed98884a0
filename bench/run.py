#!/usr/bin/env python3
"""Runs every workload in Koburane and in its peers, several times each, and
prints the median time, the peak memory and the ratio Koburane / peer.

    python3 bench/run.py [path/to/koburane] [--runs N] [--only NAME[,NAME]] [--timeout SECONDS]

--only runs the named workloads alone. A program still running after
--timeout seconds (120 by default) is stopped; its row shows ">SECONDS" and the
ratios against it are lower bounds.

It never fails on timing: only a wrong answer (in any runtime) makes it exit 1.
"""
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(HERE, "workloads")


def make_inputs(folder):
    """The data files, made once per run of the suite (deterministic)."""
    rnd = random.Random(11)
    words = ["apple", "pear", "plum", "grape", "melon"]
    lines, size = [], 0
    while size < 10_000_000:
        picked = rnd.choices(words, k=12 * 10_000)
        for i in range(0, len(picked), 12):
            lines.append(" ".join(picked[i:i + 12]))
            size += len(lines[-1]) + 2
            if size >= 10_000_000:
                break
    with open(os.path.join(folder, "text.txt"), "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("ascii"))
    kana = [chr(c) for c in range(0x3041, 0x3094)] + [chr(c) for c in range(0x30A1, 0x30F7)]
    kanji = "日本語文字列変換処理速度計測表計算辞書配列漢字仮名"
    pool = kana + list(kanji)
    pieces, size = [], 0
    while size < 10_000_000:
        picked = rnd.choices(pool, k=40 * 10_000)
        for i in range(0, len(picked), 40):
            line = "".join(picked[i:i + 40]) + "ABC123\r\n"
            pieces.append(line)
            size += len(line.encode("cp932"))
            if size >= 10_000_000:
                break
    with open(os.path.join(folder, "ja.txt"), "wb") as f:
        f.write("".join(pieces).encode("cp932"))
    nums = [str(n) for n in rnd.choices(range(-1_000_000, 1_000_001), k=NUMBERS)]
    with open(os.path.join(folder, "nums.txt"), "wb") as f:
        f.write("".join(n + "\r\n" for n in nums).encode("ascii"))
    subprocess.run([sys.executable, os.path.join(HERE, "make_table.py"), os.path.join(folder, "bench-table.csv")],
                   check=True)


# The sizes below are those written in the workload scripts.
NUMBERS = 500_000          # lines of nums.txt (sort_text, sort_number)
TEXT_PASSES = {"replace": 8, "chars": 8, "lines": 12, "euc": 4}
DICTIONARY_KEYS = 500_000
TABLE_ROWS, TABLE_COLUMNS = 1000, 100
BUILD_TEXT = (60, 100_000, "Koburane builds this text, line by line.\r\n")


def expected(folder):
    """What every runtime must answer: (stdout, bytes of out.txt or None)."""
    text = open(os.path.join(folder, "text.txt"), "rb").read()
    ja = open(os.path.join(folder, "ja.txt"), "rb").read()
    nums = open(os.path.join(folder, "nums.txt"), "rb").read().splitlines()
    import csv
    with open(os.path.join(folder, "bench-table.csv"), encoding="cp932", newline="") as f:
        rows = list(csv.reader(f))
    kept = 1 + sum(1 for r in rows[1:] if r[2] == "A" and float(r[3]) >= 50000)
    cells = "".join(",".join(str(r * TABLE_COLUMNS + c) for c in range(TABLE_COLUMNS)) + "\r\n"
                    for r in range(TABLE_ROWS))
    column7 = sum(r * TABLE_COLUMNS + 7 for r in range(TABLE_ROWS))
    builds, lines, line = BUILD_TEXT
    return {
        "loop": ("25000000", None),
        "fib": ("3524578", None),
        "calls": ("9000000", None),
        "concat": ("12000000", None),
        "replace": (str(TEXT_PASSES["replace"] * len(text.replace(b"apple", b"orange"))), None),
        "chars": (str(TEXT_PASSES["chars"] * len(ja.decode("cp932"))), None),
        "lines": (str(TEXT_PASSES["lines"] * len(text.splitlines())), None),
        "sort_text": ("done", b"".join(l + b"\r\n" for l in sorted(nums))),
        "sort_number": ("done", b"".join(l + b"\r\n" for l in sorted(nums, key=int))),
        "table": (str(kept), None),
        "dictionary": (f"ok {DICTIONARY_KEYS * (DICTIONARY_KEYS + 1) // 2}", None),
        "euc": ("done", ja.decode("cp932").encode("euc_jp")),
        "table_cells": (f"{len(cells.encode('ascii'))} {column7}", None),
        "func_calls": ("14000000", None),
        "build_text": (str(builds * len("".join([line] * lines).encode("ascii"))), None),
        "startup": ("1", None),
    }


# Every program runs from the data folder, where its script is copied: a
# Koburane script reads relative names from its own folder.
def runtimes(koburane):
    found = {"koburane": lambda w: [koburane, "--console", w + ".kbr"]}
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else shutil.which("python3")
    found["python3"] = lambda w: [python, w + ".py"]
    if shutil.which("tclsh"):
        found["tcl"] = lambda w: ["tclsh", w + ".tcl"]
    lua = shutil.which("lua5.4") or shutil.which("lua")
    if lua:
        found["lua"] = lambda w: [lua, w + ".lua"]
    if shutil.which("iconv"):
        found["iconv"] = lambda w: ["sh", w + ".sh"]
    return found


def script_of(runtime, workload):
    ext = {"koburane": ".kbr", "python3": ".py", "tcl": ".tcl", "lua": ".lua", "iconv": ".sh"}[runtime]
    return os.path.exists(os.path.join(WORK, workload + ext))


def take_option(args, flag, default):
    """Removes "FLAG VALUE" from args and gives VALUE (or default)."""
    if flag not in args:
        return default
    i = args.index(flag)
    if i + 1 >= len(args):
        sys.exit(f"run.py: {flag} needs a value")
    value = args[i + 1]
    del args[i:i + 2]
    return value


def run_once(command, folder, timeout):
    """One run under GNU time: (seconds, peak MB or None, process or None when
    stopped at the time limit, stdout, stderr)."""
    mem_file = os.path.join(folder, "peak.txt")
    if os.path.exists(mem_file):
        os.remove(mem_file)
    # GNU time reports the peak memory of the program alone (a child forked
    # from this big runner would count our pages). The program gets its own
    # process group, so a run past the limit is stopped with its children.
    start = time.perf_counter()
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", mem_file] + command,
                            cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        return time.perf_counter() - start, None, None, b"", b""
    seconds = time.perf_counter() - start
    try:
        peak = int(open(mem_file).read().split()[-1]) / 1024.0
    except (OSError, ValueError, IndexError):
        peak = None
    return seconds, peak, proc, out, err


def main():
    args = sys.argv[1:]
    runs = int(take_option(args, "--runs", "3"))
    timeout = float(take_option(args, "--timeout", "120"))
    only = take_option(args, "--only", None)
    koburane = os.path.abspath(args[0] if args else os.path.join(HERE, "..", "build", "koburane"))
    wrong = 0
    with tempfile.TemporaryDirectory(prefix="kobubench-") as folder:
        make_inputs(folder)
        for name in os.listdir(WORK):
            shutil.copy(os.path.join(WORK, name), folder)
        want = expected(folder)
        if only:
            names = [n for n in only.split(",") if n]
            unknown = [n for n in names if n not in want]
            if unknown:
                sys.exit(f"run.py: no workload {', '.join(unknown)} (there are {', '.join(want)})")
            want = {n: want[n] for n in want if n in names}
        rts = runtimes(koburane)
        limit = f">{timeout:g}"
        print(f"{'workload':<12} {'runtime':<9} {'median s':>9} {'peak MB':>8} {'kobu/peer':>10}", flush=True)
        for workload, (stdout, outfile) in want.items():
            results = {}
            for name, command in rts.items():
                if not script_of(name, workload):
                    continue
                times, peak, stopped = [], None, False
                for _ in range(runs if workload != "startup" else runs * 3):
                    out_path = os.path.join(folder, "out.txt")
                    if os.path.exists(out_path):
                        os.remove(out_path)
                    seconds, run_peak, proc, out, err = run_once(command(workload), folder, timeout)
                    if proc is None:
                        stopped = True
                        break
                    times.append(seconds)
                    if run_peak is not None:
                        peak = max(peak or 0.0, run_peak)
                    ok = proc.returncode == 0 and out.decode("utf-8", "replace").strip() == stdout
                    if ok and outfile is not None:
                        ok = os.path.exists(out_path) and open(out_path, "rb").read() == outfile
                    if not ok:
                        wrong += 1
                        print(f"WRONG {workload} in {name}: status {proc.returncode}, "
                              f"stdout {out[:200]!r}, stderr {err[:200]!r}", flush=True)
                        break
                results[name] = (None if stopped else statistics.median(times), peak)
            base = results.get("koburane")
            for name, (t, peak) in results.items():
                if name == "koburane" or not base or t is None:
                    ratio = ""
                elif base[0] is None:
                    ratio = f">{timeout / t:.2f}"
                else:
                    ratio = f"{base[0] / t:10.2f}"
                shown_t = limit if t is None else f"{t:9.3f}"
                shown_peak = "-" if peak is None else f"{peak:8.1f}"
                print(f"{workload:<12} {name:<9} {shown_t:>9} {shown_peak:>8} {ratio:>10}", flush=True)
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
