/*
 * Implements the interpreter's user interface for a terminal run: messages and printed lines go to
 * stdout, while errors, message boxes and dialog prompts go to stderr, and each answer is read as
 * one line of stdin. Script text is CP932 with CR or CR LF line ends, so everything shown passes
 * through TerminalText, and typed answers go back through FromTerminal. Question dialogs allow
 * kAttempts bad answers before they count as cancelled. End of input cancels a question, except in
 * the debug dialog, where the run continues. ShowErrorDialog remembers in logShown_ how much of
 * the growing error log it has printed, and sets the exit code to 1.
 */
#include "host/console_ui.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "host/kobu_run.h"
#include "host/toolkit.h"
#include "platform/cp932.h"

namespace kobu {

// Line ends are folded on the raw bytes before conversion, which works because a CP932 trail byte
// is never CR or LF. For example, "a\r\nb\rc" becomes "a\nb\nc".
std::string TerminalText(const std::string& sjis) {
  std::string lf;
  lf.reserve(sjis.size());
  for (size_t i = 0; i < sjis.size(); ++i) {
    if (sjis[i] == '\r') {
      lf += '\n';
      // Skips the LF of a CR LF pair so the pair gives a single newline.
      if (i + 1 < sjis.size() && sjis[i + 1] == '\n') ++i;
    } else {
      lf += sjis[i];
    }
  }
  return Cp932ToUtf8(lf);
}

namespace {
// Adds the line end and flushes at once, so output keeps its order against prompts on stderr and
// reads from stdin.
void WriteLine(FILE* f, const std::string& sjis) {
  std::string out = TerminalText(sjis);
  out += '\n';
  fwrite(out.data(), 1, out.size(), f);
  fflush(f);
}
}  // namespace

void TConsoleUI::ShowMessage(const std::string& text) { WriteLine(stdout, text); }

void TConsoleUI::QuickPrint(const std::string& text) { WriteLine(stdout, text); }

// The caption is dropped, and the text goes to stderr rather than stdout.
void TConsoleUI::MessageBox(const std::string& text, const std::string&) { WriteLine(stderr, text); }

TErrorChoice TConsoleUI::ShowErrorDialog(const std::string& errorLog, bool) {
  // A log shorter than what was already printed has been cleared and refilled, so printing starts
  // again from its beginning. For example, with 120 bytes shown and a log of 40, all 40 bytes are
  // printed.
  if (logShown_ > errorLog.size()) logShown_ = 0;
  std::string fresh = errorLog.substr(logShown_);
  logShown_ = errorLog.size();
  std::string out = TerminalText(fresh);
  fwrite(out.data(), 1, out.size(), stderr);
  fflush(stderr);
  // Any error shown makes the process status 1, and the answer is always to stop.
  exitCode_ = 1;
  return ecStop;
}

void TConsoleUI::CloseMainWindow() {
  if (run_) run_->RequestClose();
}

// ---- dialogs ----
// The terminal stands in for the dialog windows: prompts on stderr so that
// stdout keeps only the program's output, answers one line each from stdin.

namespace {

constexpr int kAttempts = 3;  // bad answers before a question counts as cancelled

void Say(const std::string& utf8) {
  std::string out = utf8 + '\n';
  fwrite(out.data(), 1, out.size(), stderr);
  fflush(stderr);
}

// "? text", with the continuation lines of a long text indented under it.
void Prompt(const std::string& sjis) {
  // Continuation lines are indented two spaces so they sit under the text after "? ". For example,
  // "a\nb" is shown as "? a" and "  b".
  std::string text = TerminalText(sjis);
  std::string out = text.empty() ? "?" : "? ";
  for (char c : text) {
    out += c;
    if (c == '\n') out += "  ";
  }
  Say(out);
}

// One line of stdin without its line end; false at end of input with nothing read.
bool ReadLine(std::string& utf8, bool cue = true) {
  // Flushes stdout so that output written before the question appears before the read blocks.
  fflush(stdout);
  // The "> " cue is shown only on a terminal; piped answers get none.
  const bool interactive = isatty(STDIN_FILENO);
  if (interactive && cue) {
    fputs("> ", stderr);
    fflush(stderr);
  }
  utf8.clear();
  int c;
  bool any = false;
  while ((c = fgetc(stdin)) != EOF) {
    any = true;
    // The newline ends the line and is not kept; end of input after some characters still counts
    // as a line.
    if (c == '\n') break;
    utf8 += static_cast<char>(c);
  }
  if (!utf8.empty() && utf8.back() == '\r') utf8.pop_back();
  if (!any && interactive) Say("");  // end the cue line after Ctrl-D
  // An empty line still returns true, so callers can tell an empty answer from the end of input.
  return any;
}

// Terminal text back to script text; lost characters are reported, not hidden.
std::string FromTerminal(const std::string& utf8) {
  bool lossless = true;
  std::string sjis = Utf8ToCp932(utf8, &lossless);
  if (!lossless) Say("! CP932 で表せない文字は ? になりました");
  return sjis;
}

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// A decimal of at most `digits` ASCII digits, else -1.
long Decimal(const std::string& s, size_t digits) {
  // The digit limit keeps the value within a long. Nine digits allow at most 999999999, and an
  // empty or too long string gives -1.
  if (s.empty() || s.size() > digits) return -1;
  long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Answers a list of numbered choices; `editable` takes any other text as the answer.
TDialogAnswer Choose(const std::string& prompt, const std::vector<std::string>& items, bool editable) {
  Prompt(prompt);
  for (size_t i = 0; i < items.size(); ++i) Say("  " + std::to_string(i + 1) + ") " + TerminalText(items[i]));
  std::string line;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // An empty line or the end of input cancels at once, without using up the attempts.
    if (!ReadLine(line) || line.empty()) return {};
    // A number picks by position, so with three items "2" gives items[1]. A number out of range is
    // then compared as text, so an item that is literally "7" can still match.
    long n = Decimal(line, 9);
    if (n >= 1 && static_cast<size_t>(n) <= items.size()) return {true, items[n - 1]};
    std::string sjis = FromTerminal(line);
    for (const std::string& item : items)
      if (item == sjis) return {true, item};
    // An editable list takes the first answer that matches nothing, so retries happen only for
    // fixed lists.
    if (editable) return {true, sjis};
    if (attempt < kAttempts) Say("! 1 から " + std::to_string(items.size()) + " の番号か、項目の文字列で答えてください");
  }
  Say("! キャンセルとします");
  return {};
}

// The texts of a "text|pattern|text|pattern" filter, for showing what is expected.
std::string FilterTexts(const std::string& filter) {
  // Starts with one empty part so that the text before the first '|' has a place.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < filter.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(filter[i]);
    // A CP932 lead byte and its trail byte are copied together, so a trail byte of 0x7C is not
    // taken for the '|' separator.
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead && i + 1 < filter.size()) {
      parts.back() += filter.substr(i, 2);
      ++i;
    } else if (b == '|') {
      parts.emplace_back();
    } else {
      parts.back() += filter[i];
    }
  }
  std::string shown;
  // Even parts are the texts and odd parts are the patterns; empty texts are skipped. For example,
  // "Text|*.txt" shows as "Text (*.txt)", but "Text *.txt|*.txt" shows unchanged.
  for (size_t i = 0; i < parts.size(); i += 2) {
    if (parts[i].empty()) continue;
    if (!shown.empty()) shown += " / ";
    shown += TerminalText(parts[i]);
    // A text that does not spell out its pattern gets it added.
    if (i + 1 < parts.size() && !parts[i + 1].empty() && parts[i].find(parts[i + 1]) == std::string::npos)
      shown += " (" + TerminalText(parts[i + 1]) + ")";
  }
  return shown;
}

