// INI files: any bytes as a file, then one value written into it and that
// key removed again. A value written reads back (blanks at its ends belong
// to no value of the format), a removed key is gone, every other key of
// every section reads as it did, and a change the writer refuses is one the
// format cannot hold and leaves the file as it was.
//
// Input: the file's bytes, then section, key and value, each after a zero
// byte (the last three zero bytes separate them; the file may hold others).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "core/sjis.h"
#include "fuzz/fuzz_support.h"
#include "platform/file_io.h"
#include "system/inifile.h"

KOBUFUZZ_ALLOCATOR

namespace {

std::string_view Blankless(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

size_t FindChar(std::string_view s, char c) {
  for (size_t i = 0; i < s.size(); i += kobu::CharLenAt(s, i))
    if (s[i] == c) return i;
  return s.npos;
}

// What the writer may refuse: what its header says the format cannot hold.
bool Unwritable(std::string_view section, std::string_view key, std::string_view value) {
  section = Blankless(section);
  key = Blankless(key);
  return section.empty() || HasLineBreakOrNul(section) || FindChar(section, ']') != section.npos ||
         kobu::EndsWithLoneLead(section) || key.empty() || HasLineBreakOrNul(key) ||
         FindChar(key, '=') != key.npos || key.front() == '[' || key.front() == ';' ||
         kobu::EndsWithLoneLead(key) || HasLineBreakOrNul(value);
}

// Every key the reader sees: (folded section, folded key) -> (found, value),
// the sections taken from the header lines.
using TView = std::map<std::pair<std::string, std::string>, std::pair<bool, std::string>>;

TView View(const std::string& file) {
  TView view;
  std::string text;
  if (!kobu::ReadWholeFile(file, text)) return view;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == text.npos) end = text.size();
    std::string_view line = Blankless(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line = Blankless(line.substr(0, line.size() - 1));
    if (line.empty() || line.front() != '[') continue;
    std::string_view name = line.substr(1);
    if (size_t close = FindChar(name, ']'); close != name.npos) name = name.substr(0, close);
    name = Blankless(name);
    for (const std::string& key : kobu::ReadIniKeys(file, name)) {
      auto id = std::make_pair(kobufuzz::Folded(name), kobufuzz::Folded(key));
      if (view.count(id)) continue;
      bool found = false;
      std::string value = kobu::ReadIniValue(file, name, key, &found);
      view[id] = {found, value};
    }
  }
  return view;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "ini: %s\n", what);
  std::abort();
}

// The views agree on every key but `except` (when the sections are the same
// file's); `after` has no key `before` had not, but `except`.
void SameOtherKeys(const TView& before, const TView& after, const std::pair<std::string, std::string>& except) {
  for (const auto& [id, v] : before) {
    if (id == except) continue;
    auto it = after.find(id);
    if (it == after.end() || it->second != v) Fail("another key changed");
  }
  for (const auto& [id, v] : after)
    if (id != except && !before.count(id)) Fail("a key appeared from nowhere");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t z3 = all.rfind('\0');
  if (z3 == all.npos || z3 == 0) return 0;
  size_t z2 = all.rfind('\0', z3 - 1);
  if (z2 == all.npos || z2 == 0) return 0;
  size_t z1 = all.rfind('\0', z2 - 1);
  if (z1 == all.npos) return 0;
  const std::string text(all.substr(0, z1));
  const std::string section(all.substr(z1 + 1, z2 - z1 - 1));
  const std::string key(all.substr(z2 + 1, z3 - z2 - 1));
  const std::string value(all.substr(z3 + 1));

  kobufuzz::EnterSandbox();
  const std::string file = kobufuzz::WorkFolder() + "/fuzz.ini";
  if (!kobu::WriteWholeFile(file, text)) Fail("cannot write the file");
  const TView before = View(file);
  const auto target = std::make_pair(kobufuzz::Folded(Blankless(section)), kobufuzz::Folded(Blankless(key)));

  // One value written.
  if (!kobu::WriteIniValue(file, section, key, value)) {
    if (!Unwritable(section, key, value)) Fail("a value the format can hold was refused");
    std::string now;
    if (!kobu::ReadWholeFile(file, now) || now != text) Fail("a refused write changed the file");
    kobufuzz::CleanSandbox();
    return 0;
  }
  if (Unwritable(section, key, value)) Fail("a value the format cannot hold was written");
  bool found = false;
  std::string back = kobu::ReadIniValue(file, section, key, &found);
  if (!found || back != Blankless(value)) Fail("the value written does not read back");
  TView written = View(file);
  SameOtherKeys(before, written, target);

  // The same key removed.
  if (!kobu::DeleteIniKey(file, section, key)) Fail("the key written could not be removed");
  kobu::ReadIniValue(file, section, key, &found);
  if (found) Fail("a removed key is still there");
  SameOtherKeys(before, View(file), target);
  kobufuzz::CleanSandbox();
  return 0;
}
