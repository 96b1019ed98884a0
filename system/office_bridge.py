#!/usr/bin/python3
"""The runtime's link to LibreOffice: spreadsheets (Calc) and documents (Writer).

The runtime starts this program with Debian's /usr/bin/python3 (which has the
python3-uno module) and talks to it over its standard input and output, one
JSON object per line each way:

  request:  {"app": "calc" | "writer", "op": NAME, "args": [...]}
  answer:   {"ok": true, "value": TEXT}   or   {"ok": false, "error": TEXT}

Texts are UTF-8; paths are absolute paths of this machine, resolved by the
runtime. The office (soffice.bin, headless, with a private profile under
$XDG_CONFIG_HOME/koburane/office/) is started by the first "start" and
listens on a pipe with a name of its own. When the runtime closes our input,
the office is ended and so are we: no office outlives the runtime.

Operations (args in brackets):
  calc:   start, open [path], save [path], save_csv [path], quit,
          set [x, y, value], get [x, y], macro [name], print
  writer: start, open [path], save [path], quit, bookmark [name, value],
          insert [text], text, macro [name], print
"""
import fcntl
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import uuid

# Answers go to the real standard output; anything a library prints goes to
# standard error, which the runtime discards.
ANSWERS = os.fdopen(os.dup(1), "w", encoding="utf-8", newline="\n")
os.dup2(2, 1)
sys.stdout = sys.stderr

try:
    import uno
    from com.sun.star.beans import PropertyValue
    UNO_ERROR = None
except Exception:  # noqa: BLE001 - any failure means the module is unusable
    UNO_ERROR = "python3-uno（LibreOfficeのPython連携）がインストールされていません。"

START_LIMIT = 50.0  # seconds to wait for a starting office (the runtime waits 60 per call)
OFFICE_CANDIDATES = ["/usr/lib/libreoffice/program/soffice.bin"]


class Failure(Exception):
    """A failure whose message goes to the script as it is."""


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def office_program():
    for path in OFFICE_CANDIDATES:
        if os.access(path, os.X_OK):
            return path
    found = shutil.which("soffice")
    if found:
        return found
    raise Failure("LibreOffice（soffice）がインストールされていません。")


def config_home():
    home = os.environ.get("XDG_CONFIG_HOME")
    if not home or not os.path.isabs(home):
        home = os.path.join(os.path.expanduser("~"), ".config")
    return home


