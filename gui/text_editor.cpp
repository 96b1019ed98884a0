// The "Tエディタ" kind: a QScintilla editor with a lexer for this language,
// settings kept as one record that can be copied between editors, saved to an
// INI file and read back, and a small settings panel.
#include "gui/text_editor.h"

#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "commands/args.h"
#include "commands/editor_settings.h"
#include "commands/registry.h"
#include "core/errors.h"
#include "core/kobubase.h"
#include "core/properties.h"
#include "gui/gui_objects.h"
#include "host/security.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "system/file_commands.h"
#include "system/inifile.h"

namespace kobu {

namespace {

// Turns a UTF-8 literal into a QString; every Japanese caption and keyword in this file goes
// through it.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// ---------------------------------------------------------------------------
// Settings: the plain values of the record as the editor uses them

QColor QtColour(uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb | 0xFF000000u)); }
// Drops the alpha byte so the record keeps plain 0xRRGGBB; QtColour adds 0xFF000000 back, so
// 0x336699 is stored as is and comes back as an opaque colour.
uint32_t PlainColour(const QColor& c) { return c.rgb() & 0xFFFFFFu; }

// Gives the "#RRGGBB" form in capitals, shown as the text of a colour button.
QString ColourText(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

// Maps the record's wrap mode onto QScintilla's; None and any value outside the listed cases fall
// through to WrapNone.
QsciScintilla::WrapMode QtWrap(TEditorWrap w) {
  switch (w) {
    case TEditorWrap::Word: return QsciScintilla::WrapWord;
    case TEditorWrap::Character: return QsciScintilla::WrapCharacter;
    case TEditorWrap::Whitespace: return QsciScintilla::WrapWhitespace;
    case TEditorWrap::None: break;
  }
  return QsciScintilla::WrapNone;
}
// Whitespace shown everywhere, after the indent only, or not at all; Hidden and unlisted values
// become WsInvisible.
QsciScintilla::WhitespaceVisibility QtWhitespace(TEditorWhitespace w) {
  switch (w) {
    case TEditorWhitespace::Visible: return QsciScintilla::WsVisible;
    case TEditorWhitespace::AfterIndent: return QsciScintilla::WsVisibleAfterIndent;
    case TEditorWhitespace::Hidden: break;
  }
  return QsciScintilla::WsInvisible;
}
// Sloppy and unlisted values give SloppyBraceMatch.
QsciScintilla::BraceMatch QtBraces(TEditorBraces b) {
  switch (b) {
    case TEditorBraces::None: return QsciScintilla::NoBraceMatch;
    case TEditorBraces::Strict: return QsciScintilla::StrictBraceMatch;
    case TEditorBraces::Sloppy: break;
  }
  return QsciScintilla::SloppyBraceMatch;
}
// The long-line marker: a line, a background tint, or none by default.
QsciScintilla::EdgeMode QtEdge(TEditorEdge e) {
  switch (e) {
    case TEditorEdge::Line: return QsciScintilla::EdgeLine;
    case TEditorEdge::Background: return QsciScintilla::EdgeBackground;
    case TEditorEdge::None: break;
  }
  return QsciScintilla::EdgeNone;
}

// The record as bytes, the same form the settings holder, EditorSettings and the INI save all use.
QByteArray Serialise(const TEditorSettings& s) { return QByteArray::fromStdString(EncodeEditorSettings(s)); }

// Reads a record over `s`; false leaves `s` as it was.
bool Parse(const QByteArray& bytes, TEditorSettings& s) {
  // Hands the raw bytes, with their exact length, to the decoder, so embedded zero bytes are part
  // of the record.
  return DecodeEditorSettings(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), s);
}

// ---------------------------------------------------------------------------
// The lexer

// The characters as the preprocessor folds them: what matters to colouring
// is which family of mark a character belongs to, full-width or not.
bool IsDoubleQuote(char32_t c) {
  // Straight, closing curly, corner brackets and half-width corner brackets all open or close a
  // double-quoted string.
  return c == U'"' || c == U'\u201D' || c == U'\u300C' || c == U'\u300D' || c == U'\uFF62' || c == U'\uFF63';
}
// Backquote literals also open and close with the left single curly quote and the white corner
// brackets.
bool IsBackquote(char32_t c) { return c == U'`' || c == U'\u2018' || c == U'\u300E' || c == U'\u300F'; }
// These start a comment to the line end; ※ counts as a single quote here.
bool IsSingleQuote(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'\u203B'; }
bool IsSlash(char32_t c) { return c == U'/' || c == U'\uFF0F'; }
bool IsOpenBrace(char32_t c) { return c == U'{' || c == U'\uFF5B'; }
bool IsCloseBrace(char32_t c) { return c == U'}' || c == U'\uFF5D'; }
bool IsBackslash(char32_t c) { return c == U'\\' || c == U'\uFFE5'; }
bool IsStar(char32_t c) { return c == U'*' || c == U'\uFF0A'; }
// Blanks include the full-width ideographic space; they are skipped without ending the line-start
// position.
bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000'; }
bool IsLineEnd(char32_t c) { return c == U'\r' || c == U'\n'; }
// Full-width digits count the same as ASCII ones for numbers.
bool IsDigit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'\uFF10' && c <= U'\uFF19'); }
bool IsHexDigit(char32_t c) {
  return IsDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F') || (c >= U'\uFF21' && c <= U'\uFF26') ||
         (c >= U'\uFF41' && c <= U'\uFF46');
}
// Only ASCII letters, digits and underscore; used to keep ASCII keywords apart from ASCII text
// around them.
bool IsAsciiWord(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_';
}
// The whole hiragana block, used to strip a trailing kana ending from a command name.
bool IsHiragana(char32_t c) { return c >= U'\u3041' && c <= U'\u309F'; }
// A character that continues a name: ASCII and full-width letters and
// digits, kanji and katakana. Hiragana is left out: particles are hiragana,
// and a command commonly follows one directly.
bool IsNameChar(char32_t c) {
  // Full-width letters, katakana and half-width katakana, CJK ideographs with extension A, and the
  // repeat mark 々 all continue a name.
  return IsAsciiWord(c) || IsDigit(c) || (c >= U'\uFF21' && c <= U'\uFF3A') || (c >= U'\uFF41' && c <= U'\uFF5A') ||
         (c >= U'\u30A0' && c <= U'\u30FF') || (c >= U'\uFF66' && c <= U'\uFF9F') || (c >= U'\u4E00' && c <= U'\u9FFF') ||
         (c >= U'\u3400' && c <= U'\u4DBF') || c == U'\u3005';
}