void ShowInitial(const std::string& sjis) {
  if (!sjis.empty()) Say("  [初期値: " + TerminalText(sjis) + "]");
}

// A picker whose answer is the line itself; an empty line cancels.
TDialogAnswer PickLine() {
  std::string line;
  if (!ReadLine(line) || line.empty()) return {};
  return {true, FromTerminal(line)};
}

TDialogAnswer PickFile(const char* what, const std::string& filter, const std::string& initialName) {
  // The filter and the initial name are only shown; the answer is the typed line alone, and an
  // empty line cancels.
  Say(std::string("? ") + what);
  std::string kinds = FilterTexts(filter);
  if (!kinds.empty()) Say("  種類: " + kinds);
  ShowInitial(initialName);
  return PickLine();
}

}  // namespace

TDialogAnswer TConsoleUI::AskText(const std::string& prompt, const std::string& initial, int) {
  Prompt(prompt);
  ShowInitial(initial);
  std::string line;
  // Unlike the pickers, an empty line is a valid empty answer here; only the end of input cancels.
  // The IME mode is ignored.
  if (!ReadLine(line)) return {};
  return {true, FromTerminal(line)};
}

TYesNo TConsoleUI::AskYesNo(const std::string& question, bool withCancel) {
  Prompt(question);
  const char* choices = withCancel ? "y: はい / n: いいえ / c: キャンセル" : "y: はい / n: いいえ";
  Say(std::string("  (") + choices + ")");
  std::string line;
  // Answers are matched by their start, so "yes" or "1" count as yes. Yes is tested before no, and
  // cancel is tested only when it is offered.
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // The end of input cancels even when no cancel choice was offered.
    if (!ReadLine(line)) return ynCancel;
    if (StartsWith(line, "y") || StartsWith(line, "Y") || StartsWith(line, "はい") || StartsWith(line, "1"))
      return ynYes;
    if (StartsWith(line, "n") || StartsWith(line, "N") || StartsWith(line, "いいえ") || StartsWith(line, "0"))
      return ynNo;
    if (withCancel &&
        (StartsWith(line, "c") || StartsWith(line, "C") || StartsWith(line, "キャンセル")))
      return ynCancel;
    if (attempt < kAttempts) Say(std::string("! ") + choices + " で答えてください");
  }
  Say("! キャンセルとします");
  return ynCancel;
}

