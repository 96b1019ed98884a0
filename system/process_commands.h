// Process and window commands: starting programs, documents and scripts,
// waiting for a program, other programs' windows and typed keys.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/commandrow.h"
#include "platform/x11_windows.h"

namespace kobu {

std::span<const TCommandRow> ProcessCommandRows();

// A command text cut into the program (quotation marks kept) and the
// parameters (blanks at both ends removed). The program ends at the first
// blank outside quotation marks, or right after the quotation mark that
// closes a quoted part.
struct TCommandParts {
  std::string program, parameters;
};
TCommandParts SplitCommandText(std::string_view text);

// Parameters as a program receives them: cut at blanks and tabs outside
// double quotation marks; the quotation marks group and are dropped.
std::vector<std::string> SplitArguments(std::string_view text);

// The longest run of one key a key text may ask for ({a 999999999} types 1000).
constexpr int kMaxKeyRepeat = 1000;

// Reads a key text ("+^%" hold Shift, Ctrl, Alt for the next item, "(...)"
// groups, "{NAME}" and "{NAME n}" name keys, "~" is Enter) into the strokes
// that type it.
std::vector<TKeyStroke> ReadKeyText(std::string_view keys);

}  // namespace kobu
