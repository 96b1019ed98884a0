#include "system/inifile.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "core/sjis.h"
#include "platform/file_io.h"

namespace kobu {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  // A trail byte is never a space or a tab, so trimming bytes is safe here.
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Names compare as the private-profile functions compare them: ASCII letters
// without regard to case, double-byte characters exactly (their trail byte
// may look like a letter, but it is not one).
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    size_t n = CharLenAt(a, i);
    if (n != CharLenAt(b, i)) return false;
    if (n == 1) {
      if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    } else if (a.compare(i, n, b, i, n) != 0) {
      return false;
    }
    i += n;
  }
  return true;
}

// Offset of the first single-byte `c` on a character start, npos when none.
size_t FindChar(std::string_view s, char c) {
  for (size_t i = 0; i < s.size(); i += CharLenAt(s, i))
    if (s[i] == c) return i;
  return std::string_view::npos;
}

// One line of a file being rewritten: its text and its own line end ("" for
// a last line without one), so untouched lines are written back unchanged.
struct TIniLine {
  std::string Text;
  std::string Eol;
};

// A line end that the next line can follow. A CR at the very end of the file
// ends the last line for the reader, but a line written after it would join
// it.
bool Ended(const TIniLine& line) { return !line.Eol.empty() && line.Eol.back() == '\n'; }

// Gives a line that is not Ended a line end: the file's own, or a LF after
// its CR (which already ends it for the reader, so the text reads the same).
void EndLine(TIniLine& line, const std::string& eol) { line.Eol = line.Eol.empty() ? eol : line.Eol + "\n"; }

std::vector<TIniLine> SplitLines(const std::string& text) {
  std::vector<TIniLine> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      // The reader drops a CR at the end of the file as it drops one before LF.
      const bool cr = text.back() == '\r';
      lines.push_back({text.substr(pos, text.size() - pos - cr), cr ? "\r" : ""});
      break;
    }
    size_t textEnd = (end > pos && text[end - 1] == '\r') ? end - 1 : end;
    lines.push_back({text.substr(pos, textEnd - pos), text.substr(textEnd, end + 1 - textEnd)});
    pos = end + 1;
  }
  return lines;
}

// The section name of a header line ("[name]" or an unclosed "[name"), as the
// reader takes it; false when the line is no header.
bool HeaderName(std::string_view line, std::string_view& name) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return false;
  name = line.substr(1);
  size_t close = FindChar(name, ']');
  if (close != std::string_view::npos) name = name.substr(0, close);
  name = TrimBlanks(name);
  return true;
}

// The key of a key line; false for blank lines, comments, headers and lines
// without "=".
bool KeyName(std::string_view line, std::string_view& key) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() == ';' || line.front() == '[') return false;
  size_t eq = FindChar(line, '=');
  if (eq == std::string_view::npos) return false;
  key = TrimBlanks(line.substr(0, eq));
  return true;
}

// Where the first section of that name lies: its header line and the line
// after its last line. False when there is none.
bool FindSection(const std::vector<TIniLine>& lines, std::string_view section, size_t& header, size_t& end) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (!HeaderName(lines[i].Text, name) || !SameName(name, section)) continue;
    header = i;
    end = i + 1;
    std::string_view other;
    while (end < lines.size() && !HeaderName(lines[end].Text, other)) ++end;
    return true;
  }
  return false;
}

bool HasLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A name ending in a lead byte would take the "=" or "]" written after it
// for its second byte, and never be read back.
bool ValidKey(std::string_view key) {
  if (key.empty() || HasLineBreakOrNul(key) || FindChar(key, '=') != std::string_view::npos) return false;
  return key.front() != '[' && key.front() != ';' && !EndsWithLoneLead(key);
}

}  // namespace

std::vector<std::string> ReadIniKeys(const std::string& nativePath, std::string_view section) {
  std::vector<std::string> keys;
  std::string text;
  if (!ReadWholeFile(nativePath, text)) return keys;
  std::vector<TIniLine> lines = SplitLines(text);
  size_t header = 0, end = 0;
  if (!FindSection(lines, TrimBlanks(section), header, end)) return keys;
  for (size_t i = header + 1; i < end; ++i) {
    std::string_view key;
    if (KeyName(lines[i].Text, key)) keys.emplace_back(key);
  }
  return keys;
}