TDialogAnswer TConsoleUI::ChooseFromList(const std::string& prompt, const std::vector<std::string>& items,
                                         const std::string&, bool editable, int) {
  return Choose(prompt, items, editable);
}

TDialogAnswer TConsoleUI::ChooseButton(const std::string& prompt, const std::vector<std::string>& choices) {
  return Choose(prompt, choices, false);
}

TDialogAnswer TConsoleUI::EditMemo(const std::string& text, int) {
  // Shows the current text with "| " before each line, then reads new lines without the cue until
  // a line holding only ".".
  Say("? メモ (新しい内容を入力し、「.」だけの行で終えてください)");
  if (!text.empty()) {
    std::string shown = TerminalText(text);
    if (shown.back() == '\n') shown.pop_back();  // a final line end opens no new line
    size_t start = 0;
    // Using "<=" prints the last line even without a final newline, and an empty line prints a
    // bare "|". For example, "a\n\nb" is shown as "| a", "|", "| b".
    while (start <= shown.size()) {
      size_t end = shown.find('\n', start);
      if (end == std::string::npos) end = shown.size();
      Say(end == start ? "|" : "| " + shown.substr(start, end - start));
      start = end + 1;
    }
  }
  std::string line, typed;
  bool any = false;
  while (ReadLine(line, false)) {
    // A lone "." counts as an answer even before any line, giving an empty memo. Typed lines are
    // joined with CR LF, the script's line end.
    if (line == ".") {
      any = true;
      break;
    }
    if (any) typed += "\r\n";
    typed += line;
    any = true;
  }
  // The end of input with nothing typed cancels; the end of input after some lines keeps them.
  if (!any) return {};
  return {true, FromTerminal(typed)};
}

TDialogAnswer TConsoleUI::ShowMemo(const std::string& caption, const std::string& text) {
  Say("= " + TerminalText(caption));
  return EditMemo(text, 0);
}

