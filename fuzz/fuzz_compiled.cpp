// Runs a script twice, once with the interpreter's shortcuts (ready forms of
// statements, appends in place, table forms kept beside values, compiled
// expressions) and once reading every statement anew, each in a fresh base
// and a fresh sandbox, and stops the fuzzer when the two outcomes differ:
// the variables and dictionaries of the word table with their values and
// marks, the error log, what the user was shown or asked, and the files the
// run left behind.
#include <algorithm>
#include <cstdio>
#include <set>

#include "commands/number_commands.h"
#include "core/errors.h"
#include "core/preprocess.h"
#include "core/runcontrol.h"
#include "core/statement_cache.h"
#include "fuzz/fuzz_support.h"
#include "platform/temp_folder.h"

KOBUFUZZ_ALLOCATOR

namespace {

namespace fs = std::filesystem;

// Words whose presence makes an outcome depend on more than the script:
// the clock (今 and 今日, システム時間; ファイル日時 gives the time a file was
// written), a generator seeded from the clock (乱数初期化 with -1; plain
// 乱数, RND and shuffles are made repeatable by seeding before each run),
// shared memory, which outlives a run, and archives, which keep the time
// their files were written (圧縮, 自己解凍書庫作成). A byte match is enough:
// matching too much only skips an input.
const std::vector<std::string>& Unrepeatable() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    for (const char* u : {"今", "システム時間", "ファイル日時", "乱数初期化", "共有保存", "共有読込", "圧縮", "自己解凍書庫作成"})
      w.push_back(kobu::sj(u));
    return w;
  }();
  return words;
}

bool Repeatable(const std::string& text) {
  for (const auto& w : Unrepeatable())
    if (text.find(w) != std::string::npos) return false;
  return true;
}

// Bytes outside printable ASCII as \xHH, so CP932 text survives any terminal.
std::string Escaped(std::string_view s) {
  std::string out;
  char buf[8];
  for (unsigned char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// The user interface of the fuzz targets, noting everything it is asked to
// show or ask (the answers stay those of TFuzzUI, the same for both runs).
class TRecordingUI : public kobufuzz::TFuzzUI {
 public:
  std::string Log;
  void ShowMessage(const std::string& t) override { Note("message", t); }
  void QuickPrint(const std::string& t) override { Note("quick", t); }
  void MessageBox(const std::string& t, const std::string& c) override { Note("box", c + "|" + t); }
  kobu::TErrorChoice ShowErrorDialog(const std::string& log, bool debug) override {
    Note("error dialog", log);
    return TFuzzUI::ShowErrorDialog(log, debug);
  }
  void CloseMainWindow() override { Note("close", ""); }
  void ShowLine(const std::string& t) override { Note("line", t); }
  kobu::TDialogAnswer AskText(const std::string& prompt, const std::string& initial, int ime) override {
    Note("ask", prompt + "|" + initial);
    return TFuzzUI::AskText(prompt, initial, ime);
  }
  kobu::TYesNo AskYesNo(const std::string& q, bool withCancel) override {
    Note("yes/no", q);
    return TFuzzUI::AskYesNo(q, withCancel);
  }
  kobu::TDialogAnswer ChooseFromList(const std::string& prompt, const std::vector<std::string>& items,
                                     const std::string& initial, bool editable, int ime) override {
    Note("list", prompt + "|" + Joined(items) + "|" + initial);
    return TFuzzUI::ChooseFromList(prompt, items, initial, editable, ime);
  }
  kobu::TDialogAnswer ChooseButton(const std::string& prompt, const std::vector<std::string>& choices) override {
    Note("buttons", prompt + "|" + Joined(choices));
    return TFuzzUI::ChooseButton(prompt, choices);
  }
  kobu::TDialogAnswer EditMemo(const std::string& text, int ime) override {
    Note("memo", text);
    return TFuzzUI::EditMemo(text, ime);
  }
  void SetClipboardText(const std::string& text) override {
    Note("clipboard", text);
    TFuzzUI::SetClipboardText(text);
  }

 private:
  static constexpr size_t kMaxLog = 64 * 1024;
  void Note(const char* what, const std::string& text) {
    if (Log.size() > kMaxLog) return;
    Log += what;
    Log += ": ";
    Log += Escaped(text);
    Log += '\n';
  }
  static std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += i + ";";
    return out;
  }
};

struct TOutcome {
  std::string words;
  std::string errors;
  std::string ui;
  std::string files;
  bool skip = false;  // stopped by time or budget, or out of memory
  std::string why;
};

// Variables and dictionaries with their values and marks, in the table's
// own order (scripts can list the names, so the order counts too);
// dictionaries with their entries, nested ones once.
void DescribeWords(const kobu::THash& table, const std::string& prefix, std::set<const kobu::THash*>& seen,
                   std::string& out) {
  if (!seen.insert(&table).second) return;
  for (const kobu::THashNode* n : table.Enumerate()) {
    if (n->Kind != kobu::wkVariable && n->Kind != kobu::wkDictionary) continue;
    out += prefix + Escaped(n->Name) + (n->Kind == kobu::wkDictionary ? " {dict}" : "") + " = " +
           Escaped(n->Value.Text()) + " :" + Escaped(n->TypeMark) + "\n";
    if (n->Kind == kobu::wkDictionary && n->Dict) DescribeWords(*n->Dict, prefix + "  ", seen, out);
  }
}

// Removes a tree the script may have made unreadable or unwritable.
void Scrub(const fs::path& p) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  if (ec) return;
  if (fs::is_directory(st)) {
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
    std::vector<fs::path> children;
    for (const auto& e : fs::directory_iterator(p, ec)) children.push_back(e.path());
    for (const auto& c : children) Scrub(c);
  }
  fs::remove(p, ec);
}

