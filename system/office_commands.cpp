// Office automation: the spreadsheet ("エクセル") and word-processor ("ワード")
// commands drive LibreOffice Calc and Writer. A small bridge program of ours
// (office_bridge.py, beside the runtime) runs with Debian's python3 and its
// UNO module; it speaks one JSON line per call over a socket pair and owns
// the office process. One bridge serves the whole run; when the run ends
// the link is closed and the bridge ends its office.
#include "system/office_commands.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "commands/args.h"
#include "commands/coordinates.h"
#include "core/commandrow.h"
#include "core/errors.h"
#include "core/kbhash.h"
#include "core/kobubase.h"
#include "host/security.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "system/file_commands.h"
#include "system/ini_commands.h"

#ifndef KOBU_OFFICE_BRIDGE_DIRS
#define KOBU_OFFICE_BRIDGE_DIRS ""
#endif

namespace kobu {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kBridgeFile = "office_bridge.py";
// How long one call may take, office start included.
constexpr int kCallLimitMs = 60000;

// Test hooks, read from the environment so the tests can stand in an office
// that stops answering without a real one:
//   KOBURANE_OFFICE_BRIDGE         the bridge program to run instead of ours
//   KOBURANE_OFFICE_CALL_LIMIT_MS  a shorter limit for one call (milliseconds)
std::string BridgeOverride() {
  const char* path = std::getenv("KOBURANE_OFFICE_BRIDGE");
  return path ? std::string(path) : std::string();
}

int CallLimitMs() {
  const char* text = std::getenv("KOBURANE_OFFICE_CALL_LIMIT_MS");
  if (!text || !*text) return kCallLimitMs;
  char* end = nullptr;
  long ms = std::strtol(text, &end, 10);
  return *end == 0 && ms > 0 && ms < kCallLimitMs ? static_cast<int>(ms) : kCallLimitMs;
}
// How long the bridge is given to end its office when the run ends.
constexpr int kCloseLimitMs = 20000;

enum TApp { apCalc, apWriter };

// ---- JSON, just what the link needs ---------------------------------------

// A JSON string literal of UTF-8 text.
std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool ReadHex4(const std::string& s, size_t& i, uint32_t& v) {
  if (i + 4 > s.size()) return false;
  v = 0;
  for (int k = 0; k < 4; ++k) {
    char c = s[i++];
    v <<= 4;
    if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
    else return false;
  }
  return true;
}

// At the opening quote: the string's UTF-8 text; false when malformed.
bool ReadJsonString(const std::string& s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '"') return false;
  ++i;
  while (i < s.size()) {
    char c = s[i++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= s.size()) return false;
    char e = s[i++];
    switch (e) {
      case '"': case '\\': case '/': out += e; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        uint32_t v;
        if (!ReadHex4(s, i, v)) return false;
        if (v >= 0xD800 && v < 0xDC00 && i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u') {
          size_t j = i + 2;
          uint32_t low;
          if (ReadHex4(s, j, low) && low >= 0xDC00 && low < 0xE000) {
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
            i = j;
          }
        }
        AppendUtf8(out, v);
        break;
      }
      default: return false;
    }
  }
  return false;
}

void SkipBlanks(const std::string& s, size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
}

// The bridge's answer {"ok": bool, "value" | "error": text}.
bool ParseAnswer(const std::string& line, bool& ok, std::string& text) {
  size_t i = 0;
  SkipBlanks(line, i);
  if (i >= line.size() || line[i++] != '{') return false;
  bool sawOk = false;
  for (;;) {
    SkipBlanks(line, i);
    if (i < line.size() && line[i] == '}') break;
    std::string key;
    if (!ReadJsonString(line, i, key)) return false;
    SkipBlanks(line, i);
    if (i >= line.size() || line[i++] != ':') return false;
    SkipBlanks(line, i);
    if (line.compare(i, 4, "true") == 0 || line.compare(i, 5, "false") == 0) {
      bool v = line[i] == 't';
      i += v ? 4 : 5;
      if (key == "ok") ok = v, sawOk = true;
    } else {
      std::string value;
      if (!ReadJsonString(line, i, value)) return false;
      if (key == "value" || key == "error") text = value;
    }
    SkipBlanks(line, i);
    if (i < line.size() && line[i] == ',') {
      ++i;
      continue;
    }
    if (i < line.size() && line[i] == '}') break;
    return false;
  }
  return sawOk;
}

