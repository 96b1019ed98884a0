// Process and window commands. Programs start with an argument vector, never
// through a shell; documents, folders and addresses go to the desktop's
// opener (xdg-open, or the program KOBURANE_OPENER names). Other programs'
// windows are reached through X (platform/x11_windows).
#include "system/process_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "commands/args.h"
#include "core/commandrow.h"
#include "core/kobubase.h"
#include "core/sjis.h"
#include "core/ui.h"
#include "host/console_ui.h"
#include "host/filemix.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "system/file_commands.h"

extern char** environ;

namespace kobu {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Bytes up to the blank off both ends (a trail byte is never one of them).
std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return std::string(text.substr(b, e - b));
}

std::string WithoutQuotes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i += CharLenAt(text, i))
    if (text[i] != '"' || CharLenAt(text, i) != 1) out.append(text.substr(i, CharLenAt(text, i)));
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i += CharLenAt(text, i)) {
    size_t len = CharLenAt(text, i);
    if (len == 1 && text[i] >= 'a' && text[i] <= 'z') out += static_cast<char>(text[i] - 'a' + 'A');
    else out.append(text.substr(i, len));
  }
  return out;
}

// The extension of a path's file name, with its point, in upper case.
std::string UpperExtension(std::string_view path) {
  std::string name = FileNamePart(path);
  size_t dot = std::string::npos;
  for (size_t i = 0; i < name.size(); i += CharLenAt(name, i))
    if (name[i] == '.' && CharLenAt(name, i) == 1) dot = i;
  return dot == std::string::npos ? std::string() : AsciiUpper(std::string_view(name).substr(dot));
}

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// "scheme:" of at least two letters (a drive letter is no scheme).
bool HasScheme(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.'))
    ++i;
  return i >= 2 && i < text.size() && text[i] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

bool Exists(const std::string& native) {
  struct stat st {};
  return !native.empty() && stat(native.c_str(), &st) == 0;
}

// A path that no program would take for an option.
std::string NotAnOption(std::string native) { return !native.empty() && native[0] == '-' ? "./" + native : native; }

// Started programs that nobody waits for are collected here once they end.
std::vector<pid_t>& Started() {
  static std::vector<pid_t> pids;
  return pids;
}

void ReapStarted() {
  auto& pids = Started();
  std::erase_if(pids, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// The descriptor a child runtime finds the container copy on.
constexpr int kContainerFd = 3;

// Starts a program with its arguments (UTF-8; argv[0] the program, looked up
// in PATH when it has no "/", unless `file` names what to run). The child
// shares stdin, stdout and stderr and nothing else (but `passFd`, which it
// gets as kContainerFd), with the signals as a new process has them. -1 on
// failure.
pid_t Spawn(const std::vector<std::string>& argv, const char* file = nullptr, int passFd = -1) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, kContainerFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, passFd >= 0 ? kContainerFd + 1 : 3);
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Our own output goes first: the child writes to the same stdout.
  std::fflush(nullptr);
  pid_t pid = -1;
  int rc = file ? posix_spawn(&pid, file, &actions, &attr, args.data(), environ)
                : posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Starts and forgets.
pid_t Launch(const std::vector<std::string>& argv, const char* file = nullptr, int passFd = -1) {
  ReapStarted();
  pid_t pid = Spawn(argv, file, passFd);
  if (pid > 0) Started().push_back(pid);
  return pid;
}

// Hands a document, folder or address to the desktop's opener. Without a
// display xdg-open would fall back to programs on the terminal, so then
// only KOBURANE_OPENER is used; without either nothing happens (as when the
// desktop cannot open the text, nothing is reported).
void Open(const std::string& text, bool address) {
  const char* opener = getenv("KOBURANE_OPENER");
  std::string program;
  if (opener && *opener) {
    program = opener;
  } else {
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (!((x && *x) || (wayland && *wayland))) return;
    program = "xdg-open";
  }
  std::string target = address ? Cp932ToUtf8(text) : NativePath(text);
  if (target.empty()) return;
  Launch({program, NotAnOption(target)});
}

// This runtime started again on a script: the same executable, a console
// run when this one is, and the copy's own container left alone when this
// program carries one.
std::vector<std::string> RuntimeCommand(TKobuBase& base, const std::string& scriptPath) {
  std::vector<std::string> argv{Cp932ToUtf8(base.ExecutablePath)};
  if (argv[0].empty()) argv[0] = "koburane";
  if (RefusalsToStderr) argv.push_back("--console");
  if (base.PackedScript && !base.RuntimeMode) argv.push_back("-run");
  std::string native = NativePath(scriptPath);
  argv.push_back(native.find('/') == std::string::npos || native[0] == '-' ? "./" + native : native);
  return argv;
}

constexpr const char* kSelf = "/proc/self/exe";

// A copy of the run's container for a child runtime, in the run's private
// temporary folder: TMPn.TMP with the smallest free n. Empty on failure.
std::string ContainerCopy(TKobuBase& base) {
  const std::string& folder = PrivateTempFolder();
  if (folder.empty() || !base.PackedReader) return std::string();
  for (int n = 1; n < 100000; ++n) {
    std::string path = folder + "/TMP" + std::to_string(n) + ".TMP";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::string();
    }
    close(fd);
    if (base.PackedReader->CopyContainer(path)) return path;
    unlink(path.c_str());
    return std::string();
  }
  return std::string();
}

// Where a program named without a folder is: the file of that name in the
// current folder, else whatever PATH finds.
std::string ProgramArgument(const std::string& programSj) {
  std::string native = NativePath(programSj);
  if (native.find('/') == std::string::npos && Exists(native)) return "./" + native;
  return NotAnOption(native);
}

bool IsRunnableFile(const std::string& native) {
  struct stat st {};
  return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(native.c_str(), X_OK) == 0;
}

// What the desktop does with a text it is asked to open: an address or a
// document goes to the opener, a program runs with the parameters.
void OpenOrRun(const std::string& target, const std::string& parameters) {
  if (HasScheme(target)) return Open(target, true);
  std::string native = NativePath(target);
  if (native.empty()) return;
  bool exists = Exists(native);
  if (exists && !IsRunnableFile(native)) return Open(target, false);
  if (!exists && native.find('/') != std::string::npos) return;
  std::vector<std::string> argv{ProgramArgument(target)};
  for (std::string& a : SplitArguments(parameters)) argv.push_back(Cp932ToUtf8(a));
  Launch(argv);
}

// A packed script is extracted into this run's private folder, which goes
// when this run ends: before 起動 returns, the child gets the time to read
// it (until it has closed the file once, or has ended; ten seconds at most).
class TReadWatch {
 public:
  explicit TReadWatch(const std::string& native) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ >= 0 && inotify_add_watch(fd_, native.c_str(), IN_CLOSE_NOWRITE) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~TReadWatch() {
    if (fd_ >= 0) close(fd_);
  }
  TReadWatch(const TReadWatch&) = delete;
  TReadWatch& operator=(const TReadWatch&) = delete;

  void Wait(TKobuBase& base, pid_t child) {
    if (fd_ < 0 || child <= 0) return;
    for (int i = 0; i < 1000; ++i) {
      alignas(inotify_event) char buf[4096];
      if (read(fd_, buf, sizeof buf) > 0) return;
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == child)
        return;
      if (base.UI) base.UI->ProcessMessages();
      usleep(10000);
    }
  }

 private:
  int fd_ = -1;
};

