// Functions imported from shared libraries: loading, declaring and calling.
#pragma once
#include <string>

namespace kobu {

struct TKobuBase;
class THashNode;

// Loads a library (kept loaded for the rest of the run), looks the function
// up and enters the external-function word `name`. `value` is the call
// signature kept in the word. Raises the script errors for a missing library,
// a missing function or a reserved name.
void DeclareExternalWord(TKobuBase& base, const std::string& file, const std::string& function,
                         const std::string& name, const std::string& pattern, const std::string& value);

// Runs an external-function word: binds the statement's arguments by its
// pattern, calls the function and leaves the result in それ.
void CallExternalWord(TKobuBase& base, THashNode* node);

}  // namespace kobu