// One colourable word with the two rules the matcher checks on each side of it.
struct TKeyword {
  std::u32string Text;
  bool Anywhere = false;    // may follow a name character
  bool WholeWord = false;   // must not run on into a name character
};

// Splits the QString into code points so surrogate pairs become single characters, matching what
// Decode yields.
std::u32string ToU32(const QString& s) {
  std::u32string out;
  for (char32_t c : s.toUcs4()) out.push_back(c);
  return out;
}

// The command words of the registry and the words of the compound
// statements, grouped by first character, longest first.
const std::unordered_map<char32_t, std::vector<TKeyword>>& Keywords() {
  // Built once, on first use; CommandRows must already be filled by then, because later
  // registrations are never seen.
  static const auto table = [] {
    // An ordered map keyed by the word, so a duplicate is dropped and the flags of the first
    // addition stay.
    std::map<std::u32string, TKeyword> words;
    auto add = [&words](const std::u32string& w, bool anywhere, bool whole) {
      if (w.empty() || words.count(w)) return;
      words[w] = TKeyword{w, anywhere, whole};
    };
    for (const TCommandRow* row : CommandRows()) {
      std::u32string name = ToU32(QString::fromUtf8(row->name));
      // Command names are added first, so a statement word that is also a command keeps the
      // command's flags (both false).
      add(name, false, false);
      // 繰り返す is also written 繰り返して: the stem without its trailing kana
      // is coloured too, when it still says enough (two characters or more).
      size_t stem = name.size();
      while (stem > 0 && IsHiragana(name[stem - 1])) --stem;
      // Traced for 繰り返す: す is stripped, leaving the stem 繰り返 of three characters, which is shorter
      // than the name and starts with a kanji, so it is added. A name of hiragana only, or one
      // whose stem is a single character, adds nothing.
      if (stem >= 2 && stem < name.size() && !IsHiragana(name[0])) add(name.substr(0, stem), false, false);
    }
    // The compound-statement words, none of them bound by either rule.
    for (const char* w : {"もし", "ならば", "なら", "違えば", "でなければ", "条件分岐", "繰り返す", "反復", "ループ",
                          "抜ける", "続ける", "戻る", "飛ぶ", "呼ぶ", "おわり", "終わり", "おわる", "その他", "そして"})
      add(ToU32(U(w)), false, false);
    // WholeWord keeps 回 from colouring the start of 回数, where a name character follows.
    add(ToU32(U("回")), false, true);     // 3回, not 回数
    // Anywhere lets の時 match straight after a name or number, as in 5以上の時.
    add(ToU32(U("の時")), true, false);   // 5以上の時
    std::unordered_map<char32_t, std::vector<TKeyword>> byFirst;
    // Words are grouped under their first code point, so one hash lookup per character finds every
    // candidate.
    for (auto& [w, k] : words) byFirst[w[0]].push_back(k);
    for (auto& [c, list] : byFirst)
      std::sort(list.begin(), list.end(), [](const TKeyword& a, const TKeyword& b) { return a.Text.size() > b.Text.size(); });
    return byFirst;
  }();
  return table;
}

// What is open at the end of a line (kept as the line's state).
enum TLexState { lsNormal = 0, lsDoubleQuote = 1, lsBackquote = 2, lsBraceComment = 3 };

// A custom lexer that keeps per-line state in Scintilla, so any edit can restart colouring at the
// start of the edited line.
class TKobuLexer : public QsciLexerCustom {
 public:
  // Parented to the editor, so it is destroyed with it.
  explicit TKobuLexer(QObject* parent) : QsciLexerCustom(parent) {}
  // The name Scintilla reports for this lexer.
  const char* language() const override { return "Koburane"; }
  // Style names for each style number; any other number gets an empty name.
  QString description(int style) const override {
    switch (style) {
      case esDefault: return U("標準");
      case esKeyword: return U("キーワード");
      case esString: return U("文字列");
      case esComment: return U("コメント");
      case esLabel: return U("ラベル");
      case esNumber: return U("数値");
      default: return QString();
    }
  }
  // Called by QScintilla with the byte range that needs colouring.
  void styleText(int start, int end) override;

 private:
  // Colours one line from the state left by the line before and returns the state open at its end.
  int StyleLine(const char* bytes, int length, int state);
};

// Decodes UTF-8 (the editor's own text, so well formed) into code points,
// keeping the byte length of each.
void Decode(const char* p, int n, std::vector<char32_t>& cps, std::vector<int>& lens) {
  // Each step reads one sequence from its lead byte: below 0x80 is one byte, 110xxxxx two,
  // 1110xxxx three, 11110xxx four.
  for (int i = 0; i < n;) {
    unsigned char b = static_cast<unsigned char>(p[i]);
    // A stray continuation byte or an invalid lead byte counts as one byte, so the loop always
    // moves on.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the range is read as one byte, so the code never reads past
    // n.
    if (i + len > n) len = 1;
    // Keeps only the payload bits of the lead byte; for example 0xE3 keeps 0x03, and two
    // continuation bytes add six bits each.
    char32_t c = len == 1 ? b : (len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(p[i + k]) & 0x3F);
    cps.push_back(c);
    lens.push_back(len);
    i += len;
  }
}

