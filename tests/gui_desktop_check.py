#!/usr/bin/env python3
"""Desktop checks of the GUI examples: real windows under Xvfb.

    gui_desktop_check.py list|drawing|editor|grid|images KOBURANE EXAMPLE OUTDIR

"list" runs examples/gui_list.kbr as below; "drawing" runs
examples/drawing.kbr and reads back the red of its filled rectangle from a
screenshot, at the rectangle's place in the window; "editor" runs
examples/gui_editor.kbr, opens its ファイル menu with the mouse and clicks
保存, whose handler writes the editor's text to a file, and reads the
screenshot for the menu bar and the editor's coloured text. "grid" runs a
script of its own (EXAMPLE is not used): xdotool clicks the header of a
grid's first column twice, the script writes the grid's text after each
click, and the screenshot after the second shows the sort arrow. "images"
runs examples/images.kbr: the screenshot shows its inverted picture, and
after a click on its button the desktop's top-left corner copied into the
second picture.

Starts a virtual X server with xvfb-run and runs this file again inside it
(--inside). There the example runs as a person would run it: its window is
found with xdotool, two words are typed into the edit and added with the
button, and the file the example writes must then hold both words (CP932).
The example runs from a copy in OUTDIR, which also receives the file, so the
file-access check asks nothing. A screenshot (OUTDIR/shot.png) is taken with
ImageMagick's import, and a pixel inside the list is read back to see that
the window was really drawn.

Every step is bounded in time, and the runtime and the X server are ended
whatever happens.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

CAPTION = "リストの例"
# Where the example puts its parts, inside the main window.
EDIT_AT = (10 + 30, 10 + 10)
BUTTON_AT = (140 + 30, 8 + 12)
LIST_INSIDE = (10 + 150, 42 + 130)
WORDS = ["hello42", "Koburane 7"]
STEP_SECONDS = 20


def run(args, timeout=STEP_SECONDS):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, check=True).stdout


def window_of(caption):
    """The visible top-level window with this caption, waited for."""
    out = run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + caption + "$"])
    return out.split()[0]


def window_position(wid):
    fields = dict(line.split("=", 1) for line in run(["xdotool", "getwindowgeometry", "--shell", wid]).split())
    return int(fields["X"]), int(fields["Y"])


def click_at(x, y):
    run(["xdotool", "mousemove", "--sync", str(x), str(y)])
    run(["xdotool", "click", "1"])


def wait_for_file(path, words):
    deadline = time.monotonic() + STEP_SECONDS
    text = None
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, "rb") as f:
                text = f.read().decode("cp932", "replace")
            if text.splitlines() == words:
                return text
        time.sleep(0.1)
    raise AssertionError(f"{path} should hold {words!r}, holds {text!r}")


def is_white(shot, x, y):
    """ImageMagick names the colour (white, gray(255), srgb(255,255,255) ...)."""
    text = run(["convert", shot, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"]).strip()
    values = re.findall(r"\d+(?:\.\d+)?%?", text)
    return text == "white" or (values != [] and all(v in ("255", "100%") for v in values)), text


def start_example(runtime, example, outdir, args=()):
    """Runs a copy of the example in OUTDIR in a real window; returns (process, log file)."""
    script = os.path.join(outdir, os.path.basename(example))
    shutil.copyfile(example, script)
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["LANG"] = "C.UTF-8"
    env["XDG_CONFIG_HOME"] = os.path.join(outdir, "config")
    env["XDG_DATA_HOME"] = os.path.join(outdir, "data")
    env["XDG_RUNTIME_DIR"] = os.path.join(outdir, "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    log = open(os.path.join(outdir, "koburane.log"), "wb")
    proc = subprocess.Popen([runtime, script, *args], cwd=outdir, env=env, stdout=log, stderr=log)
    return proc, log


def stop_example(proc, log):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    log.close()


def inside(runtime, example, outdir):
    # The example and its file share a folder, so writing needs no question.
    listing = os.path.join(outdir, "list.txt")
    shot = os.path.join(outdir, "shot.png")
    proc, log = start_example(runtime, example, outdir, [os.path.basename(listing)])
    try:
        wid = window_of(CAPTION)
        wx, wy = window_position(wid)
        for word in WORDS:
            click_at(wx + EDIT_AT[0], wy + EDIT_AT[1])
            run(["xdotool", "type", "--delay", "20", word])
            click_at(wx + BUTTON_AT[0], wy + BUTTON_AT[1])
            wait_for_file(listing, WORDS[: WORDS.index(word) + 1])
        # The list shows the words once the event loop has painted them.
        time.sleep(0.5)
        run(["import", "-window", "root", shot])
        if proc.poll() is not None:
            raise AssertionError(f"the runtime ended early with status {proc.returncode}")
        white, colour = is_white(shot, wx + LIST_INSIDE[0], wy + LIST_INSIDE[1])
        if not white:
            raise AssertionError(f"inside the list the screenshot should be white, is {colour}")
    finally:
        stop_example(proc, log)
    print(f"ok: {listing} holds {WORDS}; screenshot {shot}")
    return 0


DRAWING_CAPTION = "絵の例"
RED_AT = (120, 70)  # inside the rectangle (20,20)-(220,120), away from its outline


def inside_drawing(runtime, example, outdir):
    shot = os.path.join(outdir, "shot.png")
    proc, log = start_example(runtime, example, outdir)
    try:
        wid = window_of(DRAWING_CAPTION)
        wx, wy = window_position(wid)
        time.sleep(0.5)  # painted once the event loop has run
        run(["import", "-window", "root", shot])
        text = run(["convert", shot, "-format", f"%[pixel:p{{{wx + RED_AT[0]},{wy + RED_AT[1]}}}]", "info:"])
        text = text.strip()
        values = re.findall(r"\d+(?:\.\d+)?%?", text)
        if not (text == "red" or values[:3] in (["255", "0", "0"], ["100%", "0", "0"])):
            raise AssertionError(f"inside the red rectangle the screenshot shows {text}")
    finally:
        stop_example(proc, log)
    print(f"ok: red inside the rectangle; screenshot {shot}")
    return 0


EDITOR_CAPTION = "エディタの例"
FILE_MENU_AT = (25, 12)      # the ファイル title on the menu bar
SAVE_ITEM_AT = (40, 24 + 12)  # its first item, just below the bar
EDITOR_BOX = (190, 24 + 10, 440, 370)  # x, y, width, height in the window
EDITOR_TEXT_START = "' 見本のスクリプト"


def saturation_max(shot, x, y, width, height):
    """The strongest colour saturation (0..1) in an area of the screenshot."""
    text = run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-colorspace", "HSL",
                "-channel", "G", "-separate", "-format", "%[fx:maxima]", "info:"])
    return float(text.strip())


def inside_editor(runtime, example, outdir):
    saved = os.path.join(outdir, "saved.kbr")
    shot = os.path.join(outdir, "shot.png")
    proc, log = start_example(runtime, example, outdir, [os.path.basename(saved)])
    try:
        wid = window_of(EDITOR_CAPTION)
        wx, wy = window_position(wid)
        time.sleep(0.5)
        click_at(wx + FILE_MENU_AT[0], wy + FILE_MENU_AT[1])
        time.sleep(0.5)
        run(["import", "-window", "root", os.path.join(outdir, "menu_open.png")])
        click_at(wx + SAVE_ITEM_AT[0], wy + SAVE_ITEM_AT[1])
        deadline = time.monotonic() + STEP_SECONDS
        text = None
        while time.monotonic() < deadline and not text:
            if os.path.exists(saved):
                with open(saved, "rb") as f:
                    text = f.read().decode("cp932", "replace")
            time.sleep(0.1)
        if not text or not text.startswith(EDITOR_TEXT_START):
            raise AssertionError(f"保存 should have written the editor's text to {saved}, found {text!r}")
        run(["import", "-window", "root", shot])
        if proc.poll() is not None:
            raise AssertionError(f"the runtime ended early with status {proc.returncode}")
        # The bar is drawn above the client area, in the toolkit's grey.
        if is_white(shot, wx + 300, wy + 10)[0]:
            raise AssertionError("the menu bar should not be white")
        x, y, w, h = EDITOR_BOX
        if saturation_max(shot, wx + x, wy + y, w, h) < 0.4:
            raise AssertionError("the editor's text should be coloured")
    finally:
        stop_example(proc, log)
    print(f"ok: {saved} holds the editor's text; screenshot {shot}")
    return 0


GRID_CAPTION = "グリッドの例"
# The grid stands at (10,10) with a frame of one pixel; its header row is row 0.
GRID_HEADER_AT = (10 + 1 + 10, 10 + 1 + 6)
GRID_SCRIPT = """母艦のテキストは「グリッドの例」
(10,10)にグリッド1をグリッドとして作成
グリッド1の幅は300
グリッド1の高さは150
グリッド1のテキストは『名前,値
b,1
C,2
a,3
d,4』
グリッド1のクリックした時は「押した」
押下数=0
待機