class Office:
    """One running office and the documents the script works on."""

    def __init__(self):
        self.proc = None
        self.ctx = None
        self.desktop = None
        self.lock = None
        # Per application: "none" (never started), "running" or "ended".
        self.state = {"calc": "none", "writer": "none"}
        self.docs = {"calc": [], "writer": []}
        self.sheet = None

    # -- the office process ------------------------------------------------

    def take_profile(self):
        """A profile folder no other run is using: runs at the same time
        each lock one of their own, and a later run reuses it (faster start)."""
        base = os.path.join(config_home(), "koburane", "office")
        os.makedirs(base, mode=0o700, exist_ok=True)
        for n in range(100):
            fd = os.open(os.path.join(base, "profile-%d.lock" % n), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                os.close(fd)
                continue
            self.lock = fd
            return os.path.join(base, "profile-%d" % n)
        raise Failure("LibreOfficeの設定フォルダを確保できません。")

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def ensure(self):
        if self.alive() and self.desktop is not None:
            return
        self.stop()
        program = office_program()
        profile = self.take_profile()
        name = "koburane-%d-%s" % (os.getpid(), uuid.uuid4().hex[:12])
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["SAL_USE_VCLPLUGIN"] = "svp"
        command = [program, "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
                   "--nofirststartwizard", "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
                   "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % name]

        def launch():
            return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, env=env, close_fds=True)

        self.proc = launch()
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        url = "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % name
        deadline = time.monotonic() + START_LIMIT
        restarts = 0
        while True:
            try:
                self.ctx = resolver.resolve(url)
                break
            except Exception:  # noqa: BLE001 - not listening yet
                status = self.proc.poll()
                if status == 81 and restarts < 3:
                    # A new profile was just made: the office asks to be started again.
                    restarts += 1
                    self.proc = launch()
                    continue
                if status is not None:
                    self.proc = None
                    raise Failure("LibreOfficeを起動できません。")
                if time.monotonic() > deadline:
                    self.stop()
                    raise Failure("LibreOfficeが起動しません。")
                time.sleep(0.1)
        self.desktop = self.ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", self.ctx)

    def stop(self):
        """Ends the office: asked first, then killed."""
        for app in self.docs:
            self.docs[app] = []
        self.sheet = None
        if self.desktop is not None and self.alive():
            try:
                self.desktop.terminate()
            except Exception:  # noqa: BLE001 - the link goes down as it ends
                pass
        self.desktop = None
        self.ctx = None
        if self.proc is not None:
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.proc = None
        if self.lock is not None:
            os.close(self.lock)
            self.lock = None

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            try:
                self.proc.send_signal(signal.SIGKILL)
            except OSError:
                pass

    # -- documents -----------------------------------------------------------

    def load(self, url):
        props = (prop("Hidden", True), prop("MacroExecutionMode", 4), prop("UpdateDocMode", 1))
        return self.desktop.loadComponentFromURL(url, "_blank", 0, props)

    def current(self, app):
        state = self.state[app]
        label = "エクセル" if app == "calc" else "ワード"
        if state == "ended":
            raise Failure(label + "は終了しています。")
        if state != "running" or not self.alive():
            raise Failure(label + "が起動されていません。")
        docs = self.docs[app]
        if not docs:
            raise Failure("開いている" + ("ブック" if app == "calc" else "文書") + "がありません。")
        return docs[-1]

    def started(self, app):
        label = "エクセル" if app == "calc" else "ワード"
        if self.state[app] == "ended":
            raise Failure(label + "は終了しています。")
        if self.state[app] != "running" or not self.alive():
            raise Failure(label + "が起動されていません。")

    def start(self, app):
        self.ensure()
        if self.state[app] != "running":
            self.docs[app] = []
        doc = self.load("private:factory/" + ("scalc" if app == "calc" else "swriter"))
        if doc is None:
            raise Failure("新しい" + ("ブック" if app == "calc" else "文書") + "を作れません。")
        self.docs[app].append(doc)
        self.state[app] = "running"
        if app == "calc":
            self.sheet = active_sheet(doc)
        return ""

    def open(self, app, path):
        self.started(app)
        try:
            doc = self.load(uno.systemPathToFileUrl(path))
        except Exception:  # noqa: BLE001 - reported below
            doc = None
        if doc is None:
            raise Failure("ファイル\"%s\"を開けません。" % path)
        kind_ok = doc.supportsService("com.sun.star.sheet.SpreadsheetDocument" if app == "calc"
                                      else "com.sun.star.text.TextDocument")
        if not kind_ok:
            close_doc(doc)
            raise Failure("ファイル\"%s\"は%sではありません。" % (path, "表計算のブック" if app == "calc" else "文書"))
        self.docs[app].append(doc)
        if app == "calc":
            self.sheet = active_sheet(doc)
        return ""

    def save(self, app, path, csv=False):
        doc = self.current(app)
        ext = os.path.splitext(path)[1].lower()
        if csv:
            ext = ".csv"
        filters = CALC_FILTERS if app == "calc" else WRITER_FILTERS
        name, export_only = filters.get(ext, filters[""])
        props = [prop("FilterName", name), prop("Overwrite", True)]
        if name == CSV_FILTER:
            # Comma, double quotes, Shift-JIS (code page 932), first line 1,
            # cells as shown, the active sheet.
            props.append(prop("FilterOptions", "44,34,60,1,,0,false,true,true,false,false"))
        try:
            if export_only:
                doc.storeToURL(uno.systemPathToFileUrl(path), tuple(props))
            else:
                doc.storeAsURL(uno.systemPathToFileUrl(path), tuple(props))
        except Exception:  # noqa: BLE001 - reported below
            raise Failure("ファイル\"%s\"へ保存できません。" % path)
        if name == CSV_FILTER:
            crlf_rows(path)
        return ""

    def quit(self, app):
        if self.state[app] != "running":
            self.current(app)
        for doc in self.docs[app]:
            try:
                doc.setModified(False)
            except Exception:  # noqa: BLE001 - a closed document
                pass
            close_doc(doc)
        self.docs[app] = []
        if app == "calc":
            self.sheet = None
        self.state[app] = "ended"
        if all(s != "running" for s in self.state.values()):
            self.stop()
        return ""

    def cell(self, x, y):
        self.current("calc")
        if self.sheet is None:
            raise Failure("シートがありません。")
        try:
            return self.sheet.getCellByPosition(x, y)
        except Exception:  # noqa: BLE001 - out of the sheet
            raise Failure("セル(%d,%d)はシートの範囲外です。" % (x, y))

    def set_cell(self, x, y, value):
        cell = self.cell(x, y)
        # As if typed: a formula, a number, or a text.
        if value.startswith("=") and len(value) > 1:
            cell.setFormula(value)
        elif NUMBER.match(value):
            cell.setValue(float(value))
        else:
            cell.setString(value)
        return ""

    def get_cell(self, x, y):
        cell = self.cell(x, y)
        kind = cell.getType().value
        if kind == "EMPTY":
            return ""
        if kind == "VALUE":
            return number_text(cell.getValue())
        if kind == "FORMULA":
            # com.sun.star.sheet.FormulaResult: VALUE 1, STRING 2, ERROR 4.
            if cell.getError() == 0 and cell.FormulaResultType2 == 1:
                return number_text(cell.getValue())
        return cell.getString()

    def macro(self, app, name):
        doc = self.current(app)
        script = find_macro(self.ctx, doc, name)
        if script is None:
            raise Failure("マクロ\"%s\"が見つかりません。" % name)
        try:
            script.invoke((), (), ())
        except Exception as e:  # noqa: BLE001 - the macro's own failure
            raise Failure("マクロ\"%s\"の実行に失敗しました。%s" % (name, uno_message(e)))
        return ""

    def print_doc(self, app):
        doc = self.current(app)
        printer = {p.Name: p.Value for p in doc.getPrinter()}
        if not printer.get("Name"):
            raise Failure("プリンタがありません。")
        try:
            # To the default printer, finished before the next call.
            doc.print((prop("Wait", True),))
        except Exception as e:  # noqa: BLE001
            raise Failure("印刷できません。" + uno_message(e))
        return ""

    def bookmark(self, name, value):
        doc = self.current("writer")
        marks = doc.getBookmarks()
        if not marks.hasByName(name):
            raise Failure("ブックマーク\"%s\"がありません。" % name)
        marks.getByName(name).getAnchor().setString(value)
        return ""

    def insert(self, value):
        doc = self.current("writer")
        text = doc.getText()
        # Line ends become paragraph ends.
        for i, part in enumerate(re.split(r"\r\n|\r|\n", value)):
            if i:
                text.insertControlCharacter(text.getEnd(), 0, False)  # PARAGRAPH_BREAK
            if part:
                text.insertString(text.getEnd(), part, False)
        return ""

    def body(self):
        doc = self.current("writer")
        return re.sub(r"\r\n|\r|\n", "\r\n", doc.getText().getString())


NUMBER = re.compile(r"^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$")
CSV_FILTER = "Text - txt - csv (StarCalc)"


def crlf_rows(path):
    """Ends the rows of a written CSV file with CR LF; line breaks inside
    quoted cells stay as the office wrote them. In Shift-JIS a double quote
    is never part of a two-byte character, so quotes are found bytewise."""
    with open(path, "rb") as f:
        data = f.read()
    out = bytearray()
    quoted = False
    for i, b in enumerate(data):
        if b == 0x22:
            quoted = not quoted
        elif b == 0x0A and not quoted and (i == 0 or data[i - 1] != 0x0D):
            out += b"\r"
        out.append(b)
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, path)
# Extension -> (filter, export only); "" is the application's own default.
CALC_FILTERS = {
    "": ("Calc MS Excel 2007 XML", False),
    ".xlsx": ("Calc MS Excel 2007 XML", False),
    ".xlsm": ("Calc MS Excel 2007 VBA XML", False),
    ".xls": ("MS Excel 97", False),
    ".ods": ("calc8", False),
    ".csv": (CSV_FILTER, False),
    ".pdf": ("calc_pdf_Export", True),
}
WRITER_FILTERS = {
    "": ("MS Word 97", False),
    ".doc": ("MS Word 97", False),
    ".docx": ("MS Word 2007 XML", False),
    ".odt": ("writer8", False),
    ".rtf": ("Rich Text Format", False),
    ".txt": ("Text", False),
    ".pdf": ("writer_pdf_Export", True),
}


