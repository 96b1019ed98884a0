// The program's interpreter state and its first run, apart from any window:
// a console run needs no window until the script asks for one. No Qt here.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/scriptfile.h"

namespace kobu {

struct TKobuBase;
class TKobuUI;

// What the run asks of the main window, once there is one.
class TMainWindowLink {
 public:
  virtual ~TMainWindowLink() = default;
  // A close request; the window asks the run (CloseQuery) before it closes.
  virtual void CloseWindow() = 0;
  virtual void ShowWindow() = 0;
  // Lets pending window events run.
  virtual void ProcessEvents() = 0;
};

class TKobuRun {
 public:
  TKobuRun(std::vector<std::string> parameters, TScriptEncoding encoding);
  ~TKobuRun();
  TKobuRun(const TKobuRun&) = delete;
  TKobuRun& operator=(const TKobuRun&) = delete;

  TKobuBase& Kobu() { return *kobu_; }
  void SetUI(TKobuUI* ui);

  // Chooses and loads the script; on failure ScriptMissing or FailedToStart
  // tells why.
  void ChooseScript();
  // Starts the script; only the first call does anything.
  void StartRun();
  // Asks the main window to close (the termination step decides); without a
  // window the step alone decides.
  void RequestClose();
  // The window's close query: true when it may close.
  bool CloseQuery();

  bool Closed() const { return closed_; }
  bool ScriptMissing() const { return scriptMissing_; }
  bool FailedToStart() const { return failedToStart_; }
  // The run has shown its main window (it would be on screen now had it
  // been created at start, unless closed since).
  bool WindowShown() const { return windowShown_; }

  // The main window over this run: set by the window itself, for as long as
  // it lives. A window made after the start is handed over to the run.
  TMainWindowLink* Window() const { return window_; }
  void SetWindow(TMainWindowLink* window) { window_ = window; }
  void AdoptWindow(std::unique_ptr<TMainWindowLink> window);

 private:
  void LoadScript(const std::string& path);

  std::unique_ptr<TKobuBase> kobu_;
  TScriptEncoding encoding_;
  bool firstRunPending_ = false;
  bool closed_ = false;
  bool scriptMissing_ = false;
  bool failedToStart_ = false;
  bool windowShown_ = false;
  TMainWindowLink* window_ = nullptr;
  std::unique_ptr<TMainWindowLink> ownedWindow_;  // goes before the state it shows
};

}  // namespace kobu