// Extends the range back to the start of its first line and styles whole lines until it passes
// `end`.
void TKobuLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  // Nothing to do without an attached editor or for an empty range.
  if (!ed || end <= start) return;
  long line = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
  long from = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
  long docLength = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  // The state saved on the line above tells whether this line starts inside a string or a brace
  // comment; the first line starts in lsNormal.
  int state = line > 0 ? static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, line - 1)) : lsNormal;
  // Styling starts at the line start, not at `start`, so the setStyling runs below line up with
  // whole lines.
  startStyling(static_cast<int>(from));
  // Whole lines, so each line's state says what is open at its end.
  while (from < end && from < docLength) {
    // The start of the next line is the end of this one, line ending included.
    long next = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line + 1);
    // Past the last line, the next position does not move forward, so the document end is taken
    // instead.
    if (next <= from) next = docLength;
    auto* bytes = reinterpret_cast<const char*>(
        ed->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, from, next - from));
    // Takes the line's bytes directly from Scintilla's buffer, without copying them.
    state = StyleLine(bytes, static_cast<int>(next - from), state);
    // Saves the end state so a later call that starts at the next line picks it up.
    ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, line, state);
    from = next;
    ++line;
  }
}

// Colours one line the way the preprocessor reads it: strings of either
// quote family, comments to the line end (', ’, ※, //) and {brace} comments
// that may span lines; then labels, numbers and command words.
int TKobuLexer::StyleLine(const char* bytes, int length, int state) {
  // Code points and their byte lengths, kept in step, so styles chosen per character can be turned
  // back into byte runs.
  std::vector<char32_t> cps;
  std::vector<int> lens;
  Decode(bytes, length, cps, lens);
  const size_t n = cps.size();
  // One style per code point; anything not matched below stays esDefault.
  std::vector<unsigned char> style(n, esDefault);
  const auto& keywords = Keywords();
  // True until the first non-blank character, which decides whether a star begins a label.
  bool lineStart = true;
  size_t i = 0;
  // Styles everything from `from` to the line end and stops the scan, for comments that run to the
  // line end.
  auto rest = [&](size_t from, int st) {
    for (size_t k = from; k < n && !IsLineEnd(cps[k]); ++k) style[k] = static_cast<unsigned char>(st);
    i = n;
  };
  while (i < n) {
    char32_t c = cps[i];
    if (IsLineEnd(c)) {
      // The line ending takes the style of what stays open across it, so a string or brace comment
      // reads as one run.
      style[i] = state == lsBraceComment ? esComment : (state == lsNormal ? esDefault : esString);
      ++i;
      continue;
    }
    if (state == lsBraceComment) {
      // Inside a brace comment, everything up to and including a closing brace of either width is
      // comment.
      style[i++] = esComment;
      if (IsCloseBrace(c)) state = lsNormal;
      continue;
    }
    if (state == lsDoubleQuote) {
      style[i++] = esString;
      // A backslash and the character after it are both string; a backslash at the line end
      // escapes nothing.
      if (IsBackslash(c) && i < n && !IsLineEnd(cps[i])) style[i++] = esString;  // an escaped character
      else if (IsDoubleQuote(c)) state = lsNormal;
      continue;
    }
    if (state == lsBackquote) {
      style[i++] = esString;
      if (IsBackquote(c)) {
        // Two backquote marks in a row inside a literal do not close it; both are styled and the
        // literal goes on.
        if (i < n && IsBackquote(cps[i])) style[i++] = esString;  // a doubled mark stands for one
        else state = lsNormal;
      }
      continue;
    }
    // Blanks stay default and do not clear lineStart.
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    bool first = lineStart;
    lineStart = false;
    // A single star as the first non-blank character starts a label, coloured up to an ASCII or
    // full-width opening parenthesis; a doubled star is not a label.
    if (first && IsStar(c) && !(i + 1 < n && IsStar(cps[i + 1]))) {
      while (i < n && !IsLineEnd(cps[i]) && cps[i] != U'(' && cps[i] != U'\uFF08') style[i++] = esLabel;
      continue;
    }
    // A single-quote mark, or a slash of either width followed by an ASCII slash, comments out the
    // rest of the line.
    if (IsSingleQuote(c) || (IsSlash(c) && i + 1 < n && cps[i + 1] == U'/')) {
      rest(i, esComment);
      continue;
    }
    if (IsOpenBrace(c)) {
      style[i++] = esComment;
      // From here the comment may run over lines until a closing brace.
      state = lsBraceComment;
      continue;
    }
    if (IsDoubleQuote(c)) {
      style[i++] = esString;
      state = lsDoubleQuote;
      continue;
    }
    if (IsBackquote(c)) {
      style[i++] = esString;
      // Two marks straight after each other are an empty literal, so no state is left open.
      if (i < n && IsBackquote(cps[i])) style[i++] = esString;  // an empty literal
      else state = lsBackquote;
      continue;
    }
    // A number or $ directly after a name character is part of that name, so A3 and 変数2 keep the 3
    // and 2 uncoloured.
    bool afterName = i > 0 && IsNameChar(cps[i - 1]);
    // $ or full-width ＄ with at least one hex digit after it is a hexadecimal number; a lone $ is
    // not.
    if (!afterName && (c == U'$' || c == U'\uFF04') && i + 1 < n && IsHexDigit(cps[i + 1])) {
      style[i++] = esNumber;
      while (i < n && IsHexDigit(cps[i])) style[i++] = esNumber;
      continue;
    }
    // Runs of digits of either width, with a fraction only when a dot (either width) has a digit
    // after it: 3.14 is one number, but in "3." the dot is not coloured.
    if (!afterName && IsDigit(c)) {
      while (i < n && IsDigit(cps[i])) style[i++] = esNumber;
      if (i + 1 < n && (cps[i] == U'.' || cps[i] == U'\uFF0E') && IsDigit(cps[i + 1])) {
        style[i++] = esNumber;
        while (i < n && IsDigit(cps[i])) style[i++] = esNumber;
      }
      continue;
    }
    // Only the words whose first character is c are tried, longest first.
    auto found = keywords.find(c);
    size_t matched = 0;
    if (found != keywords.end()) {
      for (const TKeyword& k : found->second) {
        size_t len = k.Text.size();
        // Compares the word with the code points at i; a word longer than the rest of the line is
        // skipped.
        if (i + len > n || !std::equal(k.Text.begin(), k.Text.end(), cps.begin() + static_cast<std::ptrdiff_t>(i)))
          continue;
        // ASCII words stand apart from ASCII around them; other words must
        // not begin in the middle of a name (a number may come first: 3回).
        bool asciiStart = IsAsciiWord(k.Text.front()), asciiEnd = IsAsciiWord(k.Text.back());
        // Unless Anywhere, an ASCII word may not follow an ASCII word character, and any other
        // word may not follow a name character other than a digit: 3回 matches, 数回 does not.
        if (i > 0 && !k.Anywhere &&
            (asciiStart ? IsAsciiWord(cps[i - 1]) : afterName && !IsDigit(cps[i - 1])))
          continue;
        // A WholeWord keyword may not be followed by a name character; any other keyword ending in
        // an ASCII word character may not be followed by one.
        if (i + len < n && (k.WholeWord ? IsNameChar(cps[i + len]) : asciiEnd && IsAsciiWord(cps[i + len]))) continue;
        matched = len;
        break;
      }
    }
    // The first candidate that passes is the longest match; its characters become keyword and the
    // scan jumps past it.
    if (matched) {
      for (size_t k = 0; k < matched; ++k) style[i++] = esKeyword;
      continue;
    }
    // Other characters stay default and move the scan on by one.
    ++i;
  }
  // Runs of one style, in bytes.
  for (size_t k = 0; k < n;) {
    // Groups neighbouring characters of the same style into one setStyling call.
    size_t e = k;
    int run = 0;
    while (e < n && style[e] == style[k]) run += lens[e++];
    // Runs are handed over in order; Scintilla moves its styling position forward after each one.
    setStyling(run, style[k]);
    k = e;
  }
  // Becomes the line state stored by styleText.
  return state;
}