// ---- the bridge process ----------------------------------------------------

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsFile(const std::string& native) {
  struct stat st {};
  return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The bridge program: in the runtime's own folder, then where an installed
// runtime keeps it (folders relative to the runtime's, or absolute).
std::string FindBridge(TKobuBase& base) {
  std::string exe = base.ExecutablePath.empty() ? std::string() : NativePath(base.ExecutablePath);
  if (exe.empty()) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) exe.assign(buf, static_cast<size_t>(n));
  }
  std::string folder = FolderOf(exe);
  std::vector<std::string> candidates;
  if (!folder.empty()) candidates.push_back(folder + kBridgeFile);
  std::string dirs = KOBU_OFFICE_BRIDGE_DIRS;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) candidates.push_back((dir[0] == '/' ? dir : folder + dir) + "/" + kBridgeFile);
    start = end + 1;
  }
  for (const auto& c : candidates)
    if (IsFile(c)) return c;
  return std::string();
}

class TOfficeLink : public TRunResource {
 public:
  ~TOfficeLink() override { Close(); }

  // Sends one request and waits for its answer. On success `text` is the
  // answer's value (UTF-8) and true is returned; otherwise `text` says what
  // failed (UTF-8).
  bool Call(TKobuBase& base, const std::string& request, std::string& text) {
    if (busy_) {
      text = "LibreOfficeは別の命令を実行中です。";
      return false;
    }
    if (fd_ < 0 && !Start(base, text)) return false;
    busy_ = true;
    bool ok = Exchange(base, request, text);
    busy_ = false;
    return ok;
  }

 private:
  bool Start(TKobuBase& base, std::string& error) {
    if (access(kPython, X_OK) != 0) {
      error = std::string(kPython) + " がインストールされていません（python3-uno と共に必要です）。";
      return false;
    }
    std::string bridge = BridgeOverride();
    if (bridge.empty()) bridge = FindBridge(base);
    if (bridge.empty()) {
      error = std::string("LibreOffice連携プログラム ") + kBridgeFile + " がランタイムと同じフォルダにありません。";
      return false;
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      error = "LibreOffice連携プログラムを起動できません。";
      return false;
    }
    // Everything the child needs is ready before fork: after it only
    // async-signal-safe calls are made.
    std::string python = kPython;
    std::string isolated = "-I";
    char* argv[] = {python.data(), isolated.data(), bridge.data(), nullptr};
    pid_t pid = fork();
    if (pid < 0) {
      close(sv[0]);
      close(sv[1]);
      error = "LibreOffice連携プログラムを起動できません。";
      return false;
    }
    if (pid == 0) {
      // Its own process group: the bridge and its office are ended together.
      setpgid(0, 0);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGPIPE, SIG_DFL);
      dup2(sv[1], 0);
      dup2(sv[1], 1);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      close_range(3, ~0U, 0);
      execv(argv[0], argv);
      _exit(127);
    }
    setpgid(pid, pid);
    close(sv[1]);
    fd_ = sv[0];
    pid_ = pid;
    pending_.clear();
    return true;
  }

  bool Exchange(TKobuBase& base, const std::string& request, std::string& text) {
    std::string line = request + "\n";
    size_t sent = 0;
    while (sent < line.size()) {
      ssize_t n = send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Kill();
        text = "LibreOffice連携プログラムとの接続が切れました。";
        return false;
      }
      sent += static_cast<size_t>(n);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CallLimitMs());
    for (;;) {
      size_t nl = pending_.find('\n');
      if (nl != std::string::npos) {
        std::string answer = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        bool ok = false;
        if (!ParseAnswer(answer, ok, text)) {
          Kill();
          text = "LibreOffice連携プログラムの応答が不正です。";
          return false;
        }
        return ok;
      }
      if (base.StopRequested) {
        Kill();
        text = "LibreOfficeの処理を中断しました。";
        return false;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // An office that stops answering is ended with its bridge.
        Kill();
        text = "LibreOfficeが60秒以内に応答しないため、終了させました。";
        return false;
      }
      pollfd p{fd_, POLLIN, 0};
      int r = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
      if (r < 0 && errno != EINTR) {
        Kill();
        text = "LibreOffice連携プログラムとの接続が切れました。";
        return false;
      }
      if (r <= 0) continue;
      char buf[65536];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        int status = Kill();
        text = WIFEXITED(status) && WEXITSTATUS(status) == 127
                   ? std::string(kPython) + " を実行できません。"
                   : std::string("LibreOffice連携プログラムが異常終了しました。");
        return false;
      }
      pending_.append(buf, static_cast<size_t>(n));
    }
  }

  // Ends the bridge and its office at once; the bridge's exit status.
  int Kill() {
    int status = 0;
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    pid_ = -1;
    pending_.clear();
    return status;
  }

  // The end of the run: the bridge sees its input close and ends its office;
  // whatever is still there after the grace period is killed.
  void Close() {
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
    if (pid_ <= 0) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseLimitMs);
    for (;;) {
      int status;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string pending_;
  bool busy_ = false;
};