// 起動 (?を)
void CmdStart(TKobuBase& base) {
  std::string text = ArgText(base);
  bool packed = false;
  std::string extracted = ResolvePackedFile(base, text);
  if (!extracted.empty()) {
    text = extracted;
    packed = true;
  }
  TCommandParts parts = SplitCommandText(text);
  std::string program = WithoutQuotes(parts.program);
  if (UpperExtension(program) == ".KBR") {
    std::string script = ResolveReadPath(base, program);
    std::vector<std::string> argv = RuntimeCommand(base, script);
    // The child reaches this run's packed files through a copy of the
    // container, handed over as an open descriptor: the copy lives in this
    // run's private folder and goes with it, the descriptor stays.
    int containerFd = -1;
    if (packed && base.PackedReader) {
      std::string copy = ContainerCopy(base);
      if (!copy.empty()) containerFd = open(copy.c_str(), O_RDONLY);
      if (containerFd >= 0) {
        argv.push_back("-resource");
        argv.push_back("/proc/self/fd/" + std::to_string(kContainerFd));
      }
    }
    std::vector<std::string> params = SplitArguments(parts.parameters);
    // Nothing the script passes on is taken for an option of the runtime.
    if (!params.empty()) argv.push_back("--");
    for (std::string& a : params) argv.push_back(Cp932ToUtf8(a));
    std::unique_ptr<TReadWatch> watch;
    if (packed) watch = std::make_unique<TReadWatch>(NativePath(script));
    pid_t pid = Launch(argv, kSelf, containerFd);
    if (containerFd >= 0) close(containerFd);
    if (watch) watch->Wait(base, pid);
    return;
  }
  std::string whole = Trim(parts.program + " " + parts.parameters);
  std::string upper = AsciiUpper(whole);
  if (Exists(NativePath(whole)) || StartsWith(upper, "HTTP://") || StartsWith(upper, "HTTPS://") ||
      StartsWith(upper, "MAILTO:"))
    return OpenOrRun(whole, std::string());
  OpenOrRun(program, parts.parameters);
}