def active_sheet(doc):
    try:
        controller = doc.getCurrentController()
        if controller is not None:
            return controller.getActiveSheet()
    except Exception:  # noqa: BLE001 - no view: the first sheet
        pass
    return doc.getSheets().getByIndex(0)


def close_doc(doc):
    try:
        doc.close(True)
    except Exception:  # noqa: BLE001
        try:
            doc.dispose()
        except Exception:  # noqa: BLE001
            pass


def number_text(v):
    """A cell's number as text: integers without a point, others with up to
    15 significant digits, an exponent as "E-5"."""
    if v != v or v in (float("inf"), float("-inf")):
        return str(v)
    if v == int(v) and abs(v) < 1e15:
        return str(int(v))
    text = "%.15G" % v
    if "E" in text:
        mantissa, exp = text.split("E")
        if "." in mantissa:
            mantissa = mantissa.rstrip("0").rstrip(".")
        sign = "-" if exp.startswith("-") else ""
        text = mantissa + "E" + sign + exp.lstrip("+-").lstrip("0")
    return text


def uno_message(e):
    msg = getattr(e, "Message", None) or str(e)
    return msg.strip().splitlines()[0] if msg.strip() else type(e).__name__


def find_macro(ctx, doc, name):
    """A Basic macro by name ("Macro", "Module.Macro", "Library.Module.Macro",
    a "file!" prefix ignored), in the document first, then in the user's
    and the office's own libraries."""
    name = name.split("!")[-1].strip()
    parts = name.split(".")
    if not name or len(parts) > 3 or not all(parts):
        return None
    places = [(getattr(doc, "BasicLibraries", None), "document", doc)]
    try:
        app_libs = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.script.ApplicationScriptLibraryContainer", ctx)
    except Exception:  # noqa: BLE001
        app_libs = None
    places.append((app_libs, "application", None))
    for libs, location, owner in places:
        if libs is None:
            continue
        for lib_name in ([parts[0]] if len(parts) == 3 else ["Standard"] + list(libs.getElementNames())):
            if not libs.hasByName(lib_name):
                continue
            try:
                libs.loadLibrary(lib_name)
                lib = libs.getByName(lib_name)
            except Exception:  # noqa: BLE001
                continue
            modules = [parts[-2]] if len(parts) >= 2 else list(lib.getElementNames())
            macro = parts[-1]
            for module in modules:
                if not lib.hasByName(module):
                    continue
                source = lib.getByName(module)
                pattern = r"(?im)^\s*(public\s+|private\s+)?(sub|function)\s+" + re.escape(macro) + r"\b"
                if not isinstance(source, str) or not re.search(pattern, source):
                    continue
                provider = owner.getScriptProvider() if owner is not None else \
                    ctx.ServiceManager.createInstanceWithContext(
                        "com.sun.star.script.provider.MasterScriptProviderFactory",
                        ctx).createScriptProvider("")
                return provider.getScript("vnd.sun.star.script:%s.%s.%s?language=Basic&location=%s"
                                          % (lib_name, module, macro, location))
    return None


