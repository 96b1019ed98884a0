// The text editor's settings record.
#include "commands/editor_settings.h"

#include <set>
#include <vector>

#include "platform/cp932.h"

namespace kobu {

namespace {

// The record opens with "KBTE/" and the version, then key=value lines, and closes with an "end"
// line.
const char kMagic[] = "KBTE/";
constexpr int kVersion = 1;
const char kEndLine[] = "end";

// Names of the styles in the record.
const char* const kStyleKeys[esStyleCount] = {"default", "keyword", "string", "comment", "label", "number"};

template <class E>
struct TEnumName {
  E Value;
  const char* Name;
};
const TEnumName<TEditorWrap> kWrapNames[] = {{TEditorWrap::None, "none"},
                                             {TEditorWrap::Word, "word"},
                                             {TEditorWrap::Character, "char"},
                                             {TEditorWrap::Whitespace, "whitespace"}};
const TEnumName<TEditorWhitespace> kWhitespaceNames[] = {{TEditorWhitespace::Hidden, "hidden"},
                                                         {TEditorWhitespace::Visible, "visible"},
                                                         {TEditorWhitespace::AfterIndent, "afterindent"}};
const TEnumName<TEditorBraces> kBraceNames[] = {
    {TEditorBraces::None, "none"}, {TEditorBraces::Strict, "strict"}, {TEditorBraces::Sloppy, "sloppy"}};
const TEnumName<TEditorEdge> kEdgeNames[] = {
    {TEditorEdge::None, "none"}, {TEditorEdge::Line, "line"}, {TEditorEdge::Background, "background"}};

// A value missing from the table is written as the table's first name.
template <class E, size_t N>
const char* NameOf(const TEnumName<E> (&names)[N], E value) {
  for (const auto& n : names)
    if (n.Value == value) return n.Name;
  return names[0].Name;
}

// Unknown text leaves value unchanged and returns false.
template <class E, size_t N>
bool ValueOf(const TEnumName<E> (&names)[N], std::string_view text, E& value) {
  for (const auto& n : names)
    if (text == n.Name) {
      value = n.Value;
      return true;
    }
  return false;
}

// Six upper-case hex digits, from bit 20 down. Example: 0x1234AB gives "#1234AB". Bits above 24
// are dropped.
std::string ColourText(uint32_t rgb) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "#";
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 15];
  return out;
}

// The code points of strict UTF-8; false when the bytes are not such UTF-8.
bool DecodeUtf8(std::string_view bytes, std::u32string& out) {
  out.clear();
  char32_t cp;
  for (size_t i = 0, len; i < bytes.size(); i += len) {
    len = Utf8SequenceAt(bytes, i, cp);
    // Utf8SequenceAt reports 0 for a byte sequence that is not strict UTF-8.
    if (len == 0) return false;
    out += cp;
  }
  return true;
}

// Strict readers of one value each.
bool ReadInt(std::string_view t, int lo, int hi, int& v) {
  // Nine digits at most keep n within int. No sign is accepted, and leading zeros are: "007" reads
  // as 7.
  if (t.empty() || t.size() > 9) return false;
  int n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < lo || n > hi) return false;
  v = n;
  return true;
}

bool ReadFlag(std::string_view t, bool& v) {
  if (t != "0" && t != "1") return false;
  v = t == "1";
  return true;
}

bool ReadColour(std::string_view t, uint32_t& v) {
  // Either case of hex digit is read, though ColourText writes upper case.
  if (t.size() != 7 || t[0] != '#') return false;
  uint32_t rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    char c = t[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    rgb = rgb << 4 | static_cast<uint32_t>(d);
  }
  v = rgb;
  return true;
}

// Blanks of every kind: the ASCII ones, the no-break space and the other
// separators of Unicode.
bool IsBlank(char32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A family name: not only blanks, at most 256 UTF-16 units, no control character.
bool ReadFamily(std::string_view t, std::string& v) {
  std::u32string chars;
  // The value is cut from the record only at '\n' and '=', which are ASCII, so it stays valid
  // UTF-8 and the result can be ignored.
  DecodeUtf8(t, chars);  // the whole record was checked
  size_t units = 0;
  bool blank = true;
  for (char32_t c : chars) {
    // C0 controls, DEL and the C1 controls are refused.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    // Characters beyond the Basic Multilingual Plane count as two UTF-16 units.
    units += c >= 0x10000 ? 2 : 1;
    blank = blank && IsBlank(c);
  }
  // An empty name counts as blank and is refused.
  if (blank || units > 256) return false;
  v = t;
  return true;
}

}  // namespace