// エクスプローラーで開く (?を): addresses open in their program, anything else
// is shown as a folder.
void CmdExplore(TKobuBase& base) {
  std::string text = ArgText(base);
  bool address = StartsWith(text, "http://") || StartsWith(text, "https://") ||
                 text.find("mailto:") != std::string::npos;
  Open(text, address);
}

// 起動して終了まで待機 (?を): window messages go on while the program runs.
void CmdStartAndWait(TKobuBase& base) {
  std::string text = Trim(ArgText(base));
  std::string extracted = ResolvePackedFile(base, text);
  if (!extracted.empty()) text = extracted;
  std::vector<std::string> argv;
  const char* file = nullptr;
  std::string unquoted = text.size() >= 2 && text.front() == '"' && text.back() == '"'
                             ? text.substr(1, text.size() - 2)
                             : text;
  if (UpperExtension(unquoted) == ".KBR") {
    argv = RuntimeCommand(base, ResolveReadPath(base, unquoted));
    file = kSelf;
  } else {
    // The program is the first part: up to the closing quotation mark when
    // the text starts with one, else up to the first blank.
    size_t end = 0, restFrom = 0;
    if (!text.empty() && text[0] == '"') {
      end = 1;
      while (end < text.size() && !(text[end] == '"' && CharLenAt(text, end) == 1)) end += CharLenAt(text, end);
      restFrom = end < text.size() ? end + 1 : end;
    } else {
      while (end < text.size() && !(IsBlank(text[end]) && CharLenAt(text, end) == 1))
        end += CharLenAt(text, end);
      restFrom = end;
    }
    std::string app = WithoutQuotes(text.substr(0, end));
    if (app.empty()) return;
    if (NormalisedPath(app).find('/') == std::string::npos) {
      std::string found = ResolveReadPath(base, app);
      if (Exists(NativePath(found))) app = found;
    }
    argv.push_back(ProgramArgument(app));
    for (std::string& a : SplitArguments(std::string_view(text).substr(restFrom))) argv.push_back(Cp932ToUtf8(a));
  }
  ReapStarted();
  pid_t pid = Spawn(argv, file);
  if (pid <= 0) return;
  for (;;) {
    pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    if (base.UI) base.UI->ProcessMessages();
    usleep(20000);
  }
}

void Pump(TKobuBase& base) {
  if (base.UI) base.UI->ProcessMessages();
}

// アクティブ (?を)
void CmdActivate(TKobuBase& base) {
  std::string title = ArgText(base);
  FindWindowByTitle(title, [&base] { Pump(base); });
}

// キー送信 (?に,?を): nothing is typed unless the window came to the front.
void CmdSendKeys(TKobuBase& base) {
  std::string keys = ArgText(base);
  std::string title = ArgText(base);
  if (!FindWindowByTitle(title, [&base] { Pump(base); })) return;
  Pump(base);
  SendKeyStrokes(ReadKeyText(keys));
}

// ウインドウ列挙
void CmdListWindows(TKobuBase& base) {
  std::string out;
  for (const std::string& title : X11WindowTitles()) out += title + "\r\n";
  SetResult(base, std::move(out), "s");
}

