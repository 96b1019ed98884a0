/*
 * Provides the script commands for debugging, and builds the debug dialog's view of the running
 * program. kRows maps each command word to its handler, and DebugCommandRows exposes that table.
 * The handlers switch line-stop mode, show a value, collect log values, or open the dialog. Logged
 * values live in a TLogBook kept in base.Services under "debug.log", so they persist between
 * calls. Every path to the dialog goes through ShowDebugDialog, and DebugAndStopIfAsked ends the
 * run when the user chooses to stop.
 */
#include "core/debug_commands.h"

#include <memory>
#include <string>
#include <vector>

#include "commands/args.h"
#include "core/commandrow.h"
#include "core/errors.h"
#include "core/kbhash.h"
#include "core/kobubase.h"
#include "core/runcontrol.h"
#include "core/sjis.h"
#include "core/terms.h"
#include "core/ui.h"
#include "platform/cp932.h"

namespace kobu {

namespace {

const char* ConstructLabel(int type) {
  switch (type) {
    case rcThen: return "もし、ならば";
    case rcElse: return "もし、違えば";
    case rcFor: return "繰り返す";
    case rcTimes: return "回";
    case rcCall: return "呼ぶ";
    case rcEvent: return "イベント";
    case rcEach: return "反復";
    case 7: return "不明";
    case rcCase: return "条件分岐";
    default: return "その他";
  }
}

TDebugView CollectView(TKobuBase& base) {
  TDebugView v;
  v.Line = base.CurrentLine - 1;
  v.ProgramText = "0:" + base.ScriptText;
  for (int i = 0; i < base.RunControl.Count(); ++i) {
    const TRunControl* r = base.RunControl.Item(i);
    if (!r) continue;
    // Constructs are numbered i + 1 in stack order; a null item is skipped but keeps its number,
    // so the list can have gaps.
    v.Constructs.push_back(std::to_string(i + 1) + ":" + sj(ConstructLabel(r->ControlType)));
  }
  for (THashNode* n : base.Words.Enumerate()) {
    if (n->Kind != wkVariable && n->Kind != wkObject && n->Kind != wkDictionary) continue;
    TDebugVariable row;
    row.Name = n->Name;
    // A dictionary word shows its name/value list; one without a Dict falls back to its plain
    // Value.
    row.Value = (n->Kind == wkDictionary && n->Dict) ? n->Dict->NameValueList() : std::string(n->Value);
    row.TypeMark = n->TypeMark;
    row.Level = n->Number;
    row.IsObject = n->Kind == wkObject;
    v.Variables.push_back(std::move(row));
  }
  return v;
}

void StopRun(TKobuBase& base) {
  base.StopRequested = true;
  // StopRequested and an empty cursor are set together to end the run; the window is closed only
  // when a UI exists.
  base.CurrentPosition = nullptr;
  if (base.UI) base.UI->CloseMainWindow();
}

void CmdDebug(TKobuBase& base) { DebugAndStopIfAsked(base); }

void CmdLineStop(TKobuBase& base) { base.LineStopMode = true; }

// _P / SHOW: a word opens the debugger; anything else shows its value.
void CmdShow(TKobuBase& base) {
  std::string raw = ArgName(base);
  // The slot has no particle of its own: "AをSHOW" brings its "を" along.
  if (!base.Words.Find(raw, false)) {
    const char* end = raw.data() + raw.size();
    for (size_t k = raw.empty() ? 0 : CharLenAt(raw, 0); k < raw.size(); k += CharLenAt(raw, k)) {
      size_t len = base.Particles.MatchAt(raw.data() + k, end);
      if (len && k + len == raw.size()) {
        raw.resize(k);
        break;
      }
    }
  }
  std::string name = raw;
  // The backquotes are removed only for the message; raw keeps them for lookup and evaluation.
  if (name.size() >= 2 && name.front() == '`' && name.back() == '`') name = name.substr(1, name.size() - 2);
  if (!raw.empty() && base.Words.Find(raw, false)) {
    DebugAndStopIfAsked(base);
    return;
  }
  std::string value = EvaluateArgument(base, raw);
  if (base.UI) base.UI->ShowMessage(sj("「") + name + sj("」の内容は、") + value);
}

// ログる: each name collects its values until the count is reached, then
// they are shown together. Entries are kept as records, so no character of a
// name or a value can spoil them.
struct TLogEntry {
  std::string Name;
  int32_t Counter = 0;
  int32_t Limit = 1;
  std::vector<std::string> Values;
};

struct TLogBook : TRunResource {
  std::vector<TLogEntry> Entries;
};

TLogBook& LogBook(TKobuBase& base) {
  auto& slot = base.Services["debug.log"];
  // The book is created on first use and then shared by every later call through the same service
  // slot.
  if (!slot) slot = std::make_unique<TLogBook>();
  return static_cast<TLogBook&>(*slot);
}

void CmdLog(TKobuBase& base) {
  int32_t limit = ArgInteger(base);
  std::string name = ArgName(base);
  // A count of 0 or below becomes 1, so every call shows its value at once.
  if (limit < 1) limit = 1;
  TLogBook& book = LogBook(base);
  TLogEntry* entry = nullptr;
  for (auto& e : book.Entries)
    if (e.Name == name) entry = &e;
  if (!entry) {
    book.Entries.push_back({name, 0, limit, {}});
    entry = &book.Entries.back();
  }
  // The latest count replaces the old one. With 3 on every call, the third call shows
  // "(1)=..(2)=..(3)=.." and starts over.
  entry->Limit = limit;
  entry->Counter++;
  entry->Values.push_back(EvaluateArgument(base, name));
  if (entry->Counter < entry->Limit) return;
  std::string text;
  for (size_t i = 0; i < entry->Values.size(); ++i)
    text += "\r\n(" + std::to_string(i + 1) + ")=" + entry->Values[i];
  // The entry is reset before the UI check, so without a UI the values are dropped unseen.
  entry->Counter = 0;
  entry->Values.clear();
  if (!base.UI) return;
  TDialogAnswer a = base.UI->ShowMemo(sj("ログ - \"") + name + "\"", text);
  // Only an accepted memo with empty text opens the debug dialog.
  if (a.accepted && a.text.empty()) DebugAndStopIfAsked(base);
}

const TCommandRow kRows[] = {
    {"DEBUG", "", "デバッグダイアログを表示する", 57, CmdDebug},
    {"改行で実行を止める", "", "一行毎に実行を止めてデバッグダイアログを表示する", 270, CmdLineStop},
    {"_P", "?", "?の内容を表示する", 193, CmdShow},
    {"SHOW", "?", "?の内容を表示する", 193, CmdShow},
    {"ログる", "?を,?で", "変数?のログをとり、指定個溜まったら、ダイアログに表示する", 347, CmdLog},
};

}  // namespace

std::span<const TCommandRow> DebugCommandRows() { return kRows; }

bool ShowDebugDialog(TKobuBase& base) {
  if (!base.UI) return false;
  TDebugChoice c = base.UI->ShowDebugDialog(CollectView(base));
  // Any other choice leaves LineStopMode as it was.
  if (c == dcContinue) base.LineStopMode = false;
  if (c == dcLineByLine) base.LineStopMode = true;
  return c == dcStop;
}

void DebugAndStopIfAsked(TKobuBase& base) {
  if (ShowDebugDialog(base)) StopRun(base);
}

}  // namespace kobu
