/*
 * Implements the script's string commands: each Cmd handler pulls its arguments off the base,
 * works on the Shift-JIS bytes through the Sjis helpers, and leaves its answer in それ (base.Sore).
 * Most handlers do this through SetResult, with the mark "s" for text or "e" for a number. Every
 * handler here reads its arguments from the last placeholder of its template back to the first, so
 * the template "?の,?を,?に" of 置換 is read as replacement, pattern, then text. The cutting commands
 * also write the remainder back to the word they cut from, unless that word is それ itself. kRows
 * binds each command name and template to its handler, and StringCommandRows hands the table out.
 */
#include "commands/string_commands.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "commands/args.h"
#include "commands/array_text.h"
#include "core/commandrow.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/kobubase.h"
#include "core/sjis.h"
#include "core/tabletext.h"
#include "core/terms.h"
#include "platform/cp932.h"

namespace kobu {

namespace {

// Numeric results go back to the script as decimal text, so 42 becomes "42".
std::string Decimal(long long v) { return std::to_string(v); }

// A size taken from script numbers must be one this machine can hold: more
// than its memory would only end in an allocation failure or the OOM killer.
void CheckSize(TKobuBase& base, unsigned long long size) {
  // Worked out once, on the first call: physical pages times page size, for example 2097152 pages
  // of 4096 bytes gives 8 GiB. When sysconf reports nothing usable the limit falls back to 4 GiB.
  static const unsigned long long limit = [] {
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    unsigned long long m = (pages > 0 && page > 0) ? static_cast<unsigned long long>(pages) * page : 1ull << 32;
    // Also capped at what a std::string can hold, so a size that passes here can still be used for
    // reserve or resize.
    return std::min<unsigned long long>(m, std::string().max_size());
  }();
  // The error message says there is not enough memory; the same message is used when reserve
  // throws.
  if (size > limit) ScriptError(base, "メモリが足りません。");
}

// Declared noreturn, so CutSource and CheckSpan can rely on control never coming back after a bad
// argument.
[[noreturn]] void BadArgument(TKobuBase& base, const char* commandUtf8) {
  ScriptError(base, "\"%s\"命令の引数に誤りがあります。", {RunningCommandName(base, commandUtf8)});
}

// 置換: every occurrence; the search resumes after each inserted replacement.
void CmdReplace(TKobuBase& base) {
  // Arguments come off last-to-first: replacement, then pattern, then the text (which is read as a
  // TValue rather than plain text).
  std::string replacement = ArgText(base), pattern = ArgText(base);
  TValue text = ArgValue(base);
  SetResult(base, SjisReplace(text, pattern, replacement, true), "s");
}

void CmdReplaceNth(TKobuBase& base) {
  std::string replacement = ArgText(base), pattern = ArgText(base);
  int32_t n = ArgInteger(base);
  TValue text = ArgValue(base);
  SetResult(base, SjisReplaceNth(text, pattern, replacement, n), "s");
}

void CmdCharPos(TKobuBase& base) {
  std::string pattern = ArgText(base), text = ArgText(base);
  // When the text is shorter than the pattern the answer is 0 without searching, e.g. pattern
  // "abc" in "ab".
  size_t pos = text.size() < pattern.size() ? 0 : SjisCharPos(pattern, text);
  SetResult(base, Decimal(static_cast<long long>(pos)), "e");
}

void CmdMid(TKobuBase& base) {
  // Count is read before start because the template puts the text first, then start, then count.
  long long count = IntegerText(ArgText(base), 0), start = IntegerText(ArgText(base), 0);
  std::string text = ArgText(base);
  // Start is a 1-based character position, the same convention CmdLeft relies on when it passes 1.
  SetResult(base, SjisCopy(text, start, count), "s");
}

void CmdMidB(TKobuBase& base) {
  long long count = IntegerText(ArgText(base), 0), start = IntegerText(ArgText(base), 0);
  std::string text = ArgText(base);
  // A start below 1 is taken as 1, so MIDB("abcdef", 0, 2) gives "ab".
  if (start < 1) start = 1;
  std::string out;
  // Counts in bytes, not characters, so a double-byte character can be split. A count of 0 or
  // less, or a start past the end, gives empty text. substr stops at the end, so start 5 and count
  // 10 on "abcdef" gives "ef".
  if (count > 0 && static_cast<unsigned long long>(start) <= text.size())
    out = text.substr(static_cast<size_t>(start - 1), static_cast<unsigned long long>(count));
  SetResult(base, std::move(out), "s");
}

void CmdLeft(TKobuBase& base) {
  int32_t n = ArgInteger(base);
  std::string text = ArgText(base);
  SetResult(base, SjisCopy(text, 1, n), "s");
}

void CmdRight(TKobuBase& base) {
  int32_t n = ArgInteger(base);
  std::string text = ArgText(base);
  long long count = static_cast<long long>(SjisCharCount(text));
  std::string out;
  // An n at least the character count returns the whole text, and an n of 0 or less leaves the
  // result empty. For example, "あいう" with n 2 gives count 3 and calls SjisCopy(text, 2, 2).
  if (n >= count) out = text;
  else if (n > 0) out = SjisCopy(text, count - n + 1, n);
  SetResult(base, std::move(out), "s");
}

void CmdCharCount(TKobuBase& base) {
  // Counts characters, so a double-byte character counts as one; CmdByteCount below counts every
  // byte.
  SetResult(base, Decimal(static_cast<long long>(SjisCharCount(ArgValue(base)))), "e");
}

void CmdByteCount(TKobuBase& base) {
  SetResult(base, Decimal(static_cast<long long>(ArgValue(base).size())), "e");
}

void CmdDropRight(TKobuBase& base) {
  long long n = ArgInteger(base);
  std::string text = ArgText(base);
  long long count = static_cast<long long>(SjisCharCount(text));
  // Keeps the first count - n characters: "abcde" with n 2 passes SjisCopy(text, 1, 3).
  SetResult(base, SjisCopy(text, 1, count - n), "s");
}

void CmdDropLeft(TKobuBase& base) {
  long long n = ArgInteger(base);
  std::string text = ArgText(base);
  long long count = static_cast<long long>(SjisCharCount(text));
  // Starts just after the dropped characters: "abcde" with n 2 passes SjisCopy(text, 3, 3).
  SetResult(base, SjisCopy(text, n + 1, count - n), "s");
}

// トリム writes the value only; the mark stays as it was.
void CmdTrim(TKobuBase& base) { base.Sore->Value = SjisTrim(ArgText(base)); }

void CmdRefrain(TKobuBase& base) {
  // The repeat count defaults to 0, and a count of 0 or less, or empty text, leaves the result
  // empty.
  long long n = IntegerText(ArgText(base), 0);
  std::string text = ArgText(base);
  std::string out;
  if (n > 0 && !text.empty()) {
    unsigned long long times = static_cast<unsigned long long>(n);
    // Checks that times * size fits before computing it, so the product handed to CheckSize and
    // reserve cannot wrap around to a small number.
    if (times > std::numeric_limits<unsigned long long>::max() / text.size()) ScriptError(base, "メモリが足りません。");
    CheckSize(base, times * text.size());
    try {
      // Reserving the full size once lets the loop append without reallocating; a failed
      // allocation becomes a script error instead of an uncaught exception.
      out.reserve(times * text.size());
    } catch (const std::bad_alloc&) {
      ScriptError(base, "メモリが足りません。");
    }
    for (unsigned long long k = 0; k < times; ++k) out += text;
  }
  SetResult(base, std::move(out), "s");
}

void CmdReserve(TKobuBase& base) {
  int32_t n = ArgInteger(base);
  std::string name = ArgName(base);
  // An unknown name creates a new text variable, so 確保 can declare a buffer as well as resize one.
  THashNode* node = base.Words.Find(name, false);
  if (!node) {
    node = CreateVariable(base, name, "s");
  }
  // A negative size is taken as 0, which empties the value.
  size_t size = n > 0 ? static_cast<size_t>(n) : 0;
  CheckSize(base, size);
  try {
    // Growing pads with NUL bytes and shrinking truncates; bytes below the new size keep their old
    // values, which the binary commands then read and write.
    node->Value.resize(size, '\0');
  } catch (const std::bad_alloc&) {
    ScriptError(base, "メモリが足りません。");
  }
}

// The text a cutting command works on: an existing word's value, or else the
// argument evaluated, which must not be empty.
std::string CutSource(TKobuBase& base, const std::string& raw, THashNode*& node, const char* commandUtf8) {
  // The node is passed back so the caller knows whether there is a word to write the remainder
  // into. It stays null when the argument was only an expression.
  node = base.Words.Find(raw, false);
  if (node) return node->Value;
  std::string v = EvaluateArgument(base, raw);
  if (v.empty()) BadArgument(base, commandUtf8);
  return v;
}

void CmdCut(TKobuBase& base) {
  std::string separator = ArgText(base), raw = ArgName(base);
  // The text mark is set first, so even the empty-separator early return leaves それ marked as text.
  base.Sore->TypeMark = "s";
  // An empty separator gives an empty result and leaves the source word untouched.
  if (separator.empty()) {
    base.Sore->Value.clear();
    return;
  }
  THashNode* node = nullptr;
  std::string source = CutSource(base, raw, node, "切り取る");
  TCut cut = CutToken(separator, source);
  base.Sore->Value = std::move(cut.head);
  // Only a real word other than それ gets the remainder; when the source is それ, its value is left as
  // the head just assigned.
  if (node && node != base.Sore) node->Value = std::move(cut.rest);
}

void CmdCutEscaped(TKobuBase& base) {
  std::string escape = ArgText(base), separator = ArgText(base), raw = ArgName(base);
  // The escape character must be exactly one byte; the message asks for a single half-width
  // character such as a backslash.
  if (escape.size() != 1)
    ScriptError(base, "\"%s\"命令の引数に誤りがあります。判別文字は \\などの半角１文字で指定。", {RunningCommandName(base, "判別して切り取る")});
  if (separator.empty()) {
    base.Sore->Value.clear();
    return;
  }
  THashNode* node = nullptr;
  std::string source = CutSource(base, raw, node, "判別して切り取る");
  std::string_view s = source;
  std::string head, rest;
  size_t i = 0;
  // When no separator is found, head takes the whole source and rest stays empty, so the source
  // word is emptied.
  while (i < s.size()) {
    if (s.compare(i, separator.size(), separator) == 0) {
      // The separator itself is dropped: it goes neither to the head nor to the remainder.
      rest = s.substr(i + separator.size());
      break;
    }
    // Steps by whole characters, so a separator is never matched starting on the second byte of a
    // double-byte character.
    size_t n = CharLenAt(s, i);
    // With escape "\" and separator ",", the source "a\,b,c" gives head "a\,b" and remainder "c":
    // the escape and the comma after it are copied together. An escape as the very last byte is
    // copied alone.
    if (n == 1 && s[i] == escape[0] && i + 1 < s.size()) {
      // The escaped character is copied without being tested as a separator.
      n = 1 + CharLenAt(s, i + 1);
    }
    head.append(s.substr(i, n));
    i += n;
  }
  SetResult(base, std::move(head), "s");
  if (node && node != base.Sore) node->Value = std::move(rest);
}

void CmdCutRange(TKobuBase& base) {
  std::string endMarker = ArgText(base), startMarker = ArgText(base), raw = ArgName(base);
  // Unlike 切り取る, this command needs an existing word; a plain expression is rejected.
  THashNode* node = base.Words.Find(raw, false);
  if (!node)
    ScriptError(base, "\"%s\"命令の引数に誤りがあります。１番目の引数は、変数である必要があります。",
                {RunningCommandName(base, "範囲を切り取る")});
  // The value is read before それ is emptied, so それ itself can be the source.
  std::string v = node->Value;
  SetResult(base, std::string(), "s");
  // With no start marker, それ stays empty and the source is unchanged.
  size_t b = SjisFindFrom(startMarker, v, 0);
  if (b == std::string::npos) return;
  // The end marker may be the start marker itself.
  size_t e = SjisFindFrom(endMarker, v, b);
  // For "x<b>y</b>z" with markers "<b>" and "</b>": b is 1 and the end marker is found at 5, so e
  // becomes 9. それ gets "<b>y</b>" and the word keeps "xz". A missing end marker cuts to the end of
  // the text.
  e = e == std::string::npos ? v.size() : e + endMarker.size();
  base.Sore->Value = v.substr(b, e - b);
  if (node != base.Sore) node->Value = v.substr(0, b) + v.substr(e);
}

void CutEnd(TKobuBase& base, bool left) {
  int32_t n = ArgInteger(base);
  std::string raw = ArgName(base);
  // The argument is evaluated before the count is checked, so its evaluation happens even when
  // nothing is cut.
  std::string text = EvaluateArgument(base, raw);
  base.Sore->TypeMark = "s";
  // A count below 1 or an empty name gives empty text and writes nothing back.
  if (n < 1 || raw.empty()) {
    base.Sore->Value.clear();
    return;
  }
  long long count = static_cast<long long>(SjisCharCount(text));
  // For "abcde" with n 2, the left cut passes SjisCopy(text, 1, 2) and the right cut passes
  // SjisCopy(text, 4, 2).
  std::string piece = left ? SjisCopy(text, 1, n) : SjisCopy(text, count - n + 1, n);
  // The part kept is the other side: SjisCopy(text, 3, 3) for the left cut and SjisCopy(text, 1,
  // 3) for the right cut of "abcde".
  std::string kept = left ? SjisCopy(text, n + 1, count - n) : SjisCopy(text, 1, count - n);
  base.Sore->Value = std::move(piece);
  // A string literal or それ itself is never written back.
  if (raw == base.Sore->Name || raw[0] == '"' || raw[0] == '`') return;
  // Only a name that is already a word is updated; any other expression just yields the piece.
  if (THashNode* node = base.Words.Find(raw, false)) node->Value = std::move(kept);
}

void CmdCutLeft(TKobuBase& base) { CutEnd(base, true); }
void CmdCutRight(TKobuBase& base) { CutEnd(base, false); }

void CmdParagraph(TKobuBase& base) {
  // The paragraph number defaults to -1. A negative number, or 0 (which no paragraph matches),
  // leaves the result empty, because paragraphs count from 1.
  long long n = IntegerText(ArgText(base), -1);
  std::string text = ArgText(base);
  SetResult(base, std::string(), "s");
  if (n < 0) return;
  std::string_view t = text;
  size_t i = 0;
  for (long long para = 1; i < t.size(); ++para) {
    size_t start = i, j = i;
    // Only a line end followed by another CR ends a paragraph.
    while (j < t.size()) {
      // In "a\r\n\r\nb" the CR at 1 is followed by LF and then another CR, so paragraph 1 ends
      // there.
      if (t[j] == '\r') {
        size_t k = j + 1;
        if (k < t.size() && t[k] == '\n') ++k;
        if (k < t.size() && t[k] == '\r') break;
      }
      j += CharLenAt(t, j);
    }
    i = j;
    while (i < t.size() && (t[i] == '\r' || t[i] == '\n')) ++i;
    if (para == n) {
      // The paragraph keeps its trailing line ends: paragraph 1 of that example is "a\r\n\r\n". A
      // number past the last paragraph leaves それ empty.
      base.Sore->Value = std::string(t.substr(start, i - start));
      return;
    }
  }
}

std::string SettingValue(TKobuBase& base, TSettingWord w, const char* fallback) {
  // The settings slot is null when no variable was registered for it, and then the fallback text
  // is used.
  THashNode* node = base.Settings[w];
  return node ? node->Value : std::string(fallback);
}

void CmdWrap(TKobuBase& base) {
  int32_t w = ArgInteger(base);
  std::string text = ArgText(base);
  // A width of 0 or less returns the text unchanged.
  if (w <= 0) {
    SetResult(base, std::move(text), "s");
    return;
  }
  long double tabNumber = std::trunc(TextToNumber(SettingValue(base, swTabCount, "8")));
  // The tab width is truncated; a value outside plus or minus 1e9, or NaN (which fails both
  // comparisons), falls back to 8 columns.
  long long tab = (tabNumber >= -1e9L && tabNumber <= 1e9L) ? static_cast<long long>(tabNumber) : 8;
  // An empty forbidden list turns off hanging characters entirely.
  std::string forbidden = SettingValue(base, swLineHeadForbidden, "");
  std::string_view s = text;
  std::string out;
  long long c = 0;
  size_t i = 0;
  // At most one forbidden character is pulled onto the end of the line before the break, so a run
  // of them still lets later ones start the next line.
  auto lineBreak = [&] {
    if (!forbidden.empty() && i < s.size()) {
      size_t n = CharLenAt(s, i);
      if (SjisFind(s.substr(i, n), forbidden, 1)) {
        // A character that may not begin a line hangs at the end of this one.
        out.append(s.substr(i, n));
        i += n;
      }
    }
    out += "\r\n";
    c = 0;
  };
  bool fresh = false;  // right after a break the next character is never broken again
  while (i < s.size()) {
    size_t n = CharLenAt(s, i);
    // A double-byte character takes two columns and breaks first if it would pass the width: with
    // w 5 and c 4 it needs 6, so the line ends.
    if (n == 2) {
      if (!fresh && c + 2 > w) {
        lineBreak();
        fresh = true;
        // The loop goes round without advancing, so the same character is placed after the break;
        // fresh lets it through even when it is wider than w.
        continue;
      }
      out.append(s.substr(i, 2));
      c += 2;
      i += 2;
      fresh = false;
      continue;
    }
    // A single byte breaks only once the width is already reached, so plain text fills exactly w
    // columns. A tab can push c past w.
    if (!fresh && c >= w) {
      lineBreak();
      fresh = true;
      continue;
    }
    fresh = false;
    char b = s[i];
    if (b == '\t') {
      out += '\t';
      c += tab;
      ++i;
    } else if (b == '\r' || b == '\n') {
      // CR LF is one line end; a bare CR or LF is one too, so a blank line
      // written with bare line ends is kept.
      ++i;
      if (b == '\r' && i < s.size() && s[i] == '\n') ++i;
      // Every line end in the text comes out as CR LF, and it goes through lineBreak, so a
      // forbidden character right after it hangs on the previous line.
      lineBreak();
      fresh = true;
    } else {
      out += b;
      ++c;
      ++i;
    }
  }
  SetResult(base, std::move(out), "s");
}

void CmdCompare(TKobuBase& base) {
  std::string b = ArgText(base), a = ArgText(base);
  // An exact byte comparison, answered as "1" or "0".
  SetResult(base, a == b ? "1" : "0", "e");
}

void CmdOccurrences(TKobuBase& base) {
  std::string pattern = ArgText(base), text = ArgText(base);
  SetResult(base, Decimal(static_cast<long long>(SjisCount(pattern, text))), "e");
}

void CmdStripTags(TKobuBase& base) { SetResult(base, StripTags(ArgText(base)), "s"); }

// Only single-byte characters are changed, so a trailing byte of a double-byte character that
// falls in the ASCII letter range is left alone.
std::string MapAscii(std::string_view s, bool upper) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); i += CharLenAt(out, i)) {
    char& c = out[i];
    if (CharLenAt(out, i) != 1) continue;
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The earlier of two searches, npos when both fail.
size_t FindEither(std::string_view a, std::string_view b, std::string_view text, size_t from) {
  // npos is the largest size_t, so std::min picks whichever search succeeded.
  return std::min(SjisFindFrom(a, text, from), SjisFindFrom(b, text, from));
}

void CmdExtractTags(TKobuBase& base) {
  std::string name = ArgText(base), html = ArgText(base);
  // "<td>" is accepted the same as "td".
  if (name.size() >= 2 && name.front() == '<' && name.back() == '>') name = name.substr(1, name.size() - 2);
  // Only the all-lower and all-upper spellings are searched, so a tag written in mixed case, such
  // as "<Td", is not found.
  std::string lower = MapAscii(name, false), upper = MapAscii(name, true);
  std::string out;
  const size_t npos = std::string::npos;
  size_t pos = 0;
  while (pos < html.size()) {
    size_t q = FindEither("<" + lower, "<" + upper, html, pos);
    if (q == npos) break;
    size_t gt = SjisFindFrom(">", html, q + 1);
    // The loop stops when there is no '>' or when '>' is the last byte.
    if (gt == npos || gt + 1 >= html.size()) break;
    size_t end = gt;
    // The closing tag is searched after the opening tag's '>'. Without one, only the opening tag
    // is copied; a closing tag with no '>' copies to the end.
    size_t close = FindEither("</" + lower, "</" + upper, html, gt + 1);
    if (close != npos) {
      size_t g = SjisFindFrom(">", html, close + 2);
      end = g == npos ? html.size() - 1 : g;
    }
    // For "<p>a</p><p>b</p>" with name "p" the result is "<p>a</p>\r\n<p>b</p>\r\n": each element
    // is followed by CR LF.
    out.append(html, q, end - q + 1);
    out += "\r\n";
    pos = end;
  }
  SetResult(base, std::move(out), "s");
}

// Form names are matched case-insensitively for ASCII letters, so "dword" works the same as
// "DWORD".
std::string UpperForm(std::string form) { return MapAscii(form, true); }

// The bytes [offset, offset + width) must lie inside the value.
void CheckSpan(TKobuBase& base, const THashNode* node, long long offset, size_t width, const char* commandUtf8) {
  // The check uses unsigned arithmetic so that a large offset plus width is compared without going
  // negative.
  if (offset < 0 || static_cast<unsigned long long>(offset) + width > node->Value.size())
    BadArgument(base, commandUtf8);
}

unsigned long long ReadLE(const std::string& v, size_t offset, int width) {
  unsigned long long r = 0;
  // Reads little-endian: the bytes 01 02 give 0x0201, which is 513.
  for (int k = width - 1; k >= 0; --k) r = (r << 8) | static_cast<unsigned char>(v[offset + k]);
  return r;
}

void CmdBinaryGet(TKobuBase& base) {
  std::string form = UpperForm(ArgText(base));
  int32_t p = ArgInteger(base);
  THashNode* node = ArgWord(base, false);
  // Positions are 1-based; 1, 0 and negative positions all read from the first byte.
  long long offset = p >= 2 ? p - 1 : 0;
  const char* cmd = "バイナリ取得";
  const std::string& v = node->Value;
  if (form == "CHAR") {
    CheckSpan(base, node, offset, 1, cmd);
    SetLastValue(base, std::string(1, v[offset]), "s");
  } else if (form == "BYTE") {
    CheckSpan(base, node, offset, 1, cmd);
    SetLastValue(base, Decimal(static_cast<long long>(ReadLE(v, offset, 1))), "e");
  } else if (form == "WORD") {
    CheckSpan(base, node, offset, 2, cmd);
    SetLastValue(base, Decimal(static_cast<long long>(ReadLE(v, offset, 2))), "e");
  } else if (form == "DWORD") {
    CheckSpan(base, node, offset, 4, cmd);
    SetLastValue(base, Decimal(static_cast<long long>(ReadLE(v, offset, 4))), "e");
  } else if (form == "INT") {
    CheckSpan(base, node, offset, 4, cmd);
    // The same four bytes are read as signed here, so FF FF FF FF gives -1 while DWORD gives
    // 4294967295.
    SetLastValue(base, Decimal(static_cast<int32_t>(static_cast<uint32_t>(ReadLE(v, offset, 4)))), "e");
  } else if (form == "CHAR*") {
    CheckSpan(base, node, offset, 1, cmd);
    // CHAR* reads up to the first NUL or the end of the value, and a non-empty result gets one NUL
    // appended. It writes それ's value directly, and a form that matches none of these cases changes
    // nothing.
    size_t z = v.find('\0', offset);
    if (z == std::string::npos) z = v.size();
    std::string out = v.substr(offset, z - offset);
    if (!out.empty()) out += '\0';
    base.Sore->Value = std::move(out);
  }
}

void RangeCheck(TKobuBase& base, long double v, long double lo, long double hi, const std::string& text) {
  if (!(v >= lo && v <= hi)) ScriptError(base, "数値\"%s\"は範囲外です。", {text});
}

void WriteLE(std::string& v, size_t offset, unsigned long long x, int width) {
  for (int k = 0; k < width; ++k) v[offset + k] = static_cast<char>((x >> (8 * k)) & 0xFF);
}

void CmdBinarySet(TKobuBase& base) {
  std::string form = UpperForm(ArgText(base));
  int32_t p = ArgInteger(base);
  THashNode* node = ArgWord(base, false);
  std::string value = ArgText(base);
  // Unlike 取得, there is no clamping: a position of 0 or less gives a negative offset, which
  // CheckSpan rejects.
  long long offset = static_cast<long long>(p) - 1;
  const char* cmd = "バイナリ設定";
  // Truncated toward zero, so -3.7 is written as -3.
  long double x = std::trunc(TextToNumber(value));
  std::string& v = node->Value.Edit();
  if (form == "CHAR") {
    CheckSpan(base, node, offset, 1, cmd);
    // Only the first byte of the value is stored, or NUL when the value is empty.
    v[offset] = value.empty() ? '\0' : value[0];
  } else if (form == "BYTE") {
    CheckSpan(base, node, offset, 1, cmd);
    // BYTE wraps instead of failing: 300 becomes 44 and -1 becomes 255. A non-finite value is
    // stored as 0.
    long double m = std::isfinite(x) ? std::fmod(x, 256.0L) : 0;
    if (m < 0) m += 256;
    v[offset] = static_cast<char>(static_cast<unsigned>(m));
  } else if (form == "WORD" || form == "DWORD") {
    int width = form == "WORD" ? 2 : 4;
    // WORD and DWORD share the unsigned 32-bit range check, and WORD then keeps only the low two
    // bytes: 65537 is written as 01 00.
    RangeCheck(base, x, 0, 4294967295.0L, value);
    CheckSpan(base, node, offset, width, cmd);
    WriteLE(v, offset, static_cast<unsigned long long>(x), width);
  } else if (form == "INT") {
    RangeCheck(base, x, -2147483648.0L, 2147483647.0L, value);
    CheckSpan(base, node, offset, 4, cmd);
    // Two's complement: -2 is written as FE FF FF FF.
    WriteLE(v, offset, static_cast<uint32_t>(static_cast<int32_t>(x)), 4);
  } else if (form == "CHAR*") {
    size_t z = value.find('\0');
    if (z != std::string::npos) value.resize(z);
    // The span must hold the text plus its terminator, so "ab" at position 1 needs 3 bytes.
    CheckSpan(base, node, offset, value.size() + 1, cmd);
    // The replaced length equals the inserted length, so the value's size never changes.
    v.replace(offset, value.size(), value);
    v[offset + value.size()] = '\0';
  }
}

void CmdBinaryDump(TKobuBase& base) { SetResult(base, BinaryDump(ArgText(base)), "s"); }

// 行数: physical lines of a word's value; それ's mark stays as it was.
void CmdLineCount(TKobuBase& base) {
  std::string name = ArgName(base);
  // A name in backquotes, such as `x`, is looked up as x.
  if (name.size() >= 2 && name.front() == '`' && name.back() == '`') name = name.substr(1, name.size() - 2);
  THashNode* node = base.Words.Find(name, false);
  if (!node) ScriptError(base, "変数\"%s\"が見つかりません。", {name});
  // A dictionary is counted through its name-value list; a dictionary node with no dictionary
  // counts as empty text.
  TValue text = node->Kind == wkDictionary ? TValue(node->Dict ? node->Dict->NameValueList() : std::string())
                                           : node->Value;
  base.Sore->Value = Decimal(static_cast<long long>(ReadArrayText(text).size()));
}

// 区切る: one table row per piece, so pieces holding quotes or commas come back quoted.
void CmdSplit(TKobuBase& base) {
  std::string separator = ArgText(base), text = ArgText(base);
  TTableRows rows;
  // Each piece becomes a row with a single cell.
  for (auto& piece : SplitAtSeparator(text, separator)) rows.push_back({std::move(piece)});
  SetResult(base, WriteTableText(rows), "s");
}

void CmdTableTag(TKobuBase& base) {
  std::string attributes = ArgText(base);
  // The attributes come off first, then the table text, which is parsed with ReadTableText and
  // wrapped in a table tag.
  SetResult(base, HtmlTable(ReadTableText(ArgText(base)), attributes), "s");
}

// Several names share one handler, for example 文字数 and LEN, 何文字目 and POS, MID and 切り出す, and トリム
// and 前後の空白削除. Where they share a handler, the two rows also carry the same number.
const TCommandRow kRows[] = {
    {"文字数", "?の", "文字列?の文字数を返す", 92, CmdCharCount},
    {"バイト数", "?の", "文字列?のバイト数を返す", 122, CmdByteCount},
    {"行数", "?の", "変数?の行数を返す", 4, CmdLineCount},
    {"置換", "?の,?を,?に", "文字列?の中の?を全て?に置き換える", 7, CmdReplace},
    {"単置換", "?で,?個目の,?を,?に", "文字列?で,?個目の?だけを?に置き換える", 8, CmdReplaceNth},
    {"何文字目", "?の中で,?が", "文字列?の中で?が何文字目にあるかを返す", 47, CmdCharPos},
    {"リフレイン", "?を,?度", "文字列?を?回繰り返した文字列を返す", 9, CmdRefrain},
    {"確保", "?に,?バイトを", "変数?の大きさを?バイトにする", 10, CmdReserve},
    {"LEN", "?", "文字列?の文字数を返す", 92, CmdCharCount},
    {"LENB", "?", "文字列?のバイト数を返す", 122, CmdByteCount},
    {"RIGHT", "?,?", "文字列?の右端から?文字を返す", 14, CmdRight},
    {"LEFT", "?,?", "文字列?の左端から?文字を返す", 15, CmdLeft},
    {"MID", "?の中で,?から,?つ", "文字列?の?文字目から?文字を返す", 48, CmdMid},
    {"MIDB", "?,?,?", "文字列?の?バイト目から?バイトを返す", 16, CmdMidB},
    {"POS", "?,?", "文字列?の中で?が何文字目にあるかを返す", 47, CmdCharPos},
    {"文比較", "?と,?で", "文字列?と?が等しいか調べる", 17, CmdCompare},
    {"出現回数", "?で,?の", "文字列?の中に?が現れる回数を返す", 18, CmdOccurrences},
    {"区切る", "?を,?で", "文字列?を区切り文字?で区切って配列にする", 21, CmdSplit},
    {"切り出す", "?の中で,?から,?つ", "文字列?の?文字目から?文字を返す", 48, CmdMid},
    {"段落を切り出す", "?から,?番目の", "文字列?から?番目の段落を切り出す", 22, CmdParagraph},
    {"行揃え", "?を,?バイトで", "文字列?を?バイトごとに折り返す", 23, CmdWrap},
    {"左端を切り取る", "?から,?文字", "変数?の左端から?文字を切り取る", 24, CmdCutLeft},
    {"右端を切り取る", "?から,?文字", "変数?の右端から?文字を切り取る", 25, CmdCutRight},
    {"切り取る", "?の,?までを", "変数?の区切り文字?までを切り取る", 26, CmdCut},
    {"範囲を切り取る", "?の,?から,?までの", "変数?の中の?から?までを切り取る", 27, CmdCutRange},
    {"判別して切り取る", "?の,?までを,?で", "変数?の?までを、判別文字?を考慮して切り取る", 28, CmdCutEscaped},
    {"前後の空白削除", "?の", "文字列?の前後の空白を削除する", 72, CmdTrim},
    {"トリム", "?を", "文字列?の前後の空白を削除する", 72, CmdTrim},
    {"右端削除", "?から,?文字", "文字列?から右端の?文字を削除する", 29, CmdDropRight},
    {"左端削除", "?から,?文字", "文字列?から左端の?文字を削除する", 30, CmdDropLeft},
    {"タグ削除", "?から", "文字列?からタグを削除する", 31, CmdStripTags},
    {"タグ切り出し", "?から,?の", "HTML?からタグ?の要素を切り出す", 32, CmdExtractTags},
    {"テーブルタグで囲む", "?を,?で", "表?を属性?のTABLEタグで囲む", 33, CmdTableTag},
    {"バイナリ取得", "?の,?を,?形式で", "変数?の?バイト目から?形式の値を読む", 34, CmdBinaryGet},
    {"バイナリ設定", "?を,?の,?に,?形式で", "値?を変数?の?バイト目に?形式で書く", 35, CmdBinarySet},
    {"バイナリダンプ", "?を", "文字列?を16進数でダンプする", 36, CmdBinaryDump},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole program.
std::span<const TCommandRow> StringCommandRows() { return kRows; }

}  // namespace kobu