// ---------------------------------------------------------------------------
// The editor

class TTextEditor : public QsciScintilla {
 public:
  // The lexer is a child of the editor and is not freed separately.
  explicit TTextEditor(QWidget* parent) : QsciScintilla(parent), lexer_(new TKobuLexer(this)) {
    setUtf8(true);
    // New lines typed in the editor are "\n", matching what UnixLineEnds makes of script text.
    setEolMode(EolUnix);
    // Pasted text has its line endings converted to the editor's "\n".
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1);
    // Both scroll bars are always shown, whatever the text.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The lexer must be set before Apply, because Apply sets fonts and colours on it.
    setLexer(lexer_);
    // Margin 0 shows line numbers; Apply sets its width.
    setMarginType(0, NumberMargin);
    // Margins 1 to 4 get no width, so only the line-number margin can show.
    for (int m = 1; m < 5; ++m) setMarginWidth(m, 0);
    // Every editor starts from the default record; NewTextEditor then lays the holder's settings
    // over it.
    Apply(TEditorSettings());
  }

  // The record last applied; every change reads it, edits a copy and applies that copy.
  const TEditorSettings& Settings() const { return settings_; }

  void Apply(const TEditorSettings& s) {
    // Stores the whole record first, so Settings matches what is shown even when only one field
    // changed.
    settings_ = s;
    QFont font(QString::fromStdString(s.Family));
    font.setPointSize(s.Size);
    font.setBold(s.Bold);
    font.setItalic(s.Italic);
    // The hint makes Qt fall back to a fixed-pitch face if the family is not found.
    font.setStyleHint(QFont::TypeWriter);
    QFont strong = font;
    strong.setBold(true);  // words and labels stand out in any font
    lexer_->setDefaultFont(font);
    const QColor paper = QtColour(s.Paper);
    // The record's colour for each style number is used for both the lexer and the widget.
    lexer_->setDefaultColor(QtColour(s.Colours[esDefault]));
    lexer_->setDefaultPaper(paper);
    // Every style gets the same paper, so only the text colour tells styles apart.
    for (int st = 0; st < esStyleCount; ++st) {
      lexer_->setFont(st == esKeyword || st == esLabel ? strong : font, st);
      lexer_->setColor(QtColour(s.Colours[st]), st);
      lexer_->setPaper(paper, st);
    }
    setPaper(paper);
    setColor(QtColour(s.Colours[esDefault]));
    // A paper with lightness below 128 gets a white caret, any other paper a black one, so the
    // caret stays visible.
    setCaretForegroundColor(paper.lightness() < 128 ? Qt::white : Qt::black);
    setCaretLineVisible(s.CaretLine);
    setCaretLineBackgroundColor(QtColour(s.CaretLineColour));
    setMarginsFont(font);
    // When line numbers are off, the margin is also given zero width so it takes no space.
    setMarginLineNumbers(0, s.LineNumbers);
    if (!s.LineNumbers) setMarginWidth(0, 0);
    else if (s.MarginWidth > 0) setMarginWidth(0, s.MarginWidth);
    else setMarginWidth(0, QStringLiteral("000000"));
    // The remaining fields map one to one onto QScintilla settings.
    setTabWidth(s.TabWidth);
    setIndentationGuides(s.IndentGuides);
    setAutoIndent(s.AutoIndent);
    setWrapMode(QtWrap(s.Wrap));
    setWhitespaceVisibility(QtWhitespace(s.Whitespace));
    setEolVisibility(s.EolVisible);
    setBraceMatching(QtBraces(s.Braces));
    setEdgeColumn(s.EdgeColumn);
    setEdgeMode(QtEdge(s.Edge));
    setEdgeColor(QtColour(s.EdgeColour));
  }

  // Byte positions of the document and UTF-16 positions of its text.
  long BytePos(int u16) {
    // Converts a UTF-16 offset from the script into a byte position, clamped to 0 and to the
    // document length.
    long length = SendScintilla(SCI_GETLENGTH);
    if (u16 <= 0) return 0;
    // Offsets at or past the text's UTF-16 length go to the end of the document, so a large value
    // puts the caret at the end.
    if (u16 >= SendScintilla(SCI_COUNTCODEUNITS, 0L, length)) return length;
    return SendScintilla(SCI_POSITIONRELATIVECODEUNITS, 0L, static_cast<long>(u16));
  }
  // The number of UTF-16 code units before a byte position, so positions given to the script match
  // QString indices.
  int U16Pos(long bytePos) { return static_cast<int>(SendScintilla(SCI_COUNTCODEUNITS, 0L, bytePos)); }

  // Script changes go through even when the user may not type.
  template <class F>
  void Writable(F change) {
    // Read-only is lifted only around `change` and set again afterwards, so a script can change
    // text the user is not allowed to type into.
    bool ro = isReadOnly();
    if (ro) setReadOnly(false);
    change();
    if (ro) setReadOnly(true);
  }

 private:
  // Owned by the editor as its Qt child.
  TKobuLexer* lexer_;
  // The record applied last; Apply is the only place it is set.
  TEditorSettings settings_;
};

