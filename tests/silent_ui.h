// A user for tests that answers nothing: every box closes at once, every
// question is cancelled. Tests derive from it and record what they need.
#pragma once
#include <string>
#include <vector>

#include "core/ui.h"

namespace kobutest {

// Each dialog method answers with a fixed value: boxes and messages do nothing, the list, button,
// file, folder, colour, font and memo choosers return a value-initialised TDialogAnswer, and a
// yes/no question gives ynCancel.
class TSilentUI : public kobu::TKobuUI {
 public:
  void ShowMessage(const std::string&) override {}
  void QuickPrint(const std::string&) override {}
  void MessageBox(const std::string&, const std::string&) override {}
  // Every error dialog gives ecStop, whatever the message and the flag are.
  kobu::TErrorChoice ShowErrorDialog(const std::string&, bool) override { return kobu::ecStop; }
  void CloseMainWindow() override {}
  // A test that needs a typed reply overrides this method in its own subclass and leaves the rest
  // silent.
  kobu::TDialogAnswer AskText(const std::string&, const std::string&, int) override { return {}; }
  kobu::TYesNo AskYesNo(const std::string&, bool) override { return kobu::ynCancel; }
  kobu::TDialogAnswer ChooseFromList(const std::string&, const std::vector<std::string>&, const std::string&, bool,
                                     int) override {
    return {};
  }
  kobu::TDialogAnswer ChooseButton(const std::string&, const std::vector<std::string>&) override { return {}; }
  kobu::TDialogAnswer EditMemo(const std::string&, int) override { return {}; }
  kobu::TDialogAnswer ChooseColour() override { return {}; }
  kobu::TDialogAnswer ChooseFont() override { return {}; }
  kobu::TDialogAnswer ChooseOpenFiles(const std::string&, const std::string&) override { return {}; }
  kobu::TDialogAnswer ChooseSaveFile(const std::string&, const std::string&, const std::string&) override { return {}; }
  kobu::TDialogAnswer ChooseFolder() override { return {}; }
  // Nothing is kept: text set on the clipboard is dropped, and reading it always gives an empty
  // string.
  std::string ClipboardText() override { return {}; }
  void SetClipboardText(const std::string&) override {}
};

}  // namespace kobutest
