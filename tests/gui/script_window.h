// A main window that runs one script on the offscreen platform, with a user
// that records what the script shows instead of opening boxes.
#pragma once
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "core/ui.h"
#include "host/kobuU.h"
#include "platform/cp932.h"
#include "silent_ui.h"

namespace {

// Records what the script shows and asks instead of opening boxes.
class TRecordingUI : public kobutest::TSilentUI {
 public:
  explicit TRecordingUI(kobu::TfrmKobu* form) : form_(form) {}
  void ShowMessage(const std::string& text) override { messages.push_back(kobu::Cp932ToUtf8(text)); }
  void QuickPrint(const std::string& text) override { messages.push_back(kobu::Cp932ToUtf8(text)); }
  void MessageBox(const std::string& text, const std::string&) override { boxes.push_back(kobu::Cp932ToUtf8(text)); }
  kobu::TErrorChoice ShowErrorDialog(const std::string& log, bool) override {
    errors.push_back(kobu::Cp932ToUtf8(log));
    return kobu::ecStop;
  }
  void CloseMainWindow() override { form_->close(); }
  // The dialogs have tests of their own; here every one is cancelled. The
  // questions (the file-access check's among them) are recorded.
  kobu::TDialogAnswer ChooseButton(const std::string& question, const std::vector<std::string>&) override {
    questions.push_back(kobu::Cp932ToUtf8(question));
    return {};
  }
  std::vector<std::string> messages, boxes, errors, questions;

 private:
  kobu::TfrmKobu* form_;
};

inline std::string WriteScript(const QTemporaryDir& dir, const char* name, const char* utf8) {
  std::string path = dir.filePath(name).toStdString();
  std::ofstream(path) << utf8;
  return path;
}

// A main window for one script, with the recording user; created, not started.
struct TWindow {
  TWindow(const QTemporaryDir& dir, const char* name, const char* utf8)
      : frm({"/usr/bin/koburane", kobu::Utf8ToCp932(WriteScript(dir, name, utf8))}, kobu::seAuto), ui(&frm) {
    frm.SetUI(&ui);
    frm.FormCreate();
  }
  kobu::TfrmKobu frm;
  TRecordingUI ui;
};

}  // namespace