// Null for any widget that is not a text editor; every public function below checks this and does
// nothing on null.
TTextEditor* Editor(QWidget* w) { return dynamic_cast<TTextEditor*>(w); }

// The widget's text has "\n" line ends only.
QString UnixLineEnds(QString text) {
  // CRLF is replaced first; replacing a lone CR first would turn each CRLF into two line ends.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace('\r', '\n');
  return text;
}

// The editor-settings holder: what every new editor starts with.
QByteArray& Holder() {
  // Starts as the default record as bytes; SetDefaultEditorSettings replaces it and every later
  // NewTextEditor applies it.
  static QByteArray holder = Serialise(TEditorSettings());
  return holder;
}

// ---------------------------------------------------------------------------
// The settings panel

class TfrmEditorSettings : public QDialog {
 public:
  // The panel edits a copy of the editor's record; the editor is only changed when OK is pressed.
  TfrmEditorSettings(TTextEditor* editor, QWidget* parent) : QDialog(parent), editor_(editor), s_(editor->Settings()) {
    setWindowTitle(U("エディタの設定"));
    setObjectName(QStringLiteral("frmEditorSettings"));
    auto* form = new QFormLayout;
    cmbFont_ = new QFontComboBox(this);
    cmbFont_->setObjectName(QStringLiteral("cmbFont"));
    cmbFont_->setCurrentFont(QFont(QString::fromStdString(s_.Family)));
    form->addRow(U("フォント"), cmbFont_);
    // The spin box ranges follow the record's limits for font size and tab width.
    spnSize_ = Spin(QStringLiteral("spnSize"), 1, kMaxEditorFontPoints, s_.Size);
    form->addRow(U("サイズ"), spnSize_);
    spnTab_ = Spin(QStringLiteral("spnTab"), 1, kMaxEditorTabWidth, s_.TabWidth);
    form->addRow(U("タブ幅"), spnTab_);
    chkLineNumbers_ = Check(QStringLiteral("chkLineNumbers"), U("行番号を表示"), s_.LineNumbers);
    // The record's wrap and whitespace modes are shown as on or off; btnOkClick keeps the exact
    // mode.
    chkWrap_ = Check(QStringLiteral("chkWrap"), U("折り返す"), s_.Wrap != TEditorWrap::None);
    chkWhitespace_ = Check(QStringLiteral("chkWhitespace"), U("空白を表示"), s_.Whitespace != TEditorWhitespace::Hidden);
    chkCaretLine_ = Check(QStringLiteral("chkCaretLine"), U("カーソル行を強調"), s_.CaretLine);
    for (QCheckBox* c : {chkLineNumbers_, chkWrap_, chkWhitespace_, chkCaretLine_}) form->addRow(QString(), c);
    // Each row points into s_, so a colour chosen with a button changes the panel's copy, not the
    // editor.
    const struct {
      const char* Caption;
      const char* Name;
      uint32_t* Colour;
    } colours[] = {{"キーワードの色", "btnKeywordColour", &s_.Colours[esKeyword]},
                   {"文字列の色", "btnStringColour", &s_.Colours[esString]},
                   {"コメントの色", "btnCommentColour", &s_.Colours[esComment]},
                   {"ラベルの色", "btnLabelColour", &s_.Colours[esLabel]},
                   {"数値の色", "btnNumberColour", &s_.Colours[esNumber]},
                   {"文字の色", "btnTextColour", &s_.Colours[esDefault]},
                   {"背景の色", "btnPaperColour", &s_.Paper}};
    // One colour button per row, named so the script side can find it by object name.
    for (const auto& c : colours) form->addRow(U(c.Caption), ColourButton(QString::fromLatin1(c.Name), U(c.Caption), c.Colour));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(U("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(U("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(buttons);
    // OK closes the panel through accept, and the accepted signal then applies the choices; Cancel
    // applies nothing, including colours already chosen.
    connect(this, &QDialog::accepted, this, [this] { btnOkClick(); });
  }

 private:
  // A named spin box that belongs to the panel.
  QSpinBox* Spin(const QString& name, int lo, int hi, int value) {
    auto* s = new QSpinBox(this);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
  }
  // A named check box that belongs to the panel.
  QCheckBox* Check(const QString& name, const QString& caption, bool on) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(name);
    c->setChecked(on);
    return c;
  }
  // Shows the colour both as a 32×14 swatch and as its hex text.
  static void Paint(QPushButton* b, const QColor& c) {
    QPixmap swatch(32, 14);
    swatch.fill(c);
    b->setIcon(QIcon(swatch));
    b->setIconSize(swatch.size());
    b->setText(ColourText(c));
  }
  // The lambda writes through `colour`, which points into s_; it stays valid because the button
  // and the panel are deleted together.
  QPushButton* ColourButton(const QString& name, const QString& caption, uint32_t* colour) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    Paint(b, QtColour(*colour));
    connect(b, &QPushButton::clicked, this, [this, b, caption, colour] {
      // The dialog opens on the current colour; a cancelled dialog returns an invalid colour,
      // which leaves everything as it was.
      QColor chosen = QColorDialog::getColor(QtColour(*colour), this, caption);
      if (!chosen.isValid()) return;
      *colour = PlainColour(chosen);
      Paint(b, chosen);
    });
    return b;
  }
  void btnOkClick() {
    // The QPointer is null if the editor was deleted while the panel was open, and then nothing is
    // applied.
    if (!editor_) return;
    // Starts from s_, so colours picked with the buttons are kept along with the fields read from
    // the widgets.
    TEditorSettings s = s_;
    s.Family = cmbFont_->currentFont().family().toStdString();
    s.Size = spnSize_->value();
    s.TabWidth = spnTab_->value();
    s.LineNumbers = chkLineNumbers_->isChecked();
    // A wrap or whitespace mode the record chose stays when its box stays on.
    if (!chkWrap_->isChecked()) s.Wrap = TEditorWrap::None;
    else if (s.Wrap == TEditorWrap::None) s.Wrap = TEditorWrap::Word;
    // Whitespace works the same way: off gives Hidden, and on over Hidden gives Visible.
    if (!chkWhitespace_->isChecked()) s.Whitespace = TEditorWhitespace::Hidden;
    else if (s.Whitespace == TEditorWhitespace::Hidden) s.Whitespace = TEditorWhitespace::Visible;
    s.CaretLine = chkCaretLine_->isChecked();
    // Apply stores the new record as the editor's own, and EditorSettings reads it back from
    // there.
    editor_->Apply(s);
  }