bool UpdateIniSection(const std::string& nativePath, std::string_view section, const std::vector<TIniChange>& changes) {
  section = TrimBlanks(section);
  if (section.empty() || HasLineBreakOrNul(section) || FindChar(section, ']') != std::string_view::npos ||
      EndsWithLoneLead(section))
    return false;
  for (const TIniChange& c : changes) {
    if (!ValidKey(TrimBlanks(c.Key))) return false;
    if (c.Value && HasLineBreakOrNul(*c.Value)) return false;
  }

  std::string text;
  struct stat st {};
  if (stat(nativePath.c_str(), &st) == 0 && !ReadWholeFile(nativePath, text)) return false;
  std::vector<TIniLine> lines = SplitLines(text);
  // New lines follow the file's own line ends; a new file gets CR LF, the
  // line end of the format's home.
  std::string eol = "\r\n";
  for (const TIniLine& l : lines)
    if (Ended(l)) {
      eol = l.Eol;
      break;
    }

  bool changed = false;
  for (const TIniChange& c : changes) {
    std::string_view key = TrimBlanks(c.Key);
    size_t header = 0, end = 0;
    bool have = FindSection(lines, section, header, end);
    if (!c.Value) {
      if (!have) continue;
      // Every line of the key goes, so no later duplicate shows through.
      for (size_t i = end; i-- > header + 1;) {
        std::string_view k;
        if (KeyName(lines[i].Text, k) && SameName(k, key)) {
          // A last line without a line end leaves its end to the line before
          // (but no line end at all to a line whose text ends in a CR: the
          // reader would take that CR for one).
          if (!Ended(lines[i]) && i > 0 && i + 1 == lines.size()) {
            TIniLine& before = lines[i - 1];
            if (!lines[i].Eol.empty() || before.Text.empty() || before.Text.back() != '\r') before.Eol = lines[i].Eol;
          }
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
          changed = true;
        }
      }
      continue;
    }
    if (!have) {
      if (!lines.empty() && !Ended(lines.back())) EndLine(lines.back(), eol);
      lines.push_back({"[" + std::string(section) + "]", eol});
      lines.push_back({std::string(key) + "=" + *c.Value, eol});
      changed = true;
      continue;
    }
    bool done = false;
    for (size_t i = header + 1; i < end && !done; ++i) {
      std::string_view k;
      if (!KeyName(lines[i].Text, k) || !SameName(k, key)) continue;
      // The key keeps its spelling in the file; only the value changes.
      std::string line = std::string(k) + "=" + *c.Value;
      if (line != lines[i].Text) {
        lines[i].Text = std::move(line);
        changed = true;
      }
      done = true;
    }
    if (done) continue;
    // A new key goes after the section's last line that is not blank, so
    // the blank lines that part it from the next section stay there.
    size_t at = end;
    while (at > header + 1 && TrimBlanks(lines[at - 1].Text).empty()) --at;
    if (!Ended(lines[at - 1])) EndLine(lines[at - 1], eol);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), {std::string(key) + "=" + *c.Value, eol});
    changed = true;
  }
  if (!changed) return true;

  std::string out;
  out.reserve(text.size() + 256);
  for (const TIniLine& l : lines) out += l.Text + l.Eol;
  return WriteWholeFile(nativePath, out);
}

bool WriteIniValue(const std::string& nativePath, std::string_view section, std::string_view key,
                   std::string_view value) {
  return UpdateIniSection(nativePath, section, {TIniChange{std::string(key), std::string(value)}});
}

bool DeleteIniKey(const std::string& nativePath, std::string_view section, std::string_view key) {
  return UpdateIniSection(nativePath, section, {TIniChange{std::string(key), std::nullopt}});
}

std::string ReadIniValue(const std::string& nativePath, std::string_view section, std::string_view key,
                         bool* found) {
  if (found) *found = false;
  std::ifstream in(nativePath, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  section = TrimBlanks(section);
  key = TrimBlanks(key);

  // Only the first section of that name counts, and in it the first key.
  bool inSection = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      if (inSection) break;
      std::string_view name = line.substr(1);
      size_t close = FindChar(name, ']');
      if (close != std::string_view::npos) name = name.substr(0, close);
      inSection = SameName(TrimBlanks(name), section);
      continue;
    }
    if (!inSection) continue;
    size_t eq = FindChar(line, '=');
    if (eq == std::string_view::npos) continue;
    if (!SameName(TrimBlanks(line.substr(0, eq)), key)) continue;
    if (found) *found = true;
    return std::string(TrimBlanks(line.substr(eq + 1)));
  }
  return {};
}

}  // namespace kobu
