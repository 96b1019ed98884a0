// INI file commands, and the main window's position kept in an INI file.
#pragma once
#include <span>
#include <string>

#include "core/commandrow.h"

namespace kobu {

std::span<const TCommandRow> IniCommandRows();

// A file name as the INI commands take it: a relative name lies in the
// current folder (script text, CP932).
std::string InCurrentFolder(const std::string& name);

}  // namespace kobu