  // Guards against the editor being deleted while the panel is open.
  QPointer<TTextEditor> editor_;
  // The working copy the colour buttons write into.
  TEditorSettings s_;
  QFontComboBox* cmbFont_;
  QSpinBox* spnSize_;
  QSpinBox* spnTab_;
  QCheckBox* chkLineNumbers_;
  QCheckBox* chkWrap_;
  QCheckBox* chkWhitespace_;
  QCheckBox* chkCaretLine_;
};

// ---------------------------------------------------------------------------
// The commands

// The Tエディタ an argument names; another kind of object is an argument error.
TTextEditor& EditorArg(TKobuBase& base, const char* command, THashNode** word = nullptr) {
  // Reads the next argument as an object; `word`, when given, gets its name word, which the save
  // and load commands use as the INI section.
  TObjNode& rec = ObjectArg(base, word);
  // Only a Tエディタ record whose widget really is this editor class is accepted.
  TTextEditor* ed = rec.Kind == okTEditor ? Editor(TGuiObjects::Widget(rec)) : nullptr;
  // For any other object, the script error names the command that is running.
  if (!ed)
    ScriptError(base, "\"%s\"命令の引数に誤りがあります。Tエディタ部品を指定してください。",
                {RunningCommandName(base, command)});
  return *ed;
}

// Tエディタ設定 (?の).
void CmdEditorSettingsPanel(TKobuBase& base) { ShowEditorSettingsPanel(&EditorArg(base, "Tエディタ設定")); }

// The record is saved as hex text over several keys: a count key and numbered line keys.
const std::string kCountKey = "kobu_c";
const std::string kLineKey = "kobu_d";
// Hex characters per line key, so each line holds 32 bytes of the record.
constexpr int kHexPerLine = 64;

// The line number of a "kobu_dN" key (any letter case, decimal N); -1 for other keys.
long long LineKeyNumber(const std::string& key) {
  // The key needs at least one digit and at most nine, so N fits easily: "kobu_d" and a ten-digit
  // suffix both give -1.
  if (key.size() <= kLineKey.size() || key.size() > kLineKey.size() + 9) return -1;
  for (size_t i = 0; i < kLineKey.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(key[i])) != kLineKey[i]) return -1;
  long long n = 0;
  for (size_t i = kLineKey.size(); i < key.size(); ++i) {
    // Any character that is not a decimal digit rejects the key; "kobu_dx" gives -1.
    if (key[i] < '0' || key[i] > '9') return -1;
    n = n * 10 + (key[i] - '0');
  }
  return n;
}

