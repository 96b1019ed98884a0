// The text editor's settings as plain values, and the record that carries
// them between editors and into INI files: a magic with the version on the
// first line ("KBTE/1"), key=value lines (UTF-8), and "end" as the last line,
// so a cut record is never taken for a whole one. No Qt here: the editor
// turns the values into its fonts, colours and modes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kobu {

// The styles the editor colours, in the order of its lexer.
enum TEditorStyle { esDefault, esKeyword, esString, esComment, esLabel, esNumber, esStyleCount };

enum class TEditorWrap { None, Word, Character, Whitespace };
enum class TEditorWhitespace { Hidden, Visible, AfterIndent };
enum class TEditorBraces { None, Strict, Sloppy };
enum class TEditorEdge { None, Line, Background };

constexpr int kMaxEditorFontPoints = 1000;
constexpr int kMaxEditorMarginWidth = 2000;
constexpr int kMaxEditorTabWidth = 32;
constexpr int kMaxEditorEdgeColumn = 10000;

// Colours are 0xRRGGBB.
struct TEditorSettings {
  std::string Family = "IPAGothic";  // UTF-8
  int Size = 10;                     // points
  bool Bold = false;
  bool Italic = false;
  uint32_t Colours[esStyleCount] = {0x000000, 0x0000C0, 0x993300, 0x008000, 0x800080, 0x008080};
  uint32_t Paper = 0xFFFFFF;
  bool CaretLine = true;
  uint32_t CaretLineColour = 0xFFF8DC;
  bool LineNumbers = true;
  int MarginWidth = 0;  // pixels; 0: wide enough for five digits of the font
  int TabWidth = 4;
  bool IndentGuides = false;
  bool AutoIndent = true;
  TEditorWrap Wrap = TEditorWrap::None;
  TEditorWhitespace Whitespace = TEditorWhitespace::Hidden;
  bool EolVisible = false;
  TEditorBraces Braces = TEditorBraces::Sloppy;
  int EdgeColumn = 80;
  TEditorEdge Edge = TEditorEdge::None;
  uint32_t EdgeColour = 0xC0C0C0;

  bool operator==(const TEditorSettings&) const = default;
};

// The whole record, every key written.
std::string EncodeEditorSettings(const TEditorSettings& s);

// Reads a record over `s` (which holds the present settings, so keys a record
// leaves out stay as they are; keys of later versions are passed over). The
// record is checked whole first: false (not UTF-8, cut, another version, a
// key twice, a value out of range) leaves `s` as it was.
bool DecodeEditorSettings(std::string_view record, TEditorSettings& s);

}  // namespace kobu
