/*
 * Holds the interpreter state and drives its first run without needing a window. ChooseScript
 * takes the script from a container in the executable, a named program, inline text or a file, and
 * records why it failed if it does. StartRun then resets the state, preprocesses the script and
 * runs it once. RequestClose and CloseQuery send every close through the termination step. The
 * window registers itself through SetWindow and may be handed over to the run.
 */
#include "host/kobu_run.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "commands/registry.h"
#include "core/errors.h"
#include "core/kobubase.h"
#include "core/preprocess.h"
#include "core/runcontrol.h"
#include "core/sjis.h"
#include "core/ui.h"
#include "host/filemix.h"
#include "host/startup.h"
#include "platform/cp932.h"
#include "platform/paths.h"

namespace kobu {

namespace {

// True when the text holds the characters of `word`, compared on character starts.
bool ContainsChars(const std::string& text, const std::string& word) {
  // Steps by whole characters, so a match never starts on a trail byte of a double-byte character.
  for (size_t i = 0; i + word.size() <= text.size(); i += CharLenAt(text, i))
    if (text.compare(i, word.size(), word) == 0) return true;
  return false;
}

}  // namespace

TKobuRun::TKobuRun(std::vector<std::string> parameters, TScriptEncoding encoding)
    : kobu_(std::make_unique<TKobuBase>()), encoding_(encoding) {
  kobu_->Parameters = std::move(parameters);
  // Parameters[0] is taken as the executable path.
  kobu_->ExecutablePath = kobu_->Parameters.empty() ? std::string() : kobu_->Parameters[0];
  // getcwd with a null buffer allocates the result, which is freed after conversion.
  if (char* cwd = getcwd(nullptr, 0)) {
    kobu_->StartFolder = Utf8ToCp932(cwd);
    free(cwd);
  }
}

TKobuRun::~TKobuRun() {
  // The window and its objects go first: they point into the state.
  ownedWindow_.reset();
}

void TKobuRun::SetUI(TKobuUI* ui) { kobu_->UI = ui; }

void TKobuRun::AdoptWindow(std::unique_ptr<TMainWindowLink> window) { ownedWindow_ = std::move(window); }

void TKobuRun::ChooseScript() {
  TKobuBase& k = *kobu_;
  // Set before any early return, so StartRun still runs once and closes the run when no script was
  // set.
  firstRunPending_ = true;

  // A program with a container attached runs the script packed in it; the
  // command line is then not examined.
  k.ErrorLog.clear();
  size_t literalFrom = TakeOptionsEnd(k.Parameters);
  try {
    // A script packed in the executable ends the choice here, without looking at the command line.
    if (ReadPackedScript(k, k.ExecutablePath, encoding_, literalFrom)) return;
  } catch (const EKobu&) {
    failedToStart_ = true;
    ShowErrorDialog(k);
    RequestClose();
    return;
  }
  TScriptChoice choice;
  std::string candidatePath;
  // With no arguments, a script beside the executable is the candidate.
  if (k.Parameters.size() <= 1) {
    candidatePath = ScriptBesideExecutable(k.ExecutablePath);
    if (!candidatePath.empty()) k.ScriptBesideExe = true;
  } else {
    choice = ScanCommandLine(k, literalFrom);
    candidatePath = choice.candidatePath;
  }
  bool fromRuntime = false;
  if (choice.runtimeGiven) {
    try {
      // An unreadable runtime discards its error log and is reported only as a broken program
      // file.
      fromRuntime = ReadPackedScript(k, choice.runtimeName, encoding_);
    } catch (const EKobu&) {
      k.ErrorLog.clear();
    }
    if (!fromRuntime) {
      if (k.UI) k.UI->MessageBox(sj("指定されたプログラムファイルは壊れています。"), sj("プログラムの実行エラー"));
      RequestClose();
      return;
    }
  }
  if (choice.resourceGiven) {
    auto reader = std::make_shared<TFileMixReader>();
    std::string error;
    if (!reader->Open(NativePath(choice.resourceName), 0, choice.resourceName, error)) {
      k.ErrorLog.clear();
      try {
        // ScriptError throws the EKobu that is caught just below, so its message reaches the error
        // dialog.
        ScriptError(k, "リソースファイルの取り込みに失敗しました。");
      } catch (const EKobu&) {
        ShowErrorDialog(k);
      }
      failedToStart_ = true;
      RequestClose();
      return;
    }
    k.PackedReader = std::move(reader);
  }
  if (fromRuntime) return;  // the script came out of the named program
  if (choice.inlineGiven) {
    // The text came from the terminal and was converted to CP932 already;
    // the script's folder stays the current one.
    bool lossy = false;
    k.ScriptText = DecodeScriptText(choice.inlineText, seSjis, lossy);
    // "-e" stands as the file name of inline text.
    k.ScriptFileName = "-e";
    return;
  }
  if (candidatePath.empty()) {
    scriptMissing_ = true;
    return;
  }
  LoadScript(candidatePath);
}

void TKobuRun::LoadScript(const std::string& path) {
  TKobuBase& k = *kobu_;
  // The last four characters are lowercased, so ".EXE" also matches; paths shorter than four
  // characters compare as empty.
  std::string lower = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // No file name is set, so StartRun closes the run.
  if (lower == ".exe" || lower == ".scr") return;
  std::string text;
  bool lossy = false;
  int error = 0;
  if (!LoadScriptFile(path, encoding_, text, lossy, error)) {
    scriptMissing_ = true;
    ReportUnreadableScript(path, error);
    if (k.UI) k.UI->MessageBox(sj("起動ファイル「") + path + sj("」が読込めません。"), sj("こぶらね"));
    return;
  }
  if (lossy && k.UI)
    k.UI->MessageBox(sj("起動ファイル「") + path + sj("」には、Shift-JISで表せない文字があります。それらの文字は「?」に置き換えました。"),
                     sj("こぶらね"));
  k.ScriptText = std::move(text);
  k.ScriptFileName = path;
  // Reading from stdin leaves the current folder unchanged.
  if (!IsStdinPath(path)) EnterScriptFolder(path);
}

void TKobuRun::StartRun() {
  // Only the first call proceeds.
  if (!firstRunPending_) return;
  firstRunPending_ = false;
  if (window_) window_->ProcessEvents();
  TKobuBase& k = *kobu_;
  if (k.ScriptFileName.empty()) {
    RequestClose();
    return;
  }
  try {
    TKobuUI* ui = k.UI;
    // The script, the parameters and the UI are taken out and put back around ResetForRun, so the
    // reset does not lose them.
    std::string script = std::move(k.ScriptText);
    std::vector<std::string> params = std::move(k.Parameters);
    k.ResetForRun();
    k.UI = ui;
    k.Parameters = std::move(params);
    RegisterBuiltins(k);
    // The stored program text is what runs; ScriptText and CurrentPosition point into it from here
    // on.
    const char* start = k.AddProgramText(Preprocess(k, script));
    k.ScriptText = start;
    RegisterLabels(k, start, k.ScriptFileName);
    // windowShown_ is set even without a window, so a window attached later knows to show itself.
    if (!ContainsChars(k.ScriptText, sj("母艦浮上"))) {
      windowShown_ = true;
      if (window_) {
        window_->ShowWindow();
        window_->ProcessEvents();
      }
    }
    k.CurrentPosition = start;
  } catch (const EKobu&) {
    failedToStart_ = true;
    ShowErrorDialog(k);
    RequestClose();
    return;
  } catch (const std::exception& e) {
    k.ErrorLog += FormatScriptError(k, e.what()) + "\r\n";
    failedToStart_ = true;
    ShowErrorDialog(k);
    RequestClose();
    return;
  }
  try {
    RunLoop(k);
  } catch (const std::exception& e) {
    // A system error gets a message box only when no script error was logged already.
    if (k.ErrorLog.empty() && k.UI)
      k.UI->MessageBox(FormatScriptError(k, sj("システムエラー:") + e.what()), sj("こぶらね"));
  }
  if (k.ObjectSystem) k.ObjectSystem->Idle();
}

bool TKobuRun::CloseQuery() {
  // Once closed, the run stays closed and the termination step is not run again.
  if (closed_ || TerminationStep(*kobu_)) closed_ = true;
  return closed_;
}

void TKobuRun::RequestClose() {
  if (window_) {
    window_->CloseWindow();
    return;
  }
  // A window made by the termination handler closes with the run.
  if (CloseQuery() && window_) window_->CloseWindow();
}

}  // namespace kobu