// Tエディタ設定を保存 (?を,?へ): file first, then the object.
void CmdSaveEditorSettings(TKobuBase& base) {
  // The file name comes first, then the editor object, as the command is written.
  std::string file = ArgText(base);
  THashNode* word = nullptr;
  TTextEditor& ed = EditorArg(base, "Tエディタ設定を保存", &word);
  // When access to the file is refused, nothing is written.
  if (!CheckFileAccess(base, file, sj("エディタの設定を、") + "\"" + file + "\"" + sj("に書きこみます。"))) return;
  // Upper-case hex of the editor's current record, two characters per byte.
  const std::string hex = EditorSettings(&ed).toHex().toUpper().toStdString();
  const std::string native = NativePath(file);
  std::vector<TIniChange> changes;
  long long lines = 0;
  for (size_t at = 0; at < hex.size(); at += kHexPerLine, ++lines)
    changes.push_back({kLineKey + std::to_string(lines), hex.substr(at, kHexPerLine)});
  // The count goes first in the change list; with no lines, the count key is given no value
  // instead of being set.
  if (lines > 0) changes.insert(changes.begin(), TIniChange{kCountKey, std::to_string(lines)});
  else changes.push_back({kCountKey, std::nullopt});
  // Lines of a longer earlier save would be read as part of nothing; they go.
  for (const std::string& key : ReadIniKeys(native, word->Name))
    if (LineKeyNumber(key) >= lines) changes.push_back({key, std::nullopt});
  // All changes are applied to one section, named after the object's name word.
  if (!UpdateIniSection(native, word->Name, changes))
    ScriptError(base, "ファイル\"%s\"の、読み込みか書き込みに、失敗しました。", {file});
}

// One hex digit of either case; -1 for anything else, which makes the load stop.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Tエディタ設定を読込 (?を,?から): file first, then the object. A missing
// file, count or line, bad hexadecimal or a record that is not whole leave the
// editor as it was.
void CmdLoadEditorSettings(TKobuBase& base) {
  // Same argument order as the save: file, then object.
  std::string file = ArgText(base);
  THashNode* word = nullptr;
  TTextEditor& ed = EditorArg(base, "Tエディタ設定を読込", &word);
  // The read path is resolved first, and the native form is used for stat and the INI reads.
  const std::string native = NativePath(ResolveReadPath(base, file));
  struct stat st {};
  // A missing path or anything other than a regular file is skipped quietly.
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::string countText = ReadIniValue(native, word->Name, kCountKey);
  // The count must be one to six decimal digits, so std::stoi cannot fail or overflow here.
  if (countText.empty() || countText.size() > 6 ||
      !std::all_of(countText.begin(), countText.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return;
  // A count of 0 reads no lines, leaves bytes empty and changes nothing.
  const int count = std::stoi(countText);
  QByteArray bytes;
  for (int k = 0; k < count; ++k) {
    bool found = false;
    // Lines are read strictly in order from kobu_d0; the first missing one ends the load with
    // nothing applied.
    std::string hex = ReadIniValue(native, word->Name, kLineKey + std::to_string(k), &found);
    // An odd number of hex characters cannot form whole bytes.
    if (!found || hex.size() % 2 != 0) return;
    for (size_t i = 0; i < hex.size(); i += 2) {
      int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
      if (hi < 0 || lo < 0) return;
      // Two hex digits make one byte, high digit first: "4B" gives 0x4B.
      bytes.append(static_cast<char>(hi * 16 + lo));
    }
  }
  // A record that does not decode fails inside ApplyEditorSettings and leaves the editor as it
  // was.
  if (!bytes.isEmpty()) ApplyEditorSettings(&ed, bytes);
}

// The handler number each of these three commands is bound to; BindTextEditorHandlers installs
// them.
const THandlerBinding kBindings[] = {
    {368, CmdEditorSettingsPanel},
    {403, CmdSaveEditorSettings},
    {370, CmdLoadEditorSettings},
};

}  // namespace

// Built with the constructor's defaults, then set to the holder's record, so editors made after
// SetDefaultEditorSettings start from the new defaults.
QWidget* NewTextEditor(TKobuBase& /*base*/, QWidget* parent) {
  auto* ed = new TTextEditor(parent);
  ApplyEditorSettings(ed, Holder());
  return ed;
}

// True only for editors made by NewTextEditor.
bool IsTextEditor(const QWidget* w) { return dynamic_cast<const TTextEditor*>(w) != nullptr; }

// The text with the editor's own line ends; an empty string for any other widget.
QString EditorText(QWidget* editor) {
  TTextEditor* ed = Editor(editor);
  return ed ? ed->text() : QString();
}

void SetEditorText(QWidget* editor, const QString& text) {
  // Line ends are converted to "\n" first, and the text is set even while the editor is read-only.
  if (TTextEditor* ed = Editor(editor)) ed->Writable([&] { ed->setText(UnixLineEnds(text)); });
}

// Both outputs are 0 for a widget that is not an editor.
void EditorSelection(QWidget* editor, int& start, int& end) {
  start = end = 0;
  TTextEditor* ed = Editor(editor);
  if (!ed) return;
  // Scintilla gives byte positions; they are converted to UTF-16 offsets for the script.
  start = ed->U16Pos(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
  end = ed->U16Pos(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
}

void SetEditorSelection(QWidget* editor, int anchor, int caret) {
  TTextEditor* ed = Editor(editor);
  if (!ed) return;
  // Anchor and caret are passed in that order, so a caret before the anchor selects backwards.
  ed->SendScintilla(QsciScintillaBase::SCI_SETSEL, ed->BytePos(anchor), ed->BytePos(caret));
}

// The selected text as QScintilla returns it; an empty string for any other widget.
QString EditorSelectedText(QWidget* editor) {
  TTextEditor* ed = Editor(editor);
  return ed ? ed->selectedText() : QString();
}

void ReplaceEditorSelection(QWidget* editor, const QString& text) {
  // Like SetEditorText, this goes through even in read-only mode.
  if (TTextEditor* ed = Editor(editor)) ed->Writable([&] { ed->replaceSelectedText(UnixLineEnds(text)); });
}

// Line numbers start at 0; the column counts UTF-16 code units from the line start.
void EditorCaret(QWidget* editor, int& line, int& column) {
  line = column = 0;
  TTextEditor* ed = Editor(editor);
  if (!ed) return;
  // Scintilla's caret position, in bytes.
  long pos = ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  long l = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos);
  long lineStart = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, l);
  line = static_cast<int>(l);
  // Counted from the line start to the caret, so full-width characters count as one each.
  column = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_COUNTCODEUNITS, lineStart, pos));
}

