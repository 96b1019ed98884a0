// Reading and writing INI files.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// The value of `key` in `section` of the INI file at the native path; section
// and key names compare without regard to ASCII letter case. `found` (when
// given) tells whether the file, section and key were all there.
std::string ReadIniValue(const std::string& nativePath, std::string_view section, std::string_view key,
                         bool* found = nullptr);

// The key names of `section`, in file order, as they are written there.
std::vector<std::string> ReadIniKeys(const std::string& nativePath, std::string_view section);

// One change to a section: the key gets the value, or, without a value, the
// key is removed.
struct TIniChange {
  std::string Key;
  std::optional<std::string> Value;
};

// Applies the changes to the first section of that name (created at the end
// of the file when a value is written and the section is missing; the file is
// created too). Lines the changes do not touch, comments and line ends stay
// byte for byte. The file is replaced through a temporary file and a rename,
// once for all changes, and only when something changes. False when the file
// cannot be read or written, or a name or value cannot be held by the format
// (a line break or NUL anywhere, "=" in a key, "]" in a section, an empty or
// blank key, a key starting with "[" or ";", a key or section ending in a
// lead byte without its second byte).
bool UpdateIniSection(const std::string& nativePath, std::string_view section, const std::vector<TIniChange>& changes);
// One value written, one key removed: UpdateIniSection with one change.
bool WriteIniValue(const std::string& nativePath, std::string_view section, std::string_view key,
                   std::string_view value);
bool DeleteIniKey(const std::string& nativePath, std::string_view section, std::string_view key);

}  // namespace kobu
