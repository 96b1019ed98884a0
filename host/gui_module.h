// The door between the program and its GUI side (the Qt application, the main
// window, objects, drawing, dialogs and the clipboard). The program reaches
// the GUI side only through this table, so a run that never needs a window
// never starts the toolkit. No Qt here.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/scriptfile.h"

namespace kobu {

class TKobuRun;

// Changes whenever the table changes: a GUI side built for another table is refused.
inline constexpr int kGuiModuleAbi = 1;

struct TGuiModule {
  int abi;
  // What the GUI side was built with: the runtime's version and the size of
  // the interpreter state it reaches into. A side from another build is refused.
  const char* version;
  size_t stateSize;
  // Binds the handlers of the toolkit commands (kToolkitCommandNumbers).
  void (*BindHandlers)();
  // Whether Qt has the platform plugin named by `stem` ("xcb", "wayland").
  bool (*PlatformInstalled)(const char* stem);
  // Window mode: the whole program, from the application to the end of its
  // event loop; returns the exit status.
  int (*RunWindowed)(std::vector<std::string> parameters, TScriptEncoding encoding, int& argc, char** argv);
  // Console mode: the application on the offscreen platform and the main
  // window over `run`, in the state a start with them would have left.
  void (*AttachConsole)(TKobuRun& run, int& argc, char** argv);
  // Console mode after the run: events go on while something can still start a run.
  void (*RunWhileAlive)(TKobuRun& run);
  std::string (*ClipboardText)();  // CP932
  void (*SetClipboardText)(const std::string& text);
};

}  // namespace kobu

// The GUI side's one entry point.
extern "C" const kobu::TGuiModule* koburane_gui_module();