TOfficeLink& Link(TKobuBase& base) {
  auto& slot = base.Services["office"];
  if (!slot) slot = std::make_unique<TOfficeLink>();
  return static_cast<TOfficeLink&>(*slot);
}

// ---- the commands ----------------------------------------------------------

[[noreturn]] void OfficeFailed(TKobuBase& base, TApp app, const std::string& messageSj) {
  if (app == apCalc) ScriptError(base, "Excelのエラー。%s", {messageSj});
  ScriptError(base, "Wordのエラー。%s", {messageSj});
}

// Script text (CP932) as a JSON string.
std::string Arg(const std::string& sjis) { return JsonString(Cp932ToUtf8(sjis)); }
std::string Arg(int32_t n) { return std::to_string(n); }

// Runs one operation of the bridge; its answer in CP932.
std::string Office(TKobuBase& base, TApp app, const char* op, const std::vector<std::string>& args = {}) {
  std::string request = std::string("{\"app\":\"") + (app == apCalc ? "calc" : "writer") + "\",\"op\":\"" + op +
                        "\",\"args\":[";
  for (size_t i = 0; i < args.size(); ++i) request += (i ? "," : "") + args[i];
  request += "]}";
  std::string text;
  bool ok = Link(base).Call(base, request, text);
  bool lossless = true;
  std::string sjis = Utf8ToCp932(text, &lossless);
  if (!ok) OfficeFailed(base, app, sjis);
  if (!lossless) Warn(base, sj("LibreOfficeから得た文字列に、Shift-JISにない文字があり、\"?\"に置き換えました。"));
  return sjis;
}

// A file to open: the read search, then the current folder.
std::string OpenPath(TKobuBase& base, TApp app, const std::string& name) {
  if (name.empty()) OfficeFailed(base, app, sj("ファイル名がありません。"));
  std::string path = InCurrentFolder(ResolveReadPath(base, name));
  if (!IsFile(NativePath(path))) OfficeFailed(base, app, FillArgs(sj("ファイル\"%s\"が見つかりません。"), {name}));
  return NativePath(path);
}

// A file to save: the current folder; empty when the user refused.
std::string SavePath(TKobuBase& base, TApp app, const std::string& name) {
  if (name.empty()) OfficeFailed(base, app, sj("ファイル名がありません。"));
  std::string path = InCurrentFolder(name);
  if (!CheckFileAccess(base, path, "\"" + path + "\"" + sj("へ保存します。"))) return std::string();
  return NativePath(path);
}

// A cell's point (x,y), both from 0.
void CellPoint(TKobuBase& base, const std::string& point, const char* command, int32_t& x, int32_t& y) {
  if (!ParseCoordinates(base, point, x, y)) OfficeFailed(base, apCalc, sj("座標の指定エラー"));
  if (x < 0 || y < 0) ScriptError(base, "\"%s\"命令の引数に誤りがあります。", {RunningCommandName(base, command)});
}

void CmdExcelStart(TKobuBase& base) { Office(base, apCalc, "start"); }

void CmdExcelOpen(TKobuBase& base) {
  std::string name = ArgText(base);
  Office(base, apCalc, "open", {Arg(OpenPath(base, apCalc, name))});
}

void CmdExcelSave(TKobuBase& base) {
  std::string path = SavePath(base, apCalc, ArgText(base));
  if (!path.empty()) Office(base, apCalc, "save", {Arg(path)});
}

void CmdExcelSaveCsv(TKobuBase& base) {
  std::string path = SavePath(base, apCalc, ArgText(base));
  if (!path.empty()) Office(base, apCalc, "save_csv", {Arg(path)});
}

void CmdExcelQuit(TKobuBase& base) { Office(base, apCalc, "quit"); }

