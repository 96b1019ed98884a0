// The GUI toolkit on demand. A console run starts without it; the first
// command, object word or clipboard use that needs it creates the
// application, the main window and the object system, in the state a start
// with them would have left, and the run goes on. No Qt here.
#pragma once
#include <string>

namespace kobu {

class TKobuRun;
struct TGuiModule;

// The GUI side, found on first use; the program ends with a message when it
// cannot be had.
const TGuiModule& GuiModule();

// Binds stand-ins for the toolkit commands: each starts the toolkit, whose
// own handler then takes its place and runs.
void BindToolkitStandIns();

// Console mode: `run` gets an object system that starts the toolkit when an
// object is first reached. The arguments go to the application then.
void StartToolkitOnDemand(TKobuRun& run, int argc, char** argv);

// Starts the toolkit for the run, once.
void EnsureToolkit();

// After a console run: the event loop goes on while something can still
// start a run. Nothing to wait for when the toolkit never started.
void RunToolkitWhileAlive();

// The clipboard, which lives in the toolkit (CP932).
std::string ToolkitClipboardText();
void SetToolkitClipboardText(const std::string& text);

}  // namespace kobu
