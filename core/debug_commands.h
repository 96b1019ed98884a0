// Debugging commands and the debug dialog.
#pragma once
#include <span>

#include "core/commandrow.h"

namespace kobu {

struct TKobuBase;

std::span<const TCommandRow> DebugCommandRows();

// Shows the debug dialog over the current state and applies the user's
// choice to line-stop mode. True when the user chose to stop the run.
bool ShowDebugDialog(TKobuBase& base);
// The same, and a stop ends the run through the main window's closing.
void DebugAndStopIfAsked(TKobuBase& base);

}  // namespace kobu