*押した
  押下数=押下数+1
  (グリッド1のテキスト)を「sorted{押下数}.txt」へ保存
  戻る
"""
# After the first click descending, after the second ascending; the last row
# stays empty and in its place.
GRID_SORTED = [["名前,値", "d,4", "C,2", "b,1", "a,3", ","], ["名前,値", "a,3", "b,1", "C,2", "d,4", ","]]


def dark_share(shot, x, y, width, height):
    """The share of dark pixels in an area of the screenshot."""
    text = run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-colorspace", "Gray",
                "-threshold", "40%", "-format", "%[fx:mean]", "info:"])
    return 1 - float(text.strip())


def inside_grid(runtime, _example, outdir):
    # The scenario's script is its own, written where the runtime runs it.
    source = os.path.join(outdir, "src")
    os.makedirs(source, exist_ok=True)
    script = os.path.join(source, "grid.kbr")
    with open(script, "w", encoding="utf-8") as f:
        f.write(GRID_SCRIPT)
    shots = [os.path.join(outdir, f"shot{n}.png") for n in (1, 2)]
    proc, log = start_example(runtime, script, outdir)
    try:
        wid = window_of(GRID_CAPTION)
        wx, wy = window_position(wid)
        time.sleep(0.5)
        for n, rows in enumerate(GRID_SORTED, 1):
            click_at(wx + GRID_HEADER_AT[0], wy + GRID_HEADER_AT[1])
            wait_for_file(os.path.join(outdir, f"sorted{n}.txt"), rows)
            time.sleep(0.5)  # painted once the event loop has run
            run(["import", "-window", "root", shots[n - 1]])
        if proc.poll() is not None:
            raise AssertionError(f"the runtime ended early with status {proc.returncode}")
        # The arrow stands right of the caption 名前 (32 pixels at 12 points),
        # one pixel and the spacing of 10 further: dark pixels there.
        share = dark_share(shots[1], wx + 10 + 1 + 32 + 1 + 10, wy + 10 + 1 + 2, 9, 14)
        if share < 0.15:
            raise AssertionError(f"the sort arrow should show beside the caption (dark share {share:.2f})")
    finally:
        stop_example(proc, log)
    print(f"ok: the grid sorted descending, then ascending; screenshots {shots}")
    return 0


IMAGES_CAPTION = "画像の例"
ORIGINAL_AT = (20, 20)   # the inverted image, 160 x 100; its red square (20,20)-(60,60) turned cyan
COPY_AT = (200, 20)      # the image the desktop is captured into, 120 x 80
CAPTURE_BUTTON_AT = (200 + 30, 110 + 12)


def colour_at(shot, x, y):
    """The pixel as red, green, blue in 0..255."""
    text = run(["convert", shot, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],%[fx:int(255*p{{{x},{y}}}.g)],"
                f"%[fx:int(255*p{{{x},{y}}}.b)]", "info:"])
    return tuple(int(v) for v in text.strip().split(","))


def inside_images(runtime, example, outdir):
    shots = [os.path.join(outdir, f"shot{n}.png") for n in (1, 2)]
    proc, log = start_example(runtime, example, outdir)
    try:
        wid = window_of(IMAGES_CAPTION)
        wx, wy = window_position(wid)
        time.sleep(0.5)  # painted once the event loop has run
        run(["import", "-window", "root", shots[0]])
        ox, oy = wx + ORIGINAL_AT[0], wy + ORIGINAL_AT[1]
        # The white paper turned black, the red square cyan.
        if colour_at(shots[0], ox + 120, oy + 70) != (0, 0, 0):
            raise AssertionError(f"the inverted paper should be black, is {colour_at(shots[0], ox + 120, oy + 70)}")
        if colour_at(shots[0], ox + 40, oy + 40) != (0, 255, 255):
            raise AssertionError(f"the inverted square should be cyan, is {colour_at(shots[0], ox + 40, oy + 40)}")
        cx, cy = wx + COPY_AT[0], wy + COPY_AT[1]
        if colour_at(shots[0], cx + 60, cy + 40) != (255, 255, 255):
            raise AssertionError("the copy should be white before the capture")
        click_at(wx + CAPTURE_BUTTON_AT[0], wy + CAPTURE_BUTTON_AT[1])
        time.sleep(1)
        run(["import", "-window", "root", shots[1]])
        if proc.poll() is not None:
            raise AssertionError(f"the runtime ended early with status {proc.returncode}")
        # The copy now shows the screen's top-left corner, pixel for pixel.
        for x, y in ((5, 5), (60, 40), (115, 75)):
            if colour_at(shots[1], cx + x, cy + y) != colour_at(shots[1], x, y):
                raise AssertionError(f"the copy at ({x},{y}) should show the screen's ({x},{y})")
    finally:
        stop_example(proc, log)
    print(f"ok: the paper inverted, the desktop captured; screenshots {shots}")
    return 0


SCENARIOS = {"list": inside, "drawing": inside_drawing, "editor": inside_editor, "grid": inside_grid,
             "images": inside_images}


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--inside":
        try:
            status = SCENARIOS[sys.argv[2]](*sys.argv[3:6])
            if status == 0:
                open(os.path.join(sys.argv[5], "passed"), "w").close()
            return status
        except (AssertionError, subprocess.SubprocessError) as e:
            print(f"FAIL: {e}")
            log = os.path.join(sys.argv[5], "koburane.log")
            if os.path.exists(log):
                with open(log, "rb") as f:
                    print("--- the runtime's output\n" + f.read().decode("utf-8", "replace"))
            return 1
    scenario = sys.argv[1]
    runtime, example, outdir = (os.path.abspath(a) for a in sys.argv[2:5])
    for tool in ("xvfb-run", "xdotool", "import", "convert"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            return 0
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
           sys.executable, os.path.abspath(__file__), "--inside", scenario, runtime, example, outdir]
    # A session of its own: whatever is left in it at the end is ended, the X
    # server too, which xvfb-run signals but does not wait for.
    proc = subprocess.Popen(cmd, start_new_session=True)
    try:
        status = proc.wait(timeout=120)
        # xvfb-run's own status can also tell of its clean-up afterwards
        # (status 5); the check's result is the file it leaves.
        if status != 0 and os.path.exists(os.path.join(outdir, "passed")):
            print(f"note: the check passed; xvfb-run then ended with status {status}")
            return 0
        return status
    except subprocess.TimeoutExpired:
        print("FAIL: the desktop check did not finish within 120 seconds")
        return 1
    finally:
        end_group(proc.pid)
        proc.wait()


def end_group(pgid):
    for sig in (0, signal.SIGTERM, signal.SIGKILL):
        deadline = time.monotonic() + 5
        try:
            if sig:
                os.killpg(pgid, sig)
            while time.monotonic() < deadline:
                os.killpg(pgid, 0)
                time.sleep(0.05)
        except ProcessLookupError:
            return


if __name__ == "__main__":
    sys.exit(main())
