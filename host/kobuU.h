// The main window: the window of a run, which starts the script once shown.
#pragma once
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "host/kobu_run.h"

namespace kobu {

struct TKobuBase;
class TKobuUI;
class TGuiObjects;

class TfrmKobu : public QWidget, public TMainWindowLink {
 public:
  // A window with a run of its own.
  TfrmKobu(std::vector<std::string> parameters, TScriptEncoding encoding);
  // The window of a run that exists already (a console run that needs a window).
  explicit TfrmKobu(TKobuRun& run);
  ~TfrmKobu() override;

  // Sets the window up (size, place, title), then chooses and loads the script.
  void FormCreate();
  // The window part of FormCreate alone.
  void SetUpWindow();
  // Starts the script; only the first call does anything.
  void eventDoTimer();

  TKobuBase& Kobu() { return run_.Kobu(); }
  TGuiObjects& Objects() { return *objects_; }
  void SetUI(TKobuUI* ui) { run_.SetUI(ui); }
  bool Closed() const { return run_.Closed(); }
  // Why start-up failed, for the console's exit status.
  bool ScriptMissing() const { return run_.ScriptMissing(); }
  // The run could not start because of an error in the script or its files.
  bool FailedToStart() const { return run_.FailedToStart(); }

  // TMainWindowLink
  void CloseWindow() override { close(); }
  void ShowWindow() override { show(); }
  void ProcessEvents() override;

 protected:
  // FormShow: the start timer runs once the window is shown.
  void showEvent(class QShowEvent* event) override;
  // FormCloseQuery: the termination step decides.
  void closeEvent(class QCloseEvent* event) override;

 private:
  std::unique_ptr<TKobuRun> ownRun_;
  TKobuRun& run_;
  std::unique_ptr<TGuiObjects> objects_;
  QTimer eventDo;  // one millisecond; starts the script if the direct call did not
};

}  // namespace kobu