// エクセル設定 (?を,?に): the point, the value.
void CmdExcelSet(TKobuBase& base) {
  std::string value = ArgText(base);
  std::string point = ArgText(base);
  int32_t x, y;
  CellPoint(base, point, "エクセル設定", x, y);
  Office(base, apCalc, "set", {Arg(x), Arg(y), Arg(value)});
}

// エクセル得る (?を,?に): the point, the variable (made when missing; its
// type mark stays).
void CmdExcelGet(TKobuBase& base) {
  THashNode* var = ArgWord(base, true);
  std::string point = ArgText(base);
  if (var->Reserved) ScriptError(base, "\"%s\"は、読取専用です。", {var->Name});
  int32_t x, y;
  CellPoint(base, point, "エクセル得る", x, y);
  var->Value = Office(base, apCalc, "get", {Arg(x), Arg(y)});
}

void CmdExcelMacro(TKobuBase& base) {
  std::string name = ArgText(base);
  Office(base, apCalc, "macro", {Arg(name)});
}

void CmdExcelPrint(TKobuBase& base) { Office(base, apCalc, "print"); }

void CmdWordStart(TKobuBase& base) { Office(base, apWriter, "start"); }

void CmdWordOpen(TKobuBase& base) {
  std::string name = ArgText(base);
  Office(base, apWriter, "open", {Arg(OpenPath(base, apWriter, name))});
}

void CmdWordSave(TKobuBase& base) {
  std::string path = SavePath(base, apWriter, ArgText(base));
  if (!path.empty()) Office(base, apWriter, "save", {Arg(path)});
}

void CmdWordQuit(TKobuBase& base) { Office(base, apWriter, "quit"); }

// ワードブックマーク設定 (?を,?に): the bookmark's name, the text.
void CmdWordBookmark(TKobuBase& base) {
  std::string value = ArgText(base);
  std::string name = ArgText(base);
  Office(base, apWriter, "bookmark", {Arg(name), Arg(value)});
}

void CmdWordInsert(TKobuBase& base) {
  std::string value = ArgText(base);
  Office(base, apWriter, "insert", {Arg(value)});
}

void CmdWordText(TKobuBase& base) { SetResult(base, Office(base, apWriter, "text"), "s"); }

void CmdWordMacro(TKobuBase& base) {
  std::string name = ArgText(base);
  Office(base, apWriter, "macro", {Arg(name)});
}

void CmdWordPrint(TKobuBase& base) { Office(base, apWriter, "print"); }

const TCommandRow kRows[] = {
    {"エクセル起動", "", "エクセルを起動する", 109, CmdExcelStart},
    {"エクセル開く", "?を", "エクセルでファイルを開く", 110, CmdExcelOpen},
    {"エクセル保存", "?へ", "エクセルのブックをファイルへ保存する", 111, CmdExcelSave},
    {"エクセルCSV形式保存", "?へ", "エクセルのブックをCSV形式でファイルへ保存する", 454, CmdExcelSaveCsv},
    {"エクセル終了", "", "エクセルを終了する", 112, CmdExcelQuit},
    {"エクセル設定", "?を,?に", "エクセルのセルに値を設定する", 113, CmdExcelSet},
    {"エクセル得る", "?を,?に", "エクセルのセルの値を変数に得る", 114, CmdExcelGet},
    {"エクセルマクロ実行", "?を", "エクセルのマクロを実行する", 115, CmdExcelMacro},
    {"エクセル印刷", "", "エクセルのシートを印刷する", 133, CmdExcelPrint},
    {"ワード起動", "", "ワードを起動する", 124, CmdWordStart},
    {"ワード開く", "?を", "ワードでファイルを開く", 125, CmdWordOpen},
    {"ワード保存", "?へ", "ワードの文書をファイルへ保存する", 126, CmdWordSave},
    {"ワード終了", "", "ワードを終了する", 127, CmdWordQuit},
    {"ワードブックマーク設定", "?を,?に", "ワードのブックマークに文字列を設定する", 128, CmdWordBookmark},
    {"ワード文字挿入", "?を", "ワードの文書の末尾に文字列を挿入する", 129, CmdWordInsert},
    {"ワード本文を得る", "", "ワードの文書の本文を得る", 130, CmdWordText},
    {"ワードマクロ実行", "?を", "ワードのマクロを実行する", 131, CmdWordMacro},
    {"ワード印刷", "", "ワードの文書を印刷する", 134, CmdWordPrint},
};

}  // namespace

std::span<const TCommandRow> OfficeCommandRows() { return kRows; }

}  // namespace kobu