// The key names of key texts and the X keys they stand for.
struct TKeyName {
  const char* name;
  const char* keysym;
};
const TKeyName kKeyNames[] = {
    {"CAPSLOCK", "Caps_Lock"}, {"NUMLOCK", "Num_Lock"},   {"SCROLLOCK", "Scroll_Lock"}, {"ESCAPE", "Escape"},
    {"ESC", "Escape"},         {"ENTER", "Return"},       {"HELP", "Help"},             {"PRTSC", "Print"},
    {"TAB", "Tab"},            {"BREAK", "Break"},        {"CLEAR", "Clear"},           {"BACKSPACE", "BackSpace"},
    {"BS", "BackSpace"},       {"BKSP", "BackSpace"},     {"DELETE", "Delete"},         {"DEL", "Delete"},
    {"INSERT", "Insert"},      {"LEFT", "Left"},          {"RIGHT", "Right"},           {"UP", "Up"},
    {"DOWN", "Down"},          {"PGUP", "Prior"},         {"PGDN", "Next"},             {"HOME", "Home"},
    {"END", "End"},            {"F1", "F1"},              {"F2", "F2"},                 {"F3", "F3"},
    {"F4", "F4"},              {"F5", "F5"},              {"F6", "F6"},                 {"F7", "F7"},
    {"F8", "F8"},              {"F9", "F9"},              {"F10", "F10"},               {"F11", "F11"},
    {"F12", "F12"},            {"F13", "F13"},            {"F14", "F14"},               {"F15", "F15"},
    {"F16", "F16"},            {"IME", "Zenkaku_Hankaku"},
};

std::string UnicodeKey(unsigned code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U%04X", code);
  return buf;
}

// The key that types one character (one or two bytes); empty for none.
std::string CharacterKey(std::string_view ch) {
  if (ch.size() == 1) {
    unsigned char c = static_cast<unsigned char>(ch[0]);
    if (c >= 0x20 && c <= 0x7E) return UnicodeKey(c);
    if (c >= 0xA1 && c <= 0xDF) return UnicodeKey(0xFF61 + (c - 0xA1));  // half-width katakana
    if (c == '\t') return "Tab";
    if (c == '\r' || c == '\n') return "Return";
    return std::string();
  }
  bool lossless = true;
  std::string u = Cp932ToUtf8(ch, &lossless);
  if (!lossless || u.size() != 3) return std::string();  // CP932 holds only three-byte characters
  unsigned code = ((static_cast<unsigned char>(u[0]) & 0x0F) << 12) | ((static_cast<unsigned char>(u[1]) & 0x3F) << 6) |
                  (static_cast<unsigned char>(u[2]) & 0x3F);
  return UnicodeKey(code);
}

// The key a braced name stands for: a name of the table (letter case
// ignored), else a name of one character is that character's key.
std::string NamedKey(std::string_view name) {
  std::string upper = AsciiUpper(name);
  for (const TKeyName& k : kKeyNames)
    if (upper == k.name) return k.keysym;
  if (!name.empty() && CharLenAt(name, 0) == name.size()) return CharacterKey(name);
  return std::string();
}

const TCommandRow kRows[] = {
    {"起動", "?を", "プログラムや文書?を起動する", 208, CmdStart},
    {"エクスプローラーで開く", "?を", "フォルダやアドレス?をエクスプローラーで開く", 209, CmdExplore},
    {"アクティブ", "?を", "タイトル?のウインドウを前面に出す", 210, CmdActivate},
    {"キー送信", "?に,?を", "タイトル?のウインドウにキー?を送る", 211, CmdSendKeys},
    {"起動して終了まで待機", "?を", "プログラム?を起動して終了するまで待つ", 212, CmdStartAndWait},
    {"ウインドウ列挙", "", "ウインドウのタイトルを列挙する", 183, CmdListWindows},
    {"ウィンドウ列挙", "", "ウインドウのタイトルを列挙する", 183, CmdListWindows},
};

}  // namespace