def handle(office, request):
    app = request.get("app")
    op = request.get("op")
    args = request.get("args") or []
    if app not in ("calc", "writer"):
        raise Failure("不明な要求です。")
    if UNO_ERROR:
        raise Failure(UNO_ERROR)
    if op == "start":
        return office.start(app)
    if op == "open":
        return office.open(app, args[0])
    if op == "save":
        return office.save(app, args[0])
    if op == "save_csv" and app == "calc":
        return office.save(app, args[0], csv=True)
    if op == "quit":
        return office.quit(app)
    if op == "macro":
        return office.macro(app, args[0])
    if op == "print":
        return office.print_doc(app)
    if app == "calc" and op == "set":
        return office.set_cell(int(args[0]), int(args[1]), args[2])
    if app == "calc" and op == "get":
        return office.get_cell(int(args[0]), int(args[1]))
    if app == "writer" and op == "bookmark":
        return office.bookmark(args[0], args[1])
    if app == "writer" and op == "insert":
        return office.insert(args[0])
    if app == "writer" and op == "text":
        return office.body()
    raise Failure("不明な要求です。")


def answer(obj):
    ANSWERS.write(json.dumps(obj, ensure_ascii=False) + "\n")
    ANSWERS.flush()


def main():
    office = Office()
    requests = queue.Queue()
    finished = threading.Event()

    def reader():
        for line in sys.stdin.buffer:
            requests.put(line)
        requests.put(None)
        # The runtime has gone. A call that hangs in the office must not
        # keep the office alive: it is killed after a grace period.
        if not finished.wait(15):
            office.kill()
            os._exit(0)

    threading.Thread(target=reader, daemon=True).start()
    try:
        while True:
            line = requests.get()
            if line is None:
                break
            try:
                request = json.loads(line.decode("utf-8", "replace"))
                value = handle(office, request)
                answer({"ok": True, "value": value})
            except Failure as e:
                answer({"ok": False, "error": str(e)})
            except Exception as e:  # noqa: BLE001 - the office's own failure
                if office.proc is not None and not office.alive():
                    office.proc = None
                    office.desktop = None
                    for app in office.state:
                        if office.state[app] == "running":
                            office.state[app] = "none"
                    answer({"ok": False, "error": "LibreOfficeとの接続が切れました。"})
                else:
                    answer({"ok": False, "error": uno_message(e)})
    finally:
        office.stop()
        finished.set()


if __name__ == "__main__":
    main()