// The position is set from the same 0-based line and UTF-16 column that EditorCaret returns.
void SetEditorCaret(QWidget* editor, int line, int column) {
  TTextEditor* ed = Editor(editor);
  if (!ed) return;
  long lines = ed->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
  // The line is clamped into the document, so a negative or too-large line gives the first or last
  // line.
  long l = std::clamp<long>(line, 0, lines - 1);
  long lineStart = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, l);
  long lineEnd = ed->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, l);
  long width = ed->SendScintilla(QsciScintillaBase::SCI_COUNTCODEUNITS, lineStart, lineEnd);
  // The column is clamped to the line's width, line ending not included.
  long col = std::clamp<long>(column, 0, width);
  // A column at or past the width goes to the line end itself.
  long pos = col >= width ? lineEnd : ed->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVECODEUNITS, lineStart, col);
  // Moves the caret there, clearing any selection.
  ed->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pos);
}

// False for any widget that is not an editor.
bool EditorReadOnly(QWidget* editor) {
  TTextEditor* ed = Editor(editor);
  return ed && ed->isReadOnly();
}

// Changes only what the user may do; script changes still go through Writable.
void SetEditorReadOnly(QWidget* editor, bool on) {
  if (TTextEditor* ed = Editor(editor)) ed->setReadOnly(on);
}

// An invalid QColor for any widget that is not an editor.
QColor EditorPaper(QWidget* editor) {
  TTextEditor* ed = Editor(editor);
  // The paper as stored in the record, made opaque.
  return ed ? QtColour(ed->Settings().Paper) : QColor();
}

void SetEditorPaper(QWidget* editor, const QColor& colour) {
  TTextEditor* ed = Editor(editor);
  // An invalid colour is ignored and the record stays as it was.
  if (!ed || !colour.isValid()) return;
  TEditorSettings s = ed->Settings();
  // Only the paper changes; the rest of the record is applied again as it was.
  s.Paper = PlainColour(colour.toRgb());
  ed->Apply(s);
}

// Only the face, size, bold and italic of the record change.
void SetEditorFont(QWidget* editor, const QFont& font) {
  TTextEditor* ed = Editor(editor);
  if (!ed) return;
  TEditorSettings s = ed->Settings();
  // An empty or blank family keeps the current face.
  if (!font.family().trimmed().isEmpty()) s.Family = font.family().toStdString();
  int points = font.pointSize();
  // A pixel-sized font is converted at 96 dpi, rounded to nearest: 13 px gives (936 + 48) / 96 =
  // 10 points.
  if (points <= 0 && font.pixelSize() > 0) points = (font.pixelSize() * 72 + 48) / 96;  // 96 dpi
  // No size known in either unit keeps the old size; any other size is clamped into the record's
  // range.
  if (points > 0) s.Size = std::clamp(points, 1, kMaxEditorFontPoints);
  s.Bold = font.bold();
  s.Italic = font.italic();
  ed->Apply(s);
}

// Calls `changed` after each text change.
void OnEditorChange(QWidget* editor, QObject* context, std::function<void()> changed) {
  TTextEditor* ed = Editor(editor);
  if (!ed) return;
  // The connection lasts as long as `context`, or the editor itself when context is null.
  QObject::connect(ed, &QsciScintilla::textChanged, context ? context : ed, [changed = std::move(changed)] { changed(); });
}

// The record as bytes; empty for any other widget.
QByteArray EditorSettings(QWidget* editor) {
  TTextEditor* ed = Editor(editor);
  return ed ? Serialise(ed->Settings()) : QByteArray();
}

// False, with the editor unchanged, for any other widget or a record that does not decode.
bool ApplyEditorSettings(QWidget* editor, const QByteArray& bytes) {
  TTextEditor* ed = Editor(editor);
  if (!ed) return false;
  // The record is read over a copy of the current settings, and Apply only runs after a good
  // parse.
  TEditorSettings s = ed->Settings();
  if (!Parse(bytes, s)) return false;
  ed->Apply(s);
  return true;
}

// A copy of the bytes new editors start from.
QByteArray DefaultEditorSettings() { return Holder(); }

// The record is read over fresh defaults, not over the current holder.
bool SetDefaultEditorSettings(const QByteArray& bytes) {
  TEditorSettings s;
  if (!Parse(bytes, s)) return false;
  // Stores the record as encoded again rather than the bytes given, so the holder always has one
  // form.
  Holder() = Serialise(s);
  return true;
}

// Returns the panel only when it is left open offscreen; nullptr when it has already been
// answered, or when the widget is not an editor.
QWidget* ShowEditorSettingsPanel(QWidget* editor) {
  TTextEditor* ed = Editor(editor);
  if (!ed) return nullptr;
  // The editor's top-level window is the parent, so the panel sits over it.
  auto* panel = new TfrmEditorSettings(ed, ed->window());
  // The panel frees itself when closed, in both the offscreen and the windowed case.
  panel->setAttribute(Qt::WA_DeleteOnClose);
  // Offscreen (console mode) nobody can answer a modal panel, and waiting for
  // it would stop the script for good: the panel is shown and the command
  // returns at once. In a window it is answered before the script goes on.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    panel->setModal(false);
    panel->show();
    return panel;
  }
  // Blocks until OK or Cancel; the panel is then deleted on close, so no pointer to it is
  // returned.
  panel->exec();
  return nullptr;
}

// Installs the three Tエディタ setting commands listed in kBindings.
void BindTextEditorHandlers() { BindHandlers(kBindings); }

}  // namespace kobu
