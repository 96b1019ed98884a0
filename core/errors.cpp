/*
 * Formats, logs and reports script errors and warnings. Every message is prefixed with the
 * script's file name and the current line. Building an EKobu appends its message to ErrorLog, so
 * each thrown error is logged once. HandleScriptError either jumps to the script's error handler,
 * saving where to resume, or shows the error dialog. ShowErrorDialog applies the user's choice,
 * and TerminationStep runs a termination handler at most once, then decides whether the run ends.
 */
#include "core/errors.h"

#include "core/debug_commands.h"
#include "core/kobubase.h"
#include "core/preprocess.h"
#include "core/runcontrol.h"
#include "core/sjis.h"
#include "core/ui.h"
#include "platform/cp932.h"

namespace kobu {

EKobu::EKobu(TKobuBase& base, std::string message) : message_(std::move(message)) {
  // The log accumulates one CRLF-ended line per constructed error, whether or not it is ever
  // shown.
  base.ErrorLog += message_;
  base.ErrorLog += "\r\n";
}

// Arguments fill "%s" or "%d" in order. The walk goes by character, so a '%' trail byte is never a
// placeholder. Placeholders beyond the arguments stay as written: "A%sB%d" with {"x"} gives
// "AxB%d".
std::string FillArgs(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  size_t i = 0;
  while (i < format.size()) {
    size_t len = CharLenAt(format, i);
    if (len == 1 && format[i] == '%' && i + 1 < format.size() &&
        (format[i + 1] == 's' || format[i + 1] == 'd') && next != args.end()) {
      out += *next++;
      i += 2;
      continue;
    }
    out.append(format.data() + i, len);
    i += len;
  }
  return out;
}

namespace {
// "dir\\sub/a.txt" gives "a.txt"; a path with no separator is returned whole.
std::string FileNamePart(const std::string& path) {
  // The folder ends at the last separator; a trail byte is never one.
  size_t i = 0, start = 0;
  while (i < path.size()) {
    size_t len = CharLenAt(path, i);
    if (len == 1 && (path[i] == '/' || path[i] == '\\')) start = i + 1;
    i += len;
  }
  return path.substr(start);
}

std::string Prefixed(TKobuBase& base, std::string_view head, std::string_view message) {
  std::string out(head);
  out += FileNamePart(base.ScriptFileName);
  out += '(';
  out += std::to_string(FindLineNumber(base));
  static const std::string gyoume = sj("行目): ");
  out += gyoume;
  out += message;
  return out;
}
}  // namespace

std::string FormatScriptError(TKobuBase& base, std::string_view message) {
  static const std::string head = sj("[エラー] ");
  return Prefixed(base, head, message);
}

void Warn(TKobuBase& base, std::string_view message) {
  static const std::string head = sj("[注　意] ");
  base.ErrorLog += Prefixed(base, head, message);
  base.ErrorLog += "\r\n";
  // Outside DebugMode a warning is only logged.
  if (base.DebugMode) ShowErrorDialog(base);
}

void ScriptError(TKobuBase& base, std::string_view messageUtf8,
                 std::initializer_list<std::string_view> args) {
  std::string msg = FillArgs(sj(messageUtf8), args);
  throw EKobu(base, FormatScriptError(base, msg));
}

void ScriptErrorSj(TKobuBase& base, std::string_view messageSj,
                   std::initializer_list<std::string_view> args) {
  std::string msg = FillArgs(messageSj, args);
  throw EKobu(base, FormatScriptError(base, msg));
}

void ShowErrorDialog(TKobuBase& base) {
  // Without a UI the choice is ecStop, so the run ends.
  TErrorChoice choice = base.UI ? base.UI->ShowErrorDialog(base.ErrorLog, base.DebugMode) : ecStop;
  if (choice == ecContinue) return;
  if (choice == ecDebug) {
    DebugAndStopIfAsked(base);
    return;
  }
  base.StopRequested = true;
  base.CurrentPosition = nullptr;
  if (base.UI) base.UI->CloseMainWindow();
}

namespace {
constexpr int kMaxErrorHandlerJumps = 10000;
}  // namespace

std::string RunningCommandName(TKobuBase& base, const char* fallbackUtf8) {
  return base.CurrentCommandWord.empty() ? sj(fallbackUtf8) : std::string(base.CurrentCommandWord);
}

void HandleScriptError(TKobuBase& base, const std::string& message, bool isScriptError) {
  try {
    if (base.ErrorMessage) {
      base.ErrorMessage->Value = message;
    }
    // The counter grows only while a handler exists and is not reset here. After 10000 jumps the
    // handler is dropped and errors are shown.
    if (base.ErrorHandler && ++base.ErrorHandlerJumps > kMaxErrorHandlerJumps) {
      // The handler keeps failing without ever resuming: show the errors instead.
      base.ErrorHandler = nullptr;
      base.ShowErrors = 1;
    }
    if (base.ErrorHandler) {
      // Position, body and line are saved so the handler can resume where the error occurred.
      base.ErrorResumePos = base.CurrentPosition;
      base.ErrorResumeBody = BodyHolding(base, base.CurrentPosition);
      base.ErrorResumeLine = base.CurrentLine;
      base.CurrentPosition = base.ErrorHandler->Data;
      return;
    }
    if (base.ShowErrors == 1) {
      // Script errors were already logged by EKobu's constructor. Other failures are logged here,
      // with a generic system-error line when nothing was logged yet.
      if (!isScriptError && base.ErrorLog.empty()) {
        base.ErrorLog = FormatScriptError(base, message) + "\r\n" + sj("特定できないシステムエラーです(ToT)") + "\r\n";
      } else if (!isScriptError) {
        base.ErrorLog += FormatScriptError(base, message) + "\r\n";
      }
      ShowErrorDialog(base);
    }
  } catch (...) {
    // The error machinery never fails; stop the run rather than loop.
    base.StopRequested = true;
    base.CurrentPosition = nullptr;
  }
}

bool TerminationStep(TKobuBase& base) {
  // The cursor is restored from this when termination is refused.
  const char* remembered = base.CurrentPosition;
  if (THashNode* handler = base.TerminationHandler) {
    // Clearing the handler first makes it run at most once. Resetting CannotTerminate to "0" means
    // the handler must set it to "1" again to keep the run going.
    base.TerminationHandler = nullptr;
    if (base.CannotTerminate) base.CannotTerminate->Value = "0";
    RunLabelNested(base, handler, false);
  }
  // Returns true when the run ends, which is whenever CannotTerminate is missing or not "1".
  if (!base.CannotTerminate || base.CannotTerminate->Value != "1") {
    base.CurrentPosition = nullptr;
    base.StopRequested = true;
    return true;
  }
  base.CurrentPosition = remembered;
  return false;
}

}  // namespace kobu
