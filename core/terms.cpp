/*
 * Turns script text into values: literals (double-quoted with escapes and embedded {expressions},
 * backquoted with doubled backquotes, or the hexadecimal held form), numbers, parenthesised
 * groups, negation, and words whose kind decides whether a value is read, something is run, or a
 * possessive or element is looked up. EvaluateArgument is the entry for a whole argument: it tries
 * the compiled path, then reads one term with ReadTerm and joins further terms with & or passes
 * the rest to the expression evaluator. ReadTerm, EvaluateLiteral and ReadIndex call each other
 * recursively, and each leaves the kind of its result in base.LastTypeMark, which EvaluateArgument
 * reads to choose between string continuation and numeric evaluation. Element reads parse table
 * text and, while the statement cache is enabled, keep the parsed rows on the value.
 */
#include "core/terms.h"

#include "core/convtohalf.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/kobubase.h"
#include "core/preprocess.h"
#include "core/readers.h"
#include "core/runcontrol.h"
#include "core/sjis.h"
#include "core/statement.h"
#include "core/statement_cache.h"
#include "core/tabletext.h"
#include "platform/cp932.h"
#include "system/dll_calls.h"

namespace kobu {

// A value that ends in a lone lead byte cannot be quoted: the byte would take
// the closing backquote as its second half. Such a value travels as its bytes
// in hexadecimal between two 0x01 bytes, a form only this runtime writes.
constexpr char kHeldMark = '\x01';

std::string QuoteLiteral(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '`';
  for (size_t i = 0; i < value.size();) {
    size_t len = CharLenAt(value, i);
    if (len == 1 && IsLeadByte(static_cast<unsigned char>(value[i]))) {
      static const char digits[] = "0123456789ABCDEF";
      // A lone lead byte anywhere switches to the held form: the backquoted text built so far is
      // thrown away, and the whole value, not just the rest, is written as two uppercase hex
      // digits per byte, so a three-byte value becomes six digits between the two marks.
      out.assign(1, kHeldMark);
      for (unsigned char c : value) {
        out += digits[c >> 4];
        out += digits[c & 15];
      }
      out += kHeldMark;
      return out;
    }
    // Each backquote is doubled, so a`b becomes `a``b`; ReadBackQuoted and ReadLiteralSpan read a
    // doubled one as part of the literal.
    if (len == 1 && value[i] == '`') out += '`';
    out.append(value.data() + i, len);
    i += len;
  }
  out += '`';
  return out;
}

namespace {

// At kHeldMark: the value QuoteLiteral wrote in hexadecimal.
std::string ReadHeldValue(const char*& p) {
  std::string out;
  ++p;
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  // Digits are taken in pairs and stop at the closing mark, at the end of the text, or when a pair
  // would be cut short; the digit map expects 0-9 and A-F as QuoteLiteral writes them.
  while (p[0] && p[0] != kHeldMark && p[1] && p[1] != kHeldMark) {
    out += static_cast<char>(digit(p[0]) << 4 | digit(p[1]));
    p += 2;
  }
  while (*p && *p != kHeldMark) ++p;
  if (*p) ++p;
  return out;
}

}  // namespace

std::string ReadLiteralSpan(TKobuBase& base, const char*& p) {
  // Only the extent is found here; escapes and {} are left to EvaluateLiteral, so the span keeps
  // both quotes. Not at a quote: an empty string, with p left after the blanks.
  SkipBlanks(p);
  const char* s = p;
  if (*p == '"') {
    ++p;
    for (;;) {
      if (!*p) ScriptError(base, "対応するカッコ \" または 」 がありません。");
      if (*p == '"') break;
      // A backslash protects the next byte, so \" does not close the literal; a backslash at the
      // very end falls through to the unterminated-literal error.
      if (*p == '\\') {
        ++p;
        if (!*p) continue;
      }
      p += CharLen(p);
    }
    ++p;
    return std::string(s, p - s);
  }
  if (*p == '`') {
    ++p;
    for (;;) {
      if (!*p) ScriptError(base, "対応するカッコ ` または 』 がありません。");
      if (*p == '`') {
        if (p[1] == '`') {
          p += 2;
          continue;
        }
        break;
      }
      p += CharLen(p);
    }
    ++p;
    return std::string(s, p - s);
  }
  return std::string();
}

const char* MatchingParenthesis(const char* p) {
  int depth = 1;
  while (*p) {
    if (*p == '"' || *p == '`') {
      // Parentheses inside literals do not count; an open literal runs to the end.
      char q = *p++;
      while (*p) {
        // Inside a double-quoted literal a backslash and the whole character after it are skipped
        // together, so neither \" nor \) affects the count.
        if (q == '"' && *p == '\\' && p[1]) { p += 1 + CharLen(p + 1); continue; }
        if (*p == q) {
          if (q == '`' && p[1] == '`') { p += 2; continue; }
          break;
        }
        p += CharLen(p);
      }
      if (*p) ++p;
      continue;
    }
    // For a(b)c)d read after the opening "(", depth goes 1 to 2 at "(", back to 1 at the first
    // ")", and the second ")" is returned.
    if (*p == '(') ++depth;
    else if (*p == ')' && --depth == 0) return p;
    p += CharLen(p);
  }
  return nullptr;
}

std::string ReadGroup(TKobuBase& base, const char*& p) {
  SkipBlanks(p);
  // Not at a group: an empty string, with p left after the blanks.
  if (*p != '(') return std::string();
  const char* s = ++p;
  const char* close = MatchingParenthesis(s);
  if (!close) {
    // p is moved to the end of the text before the error is raised.
    p += std::char_traits<char>::length(p);
    ScriptError(base, "\")\"が対応していません。");
  }
  p = close + 1;
  return std::string(s, close - s);
}

namespace {

const char* kZenN = "\x82\x8E";    // ｎ
const char* kZenT = "\x82\x94";    // ｔ
const char* kZenYen = "\x81\x8F";  // ￥
const char* kZenLBrace = "\x81\x6F";
const char* kZenRBrace = "\x81\x70";

bool At2(const char* p, const char* two) { return p[0] == two[0] && p[1] == two[1]; }

void SkipAmpersandAfterLiteral(const char*& p) {
  SkipBlanks(p);
  if (*p == '&') ++p;
}

// The body of a double-quote literal, p after the opening quote.
std::string ReadDoubleQuoted(TKobuBase& base, const char*& p) {
  std::string v;
  for (;;) {
    if (!*p) ScriptError(base, "文字列\"%s\"の最後に」がありません。", {v});
    size_t len = CharLen(p);
    if ((len == 1 && *p == '\\') || (len == 2 && At2(p, kZenYen))) {
      p += len;
      size_t n = CharLen(p);
      // An escape at the end of the text reads nothing and loops back to the unterminated-literal
      // error.
      if (n == 0) continue;
      if ((n == 1 && *p == 'n') || (n == 2 && At2(p, kZenN))) v += "\r\n";
      else if ((n == 1 && *p == 't') || (n == 2 && At2(p, kZenT))) v += '\t';
      else v.append(p, n);
      p += n;
      continue;
    }
    // An embedded {expression} runs to the next half- or full-width closing brace or the end of
    // the text; it is converted to half-width and evaluated as an argument.
    if ((len == 1 && *p == '{') || (len == 2 && At2(p, kZenLBrace))) {
      p += len;
      std::string expr;
      while (*p) {
        size_t n = CharLen(p);
        if ((n == 1 && *p == '}') || (n == 2 && At2(p, kZenRBrace))) { p += n; break; }
        expr.append(p, n);
        p += n;
      }
      v += EvaluateArgument(base, TConvToHalf::Instance().Convert(expr));
      continue;
    }
    if (len == 1 && *p == '"') {
      ++p;
      // Only a half-width quote closes; a following & joiner is swallowed so EvaluateLiteral goes
      // straight to the next piece.
      SkipAmpersandAfterLiteral(p);
      return v;
    }
    v.append(p, len);
    p += len;
  }
}

// The body of a backquote literal, p after the opening backquote.
std::string ReadBackQuoted(const char*& p) {
  std::string v;
  while (*p) {
    if (*p == '`') {
      if (p[1] == '`') { v += '`'; p += 2; continue; }
      ++p;
      break;
    }
    size_t n = CharLen(p);
    v.append(p, n);
    p += n;
  }
  SkipAmpersandAfterLiteral(p);
  return v;
}

// An index after "#": a group as an expression, otherwise one term.
std::string ReadIndex(TKobuBase& base, const char*& p) {
  if (*p == '(') {
    std::string g = ReadGroup(base, p);
    return EvaluateExpressionText(base, g);
  }
  // A word is read first and then taken as a term by itself, so in B#I#J the
  // first index is I's value, not an element of it.
  const char* start = p;
  std::string word = ReadWord(base, p);
  // An empty word or a following call is reread from the start as a full term; otherwise the word
  // alone is the term, leaving the next # for ElementAccess.
  if (word.empty() || *p == '(') {
    p = start;
    return ReadTerm(base, p, nullptr);
  }
  const char* q = word.c_str();
  return ReadTerm(base, q, nullptr);
}

// name=value lines: the value of the line named `key`.
std::string LineValue(std::string_view text, std::string_view key) {
  // Lines split at CR, LF or CR LF; the name is the text before the first "=" trimmed of spaces
  // and tabs, the value everything after it untrimmed. The first matching line wins, so key b in
  // "a=1\r\n b =2" gives "2"; a line without "=" matches on its whole text and gives empty, as
  // does a missing key.
  size_t i = 0;
  while (i < text.size()) {
    size_t e = i;
    while (e < text.size() && text[e] != '\r' && text[e] != '\n') e += CharLenAt(text, e);
    std::string_view line = text.substr(i, e - i);
    size_t eq = 0;
    while (eq < line.size() && line[eq] != '=') eq += CharLenAt(line, eq);
    std::string_view name = line.substr(0, eq);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (name == key) return eq < line.size() ? std::string(line.substr(eq + 1)) : std::string();
    i = e;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return std::string();
}

std::string ReadPossessive(TKobuBase& base, THashNode* owner, const std::string& ownerName,
                           const char*& p) {
  std::string key = (*p == '(') ? ReadGroup(base, p) : ReadWord(base, p);
  // At most 64 hops through variables that name other words; a longer chain ends in the error
  // below.
  for (int hops = 0; hops < 64; ++hops) {
    switch (owner->Kind) {
      case wkVariable: {
        // The variable's value is taken as a word name; a non-variable word other than the owner
        // becomes the new owner and the lookup repeats.
        std::string named = EvaluateArgument(base, owner->Name);
        THashNode* other = base.Words.Find(named, false);
        if (other && other->Kind != wkVariable && other != owner) {
          owner = other;
          continue;
        }
        std::string k = key;
        // A key that is itself a word is replaced by that word's value, and the variable's text is
        // searched as name=value lines.
        if (THashNode* kn = base.Words.Find(key, false)) k = kn->Value;
        base.LastTypeMark = "s";
        return LineValue(owner->Value, k);
      }
      case wkDictionary: {
        if (!owner->Dict)
          ScriptError(base, "作成されていないハッシュ\"%s\"が、見つかりました。メモリが足りないか、バグの可能性があります。", {owner->Name});
        THashNode* entry = owner->Dict->Find(key, false);
        // The key is tried as written, then as an evaluated argument.
        if (!entry) entry = owner->Dict->Find(EvaluateArgument(base, key), false);
        if (!entry) {
          base.LastTypeMark = "s";
          return std::string();
        }
        // The last character of the entry's type mark becomes the result's mark; an entry without
        // one leaves the mark empty.
        base.LastTypeMark = entry->TypeMark.empty() ? std::string() : entry->TypeMark.substr(entry->TypeMark.size() - 1);
        return entry->Value;
      }
      case wkObject:
        if (base.ObjectSystem) return base.ObjectSystem->GetProperty(owner->Name, key);
        ScriptError(base, "オブジェクト\"%s\"から、直接値を得ることは出来ません。", {ownerName});
      default:
        ScriptError(base, "オブジェクト\"%s\"から、直接値を得ることは出来ません。", {ownerName});
    }
  }
  ScriptError(base, "オブジェクト\"%s\"から、直接値を得ることは出来ません。", {ownerName});
}

std::string ElementAccess(TKobuBase& base, const TValue& value, const char*& p) {
  ++p;  // '#'
  // A non-integer index becomes -1, which ElementOfValue answers with an empty string.
  long i = IndexValue(ReadIndex(base, p));
  SkipTabsSpaces(p);
  bool two = false;
  long j = -1;
  if (*p == '#') {
    ++p;
    two = true;
    j = IndexValue(ReadIndex(base, p));
  }
  return ElementOfValue(base, value, i, two, j);
}

}  // namespace

std::string ElementOfValue(TKobuBase& base, const TValue& value, long i, bool two, long j) {
  // The rows are kept beside the value for the next element read.
  TTableRows parsed;
  if (!value.Table()) {
    parsed = ReadTableText(value);
    // StableTableForm takes the rows by move, so when it refuses the table they are read again for
    // this call.
    if (base.StatementCache->Enabled()) {
      value.KeepTable(StableTableForm(std::move(parsed)));
      if (!value.Table()) parsed = ReadTableText(value);
    }
  }
  const TTableRows& rows = value.Table() ? value.Table()->Rows : parsed;
  base.LastTypeMark = "s";
  // With two indexes i is the column and j the row: in a,b CR LF c, #1#0 gives "b" and #0#1 gives
  // "c".
  if (two) {
    if (i < 0 || j < 0 || static_cast<size_t>(j) >= rows.size()) return std::string();
    const auto& row = rows[j];
    return static_cast<size_t>(i) < row.size() ? row[i] : std::string();
  }
  if (i < 0 || static_cast<size_t>(i) >= rows.size()) return std::string();
  const auto& row = rows[i];
  // One index gives a whole row: a one-cell row is its cell, a longer row is written back as table
  // text, so #0 of that value gives "a,b".
  if (row.size() == 1) return row[0];
  return WriteTableRow(row, row.size());
}

// Integer value of an index text; -1 when it is not an integer.
long IndexValue(const std::string& text) {
  if (text.empty()) return -1;
  size_t i = 0;
  bool neg = false;
  if (text[0] == '-' || text[0] == '+') neg = text[0] == '-', i = 1;
  if (i >= text.size()) return -1;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
    // The limit is checked after every digit, so a text beyond 2147483647 becomes -1 rather than
    // overflowing; "-" alone and "1.5" also give -1.
    if (v > 0x7FFFFFFF) return -1;
  }
  return neg ? -v : v;
}

std::string EvaluateLiteral(TKobuBase& base, const std::string& literal) {
  std::string out;
  const char* p = literal.c_str();
  const char* end = p + literal.size();
  // Pieces are concatenated in order; & between them is skipped, and other text is read as a term
  // bounded by the literal's end.
  while (*p) {
    SkipBlanks(p);
    if (!*p) break;
    if (*p == '"') {
      ++p;
      out += ReadDoubleQuoted(base, p);
    } else if (*p == '`') {
      ++p;
      out += ReadBackQuoted(p);
    } else if (*p == '&') {
      ++p;
    } else {
      const char* before = p;
      out += ReadTerm(base, p, end);
      // A term that consumes nothing still advances one character, so the loop always ends.
      if (p == before) p += CharLen(p);
    }
  }
  return out;
}

std::string ReadTerm(TKobuBase& base, const char*& p, const char* limit) {
  CheckStackDepth(base);
  SkipBlanks(p);
  char c = *p;
  if (c == '"' || c == '`') {
    std::string span = ReadLiteralSpan(base, p);
    std::string v = EvaluateLiteral(base, span);
    base.LastTypeMark = "s";
    return v;
  }
  if (c == kHeldMark) {
    base.LastTypeMark = "s";
    return ReadHeldValue(p);
  }
  if (c == '$' || (c >= '0' && c <= '9')) {
    std::string v = ReadNumberText(p);
    base.LastTypeMark = "e";
    return v;
  }
  if (c == '(') {
    std::string g = ReadGroup(base, p);
    return EvaluateExpressionText(base, g);
  }
  if (c == '-') {
    ++p;
    // A minus at the limit stands alone as the text "-"; otherwise it is prefixed to the next
    // term's text and that term's mark is kept, so -A with A=3 gives "-3".
    if (limit && p >= limit) {
      base.LastTypeMark = "s";
      return "-";
    }
    return "-" + ReadTerm(base, p, limit);
  }
  std::string w = ReadWord(base, p);
  if (w.empty()) {
    base.LastTypeMark = "s";
    return w;
  }
  // A call: name(arguments).
  if (*p == '(' && base.Words.Find(w, true)) return CallWithParentheses(base, w, p, false);
  // Possessive: owner の key.
  static const std::string no = sj("の");
  // A word ending in の whose stem is a known word reads a possessive; an unknown stem falls
  // through to the lookup of the whole word.
  if (EndsWithChars(w, no)) {
    std::string ownerName = w.substr(0, w.size() - no.size());
    if (THashNode* owner = base.Words.Find(ownerName, false)) return ReadPossessive(base, owner, ownerName, p);
  }
  THashNode* n = base.Words.Find(w, false);
  // An unknown word is its own text, marked as a string.
  if (!n) {
    base.LastTypeMark = "s";
    return w;
  }
  switch (n->Kind) {
    case wkCommand: {
      // Commands, labels and external words answer through それ: its value and mark are saved, the
      // result and its mark taken, and both restored, so reading a term leaves それ as it was.
      std::string savedValue = base.Sore->Value, savedMark = base.Sore->TypeMark;
      SkipBlanks(p);
      DispatchCommand(base, n, w);
      std::string v = base.Sore->Value;
      base.LastTypeMark = base.Sore->TypeMark;
      base.Sore->Value = std::move(savedValue);
      base.Sore->TypeMark = std::move(savedMark);
      return v;
    }
    case wkLabel: {
      std::string savedValue = base.Sore->Value, savedMark = base.Sore->TypeMark;
      // Cleared first so a label that sets nothing yields empty text rather than the earlier それ.
      base.Sore->Value.clear();
      RunLabelNested(base, n, false);
      std::string v = base.Sore->Value;
      base.LastTypeMark = base.Sore->TypeMark;
      base.Sore->Value = std::move(savedValue);
      base.Sore->TypeMark = std::move(savedMark);
      return v;
    }
    case wkVariable: {
      base.LastTypeMark = n->TypeMark;
      if (*p == '#') return ElementAccess(base, n->Value, p);
      return n->Value;
    }
    case wkDictionary:
      base.LastTypeMark = "s";
      return n->Dict ? n->Dict->NameValueList() : std::string();
    case wkObject:
      if (base.ObjectSystem) return base.ObjectSystem->ObjectValue(n);
      ScriptError(base, "オブジェクト\"%s\"から、直接値を得ることは出来ません。", {w});
    case wkExternal: {
      std::string savedValue = base.Sore->Value, savedMark = base.Sore->TypeMark;
      SkipBlanks(p);
      CallExternalWord(base, n);
      std::string v = base.Sore->Value;
      base.LastTypeMark = base.Sore->TypeMark;
      base.Sore->Value = std::move(savedValue);
      base.Sore->TypeMark = std::move(savedMark);
      return v;
    }
    default:
      ScriptError(base, "オブジェクト\"%s\"から、直接値を得ることは出来ません。", {w});
  }
}

std::string EvaluateArgument(TKobuBase& base, const std::string& text) {
  if (text.empty()) {
    base.LastTypeMark = "s";
    return std::string();
  }
  {
    std::string compiled;
    // The compiled path is tried first; only when it declines is the text read term by term.
    if (EvaluateCompiledArgument(base, text, compiled)) return compiled;
  }
  const char* start = text.c_str();
  const char* end = start + text.size();
  const char* p = start;
  SkipBlanks(p);
  std::string v = ReadTerm(base, p, end);
  for (;;) {
    SkipBlanks(p);
    if (!*p) break;
    // A single & appends the next term as text and makes the result a string; a doubled && is not
    // treated as a join.
    if (*p == '&' && p[1] != '&') {
      ++p;
      SkipBlanks(p);
      // A line break right after & is passed through ReadLineMarker, so a join may continue on the
      // next line.
      if (*p == '\r' || *p == '\n') {
        ReadLineMarker(base, p);
        SkipBlanks(p);
      }
      v += ReadTerm(base, p, end);
      base.LastTypeMark = "s";
      continue;
    }
    // At an operator, a string so far continues through EvaluateContinued; otherwise the value's
    // text and the rest are wrapped in parentheses and evaluated whole, so A+1 with A=2 becomes
    // (2+1).
    if (IsOperatorChar(*p) || (p[0] == '|' && p[1] == '|')) {
      if (base.LastTypeMark == "s") return EvaluateContinued(base, std::move(v), p);
      std::string expr = "(";
      expr += v;
      expr += p;
      expr += ')';
      return EvaluateBuiltExpression(base, expr);
    }
    break;
  }
  return v;
}

}  // namespace kobu