TCommandParts SplitCommandText(std::string_view text) {
  TCommandParts parts;
  bool quoted = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t len = CharLenAt(text, i);
    char c = text[i];
    if (len == 1 && c == '"') {
      parts.program += c;
      ++i;
      if (quoted) break;
      quoted = true;
      continue;
    }
    if (len == 1 && c == ' ' && !quoted) {
      ++i;
      break;
    }
    parts.program.append(text.substr(i, len));
    i += len;
  }
  parts.parameters = Trim(text.substr(i));
  return parts;
}

std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < text.size(); i += CharLenAt(text, i)) {
    size_t len = CharLenAt(text, i);
    char c = text[i];
    if (len == 1 && c == '"') {
      quoted = !quoted;
      inArg = true;
    } else if (len == 1 && IsBlank(c) && !quoted) {
      if (inArg) args.push_back(std::move(current));
      current.clear();
      inArg = false;
    } else {
      current.append(text.substr(i, len));
      inArg = true;
    }
  }
  if (inArg) args.push_back(std::move(current));
  return args;
}

std::vector<TKeyStroke> ReadKeyText(std::string_view t) {
  std::vector<TKeyStroke> out;
  // Modifiers that went down and wait for their item, for the level being
  // read and for each group around it.
  std::vector<std::string> held;
  std::vector<std::vector<std::string>> outer;
  auto itemDone = [&] {
    for (auto it = held.rbegin(); it != held.rend(); ++it) out.push_back({kaUp, *it, 1});
    held.clear();
  };
  auto item = [&](std::string key, int count) {
    if (!key.empty() && count > 0) out.push_back({kaTap, std::move(key), count});
    itemDone();
  };
  size_t i = 0;
  while (i < t.size()) {
    size_t len = CharLenAt(t, i);
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (len == 2) {
      item(CharacterKey(t.substr(i, 2)), 1);
      i += 2;
      continue;
    }
    if (IsLeadByte(c)) break;  // a lead byte at the very end
    ++i;
    switch (c) {
      case '+':
      case '^':
      case '%': {
        const char* key = c == '+' ? "Shift_L" : c == '^' ? "Control_L" : "Alt_L";
        out.push_back({kaDown, key, 1});
        held.push_back(key);
        break;
      }
      case '(':
        outer.push_back(std::move(held));
        held.clear();
        break;
      case ')':
        if (outer.empty()) {
          item(CharacterKey(")"), 1);
        } else {
          itemDone();  // modifiers left without an item inside the group
          held = std::move(outer.back());
          outer.pop_back();
          itemDone();  // the group was their item
        }
        break;
      case '~':
        item("Return", 1);
        break;
      case '\n':
        if (i >= 2 && t[i - 2] == '\r') break;  // CR LF is one Enter
        item("Return", 1);
        break;
      case '{': {
        // "{}}" names the closing brace itself.
        size_t nameFrom = i, scan = i;
        if (scan < t.size() && t[scan] == '}') ++scan;
        while (scan < t.size() && !(CharLenAt(t, scan) == 1 && (t[scan] == '}' || t[scan] == ' ')))
          scan += CharLenAt(t, scan);
        if (scan >= t.size()) {
          i = t.size();  // no closing brace: the text ends here
          break;
        }
        std::string_view name = t.substr(nameFrom, scan - nameFrom);
        int count = 1;
        if (t[scan] == ' ') {
          size_t countFrom = ++scan;
          while (scan < t.size() && !(CharLenAt(t, scan) == 1 && t[scan] == '}')) scan += CharLenAt(t, scan);
          if (scan >= t.size()) {
            i = t.size();
            break;
          }
          long long n = IntegerText(t.substr(countFrom, scan - countFrom), 0);
          count = n < 0 ? 0 : n > kMaxKeyRepeat ? kMaxKeyRepeat : static_cast<int>(n);
        }
        i = scan + 1;
        item(NamedKey(name), count);
        break;
      }
      default:
        item(CharacterKey(t.substr(i - 1, 1)), 1);
        break;
    }
  }
  // The end of the text lets go of whatever is still held, innermost first.
  itemDone();
  while (!outer.empty()) {
    held = std::move(outer.back());
    outer.pop_back();
    itemDone();
  }
  return out;
}

std::span<const TCommandRow> ProcessCommandRows() { return kRows; }

}  // namespace kobu