TDebugChoice TConsoleUI::ShowDebugDialog(const TDebugView& view) {
  Say("= デバッグダイアログ");
  Say("現在の実行行:" + std::to_string(view.Line));
  // The program line itself, as the dialog's memo shows it ("n:" first).
  const std::string head = std::to_string(view.Line) + ":";
  size_t at = view.ProgramText.compare(0, head.size(), head) == 0 ? 0 : std::string::npos;
  for (size_t p = view.ProgramText.find('\n'); at == std::string::npos && p != std::string::npos;
       p = view.ProgramText.find('\n', p + 1))
    if (view.ProgramText.compare(p + 1, head.size(), head) == 0) at = p + 1;
  if (at != std::string::npos) {
    size_t end = view.ProgramText.find_first_of("\r\n", at);
    Say("| " + TerminalText(view.ProgramText.substr(at, end == std::string::npos ? end : end - at)));
  }
  std::string constructs;
  for (const auto& c : view.Constructs) constructs += (constructs.empty() ? "" : " ") + TerminalText(c);
  Say("実行制御：" + constructs);
  // The dialog's default filter: user words of level 0 and up, and それ.
  static const std::string sore = sj("それ");
  for (const auto& v : view.Variables) {
    // Objects are left out, and so are negative levels except それ.
    if (v.IsObject || (v.Level < 0 && v.Name != sore)) continue;
    std::string value = TerminalText(v.Value);
    // Newlines in a value become spaces so each variable keeps to one line.
    for (char& ch : value)
      if (ch == '\n') ch = ' ';
    Say("  " + TerminalText(v.Name) + " = " + value + " [" + TerminalText(v.TypeMark) + "] " + std::to_string(v.Level));
  }
  std::string line;
  for (int i = 0; i < kAttempts; ++i) {
    Say("? 連続実行(o) 一行毎に実行(l) 実行中断(c)");
    if (!ReadLine(line)) return dcContinue;  // end of input: the run goes on
    if (line == "o" || line == "O") return dcContinue;
    if (line == "l" || line == "L") return dcLineByLine;
    if (line == "c" || line == "C") return dcStop;
  }
  // After kAttempts unrecognised answers the run goes on.
  return dcContinue;
}

TDialogAnswer TConsoleUI::ChooseColour() {
  Say("? 色 (#RRGGBB または数値)");
  std::string line;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (!ReadLine(line) || line.empty()) return {};
    long value = -1;
    if (line.size() == 7 && line[0] == '#') {
      value = 0;
      // The loop stops at the first character that is not a hex digit.
      for (size_t i = 1; i < 7 && value >= 0; ++i) {
        int d = HexDigit(line[i]);
        value = d < 0 ? -1 : value * 16 + d;
      }
      // #RRGGBB reads red first; the value keeps red in the low byte.
      if (value >= 0) value = (value >> 16) | (value & 0x00FF00) | ((value & 0xFF) << 16);
    } else {
      // Eight digits at most; values above 16777215 are refused.
      value = Decimal(line, 8);
      if (value > 0xFFFFFF) value = -1;
    }
    // The answer is the colour as decimal text.
    if (value >= 0) return {true, std::to_string(value)};
    if (attempt < kAttempts) Say("! #RRGGBB か 0 から 16777215 の数で答えてください");
  }
  Say("! キャンセルとします");
  return {};
}

TDialogAnswer TConsoleUI::ChooseFont() {
  Say("? 書体 (名前|太字 傾斜 下線|大きさ)");
  // The font line is returned as typed, with no check of its fields.
  return PickLine();
}

TDialogAnswer TConsoleUI::ChooseOpenFiles(const std::string& filter, const std::string& initialName) {
  return PickFile("開くファイル", filter, initialName);
}

TDialogAnswer TConsoleUI::ChooseSaveFile(const std::string& filter, const std::string& initialName,
                                         const std::string&) {
  return PickFile("保存するファイル", filter, initialName);
}

TDialogAnswer TConsoleUI::ChooseFolder() {
  Say("? フォルダ");
  std::string line;
  if (!ReadLine(line) || line.empty()) return {};
  // The command adds the final "/"; the root stays as it is.
  while (line.size() > 1 && line.back() == '/') line.pop_back();
  return {true, FromTerminal(line)};
}

void TConsoleUI::ShowLine(const std::string& text) { WriteLine(stdout, text); }

TDialogAnswer TConsoleUI::ChoosePrinter() {
  Say("? 印刷先の PDF ファイル");
  return PickLine();
}

std::string TConsoleUI::ClipboardText() { return ToolkitClipboardText(); }

void TConsoleUI::SetClipboardText(const std::string& text) { SetToolkitClipboardText(text); }

}  // namespace kobu