// A sandbox as the first run of the process finds it: the work folder and
// home made anew (new folders, so not even the order of their entries
// remembers an earlier run), the private temporary folder empty, nothing else.
void FreshSandbox() {
  const std::string& top = kobufuzz::Sandbox();
  const fs::path temp = kobu::PrivateTempFolder();
  std::error_code ec;
  if (chdir(top.c_str()) != 0) std::abort();
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(top, ec)) entries.push_back(e.path());
  for (const auto& e : entries) {
    if (!temp.empty() && e == temp) {
      fs::permissions(e, fs::perms::owner_all, fs::perm_options::add, ec);
      std::vector<fs::path> inside;
      for (const auto& t : fs::directory_iterator(e, ec)) inside.push_back(t.path());
      for (const auto& t : inside) Scrub(t);
    } else {
      Scrub(e);
    }
  }
  fs::permissions(top, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::create_directories(top + "/home", ec);
  fs::create_directories(kobufuzz::WorkFolder(), ec);
  if (!temp.empty()) fs::create_directories(temp, ec);
  if (chdir(kobufuzz::StartFolder().c_str()) != 0) std::abort();
}

// What the run left in the sandbox: names, kinds and contents, in name
// order. The trash notes carry the time of the deletion: their names only.
std::string DescribeFiles() {
  const fs::path top = kobufuzz::Sandbox();
  std::vector<std::string> lines;
  std::error_code ec;
  fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec), end;
  for (size_t count = 0; !ec && it != end && count < 2000; it.increment(ec), ++count) {
    const fs::path& p = it->path();
    std::string rel = p.lexically_relative(top).string();
    std::error_code sec;
    auto st = fs::symlink_status(p, sec);
    std::string line = Escaped(rel);
    if (fs::is_symlink(st)) {
      line += " -> " + Escaped(fs::read_symlink(p, sec).string());
    } else if (fs::is_directory(st)) {
      line += "/";
    } else if (fs::is_regular_file(st)) {
      auto size = fs::file_size(p, sec);
      line += " (" + std::to_string(size) + ")";
      if (p.extension() != ".trashinfo") {
        if (FILE* f = std::fopen(p.c_str(), "rb")) {
          std::string data(std::min<uintmax_t>(size, 4096), '\0');
          data.resize(std::fread(data.data(), 1, data.size(), f));
          std::fclose(f);
          line += " " + Escaped(data);
        }
      }
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The network library's reasons tell how long a connection took ("Failed
// to connect to 127.0.0.1 port 110 after 0 ms"): the two runs may differ in
// that alone. The figure is masked wherever such a reason may be kept.
std::string WithoutElapsedTimes(const std::string& s) {
  static const std::string before = " after ", after = " ms";
  std::string out;
  size_t from = 0;
  for (size_t at; (at = s.find(before, from)) != std::string::npos;) {
    size_t digits = at + before.size(), end = digits;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    out.append(s, from, digits - from);
    from = digits;
    if (end > digits && s.compare(end, after.size(), after) == 0) {
      out += "N";
      from = end;
    }
  }
  out.append(s, from, std::string::npos);
  return out;
}

TOutcome RunOnce(const std::string& text, bool shortcuts) {
  FreshSandbox();
  kobu::SeedRandom(12345);
  TOutcome out;
  {
    TRecordingUI ui;
    kobu::TKobuBase base;
    base.StatementCache->SetEnabled(shortcuts);
    kobufuzz::Prepare(base, ui);
    bool ready = false;
    try {
      const char* start = base.AddProgramText(kobu::Preprocess(base, text));
      kobu::RegisterLabels(base, start, base.ScriptFileName);
      base.CurrentPosition = start;
      ready = true;
    } catch (const kobu::EKobu&) {
    } catch (const std::bad_alloc&) {
      out.skip = true;
      out.why = "out of memory";
    }
    if (ready) {
      // Less time than the script target gives: a run stopped on the way
      // is of no use here, and the input runs twice.
      auto& dog = kobufuzz::TWatchdog::Instance();
      dog.Arm(base, std::chrono::milliseconds(600));
      try {
        kobu::RunLoop(base);
        if (!dog.Fired() && !kobufuzz::TCommandBudget::Exhausted()) {
          base.StopRequested = false;
          kobu::TerminationStep(base);
        }
      } catch (const std::bad_alloc&) {
        out.skip = true;
        out.why = "out of memory";
      } catch (const std::exception& e) {
        out.errors += std::string("exception: ") + e.what() + "\n";
      }
      dog.Disarm();
      if (dog.Fired()) {
        out.skip = true;
        out.why = "out of time";
      }
      if (kobufuzz::TCommandBudget::Exhausted()) {
        out.skip = true;
        out.why = "out of commands";
      }
    }
    std::set<const kobu::THash*> seen;
    try {
      DescribeWords(base.Words, "", seen, out.words);
    } catch (const std::bad_alloc&) {
      out.skip = true;
      out.why = "out of memory";
    }
    out.errors += Escaped(base.ErrorLog);
    out.ui = std::move(ui.Log);
  }
  out.files = DescribeFiles();
  kobufuzz::CleanSandbox();
  out.words = WithoutElapsedTimes(out.words);
  out.errors = WithoutElapsedTimes(out.errors);
  out.ui = WithoutElapsedTimes(out.ui);
  return out;
}

void Report(const char* what, const std::string& on, const std::string& off) {
  if (on == off) return;
  std::fprintf(stderr, "==== %s differ\n---- with the shortcuts:\n%s\n---- reading anew:\n%s\n", what, on.c_str(),
               off.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kobufuzz::Sandbox();
  kobu::PrivateTempFolder();  // made once, in the sandbox, before any run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!Repeatable(text)) return 0;
  TOutcome on = RunOnce(text, true);
  if (on.skip) return 0;
  TOutcome off = RunOnce(text, false);
  if (off.skip) return 0;
  if (on.words == off.words && on.errors == off.errors && on.ui == off.ui && on.files == off.files) return 0;
  std::fprintf(stderr, "==== the script:\n%s\n", Escaped(text).c_str());
  Report("words", on.words, off.words);
  Report("error logs", on.errors, off.errors);
  Report("user interfaces", on.ui, off.ui);
  Report("files", on.files, off.files);
  std::fflush(stderr);
  std::abort();
}