std::string EncodeEditorSettings(const TEditorSettings& s) {
  // The header line comes first, followed by every key in a fixed order.
  std::string out = kMagic + std::to_string(kVersion) + '\n';
  auto put = [&out](const std::string& key, const std::string& value) { out += key + '=' + value + '\n'; };
  auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  put("font.family", s.Family);
  put("font.size", std::to_string(s.Size));
  put("font.bold", flag(s.Bold));
  put("font.italic", flag(s.Italic));
  // One line per style, keyed "colour." plus its name.
  for (int st = 0; st < esStyleCount; ++st) put("colour." + std::string(kStyleKeys[st]), ColourText(s.Colours[st]));
  put("paper", ColourText(s.Paper));
  put("caretline", flag(s.CaretLine));
  put("caretline.colour", ColourText(s.CaretLineColour));
  put("linenumbers", flag(s.LineNumbers));
  put("margin.width", std::to_string(s.MarginWidth));
  put("tab.width", std::to_string(s.TabWidth));
  put("indent.guides", flag(s.IndentGuides));
  put("autoindent", flag(s.AutoIndent));
  put("wrap", NameOf(kWrapNames, s.Wrap));
  put("whitespace", NameOf(kWhitespaceNames, s.Whitespace));
  put("eol.visible", flag(s.EolVisible));
  put("brace", NameOf(kBraceNames, s.Braces));
  put("edge.column", std::to_string(s.EdgeColumn));
  put("edge.mode", NameOf(kEdgeNames, s.Edge));
  put("edge.colour", ColourText(s.EdgeColour));
  out += kEndLine;
  out += '\n';
  return out;
}

bool DecodeEditorSettings(std::string_view record, TEditorSettings& out) {
  // A byte order mark before the record is no part of it.
  if (record.substr(0, 3) == "\xEF\xBB\xBF") record.remove_prefix(3);
  std::u32string chars;
  if (!DecodeUtf8(record, chars)) return false;
  // The final newline is required, so every find in the split below succeeds and "end" is a whole
  // line.
  if (record.empty() || record.back() != '\n') return false;
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < record.size();) {
    size_t end = record.find('\n', pos);
    lines.push_back(record.substr(pos, end - pos));
    pos = end + 1;
  }
  // At least the header line and the end line are needed.
  if (lines.size() < 2 || lines.back() != kEndLine) return false;
  const std::string_view magic = kMagic;
  if (lines.front().substr(0, magic.size()) != magic) return false;
  int version = 0;
  // The version is the digits after the magic. "KBTE/01" reads as 1 and is accepted.
  if (!ReadInt(lines.front().substr(magic.size()), 0, 999999, version) || version != kVersion) return false;

  // The work starts from out's current values, so keys absent from the record keep them.
  TEditorSettings s = out;
  // The views point into record. A repeated key fails the whole record, unknown keys included.
  std::set<std::string_view> seen;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t eq = line.find('=');
    // A line without '=' or with an empty key, including an empty line, fails.
    if (eq == std::string_view::npos || eq == 0) return false;
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (!seen.insert(key).second) return false;
    bool ok = true, known = true;
    if (key == "font.family") ok = ReadFamily(value, s.Family);
    else if (key == "font.size") ok = ReadInt(value, 1, kMaxEditorFontPoints, s.Size);
    else if (key == "font.bold") ok = ReadFlag(value, s.Bold);
    else if (key == "font.italic") ok = ReadFlag(value, s.Italic);
    else if (key == "paper") ok = ReadColour(value, s.Paper);
    else if (key == "caretline") ok = ReadFlag(value, s.CaretLine);
    else if (key == "caretline.colour") ok = ReadColour(value, s.CaretLineColour);
    else if (key == "linenumbers") ok = ReadFlag(value, s.LineNumbers);
    else if (key == "margin.width") ok = ReadInt(value, 0, kMaxEditorMarginWidth, s.MarginWidth);
    else if (key == "tab.width") ok = ReadInt(value, 1, kMaxEditorTabWidth, s.TabWidth);
    else if (key == "indent.guides") ok = ReadFlag(value, s.IndentGuides);
    else if (key == "autoindent") ok = ReadFlag(value, s.AutoIndent);
    else if (key == "wrap") ok = ValueOf(kWrapNames, value, s.Wrap);
    else if (key == "whitespace") ok = ValueOf(kWhitespaceNames, value, s.Whitespace);
    else if (key == "eol.visible") ok = ReadFlag(value, s.EolVisible);
    else if (key == "brace") ok = ValueOf(kBraceNames, value, s.Braces);
    else if (key == "edge.column") ok = ReadInt(value, 0, kMaxEditorEdgeColumn, s.EdgeColumn);
    else if (key == "edge.mode") ok = ValueOf(kEdgeNames, value, s.Edge);
    else if (key == "edge.colour") ok = ReadColour(value, s.EdgeColour);
    else known = false;
    // A "colour." key naming no known style leaves ok true and is passed over like other unknown
    // keys.
    if (!known && key.substr(0, 7) == "colour.") {
      for (int st = 0; st < esStyleCount; ++st)
        if (key.substr(7) == kStyleKeys[st]) ok = ReadColour(value, s.Colours[st]);
    }
    // Keys of later versions of this record are passed over.
    if (!ok) return false;
  }
  // out changes only when every line was accepted.
  out = s;
  return true;
}

}  // namespace kobu
