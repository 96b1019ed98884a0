#include "core/expression.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/convtohalf.h"
#include "core/errors.h"
#include "core/expression_cache.h"
#include "core/kobubase.h"
#include "core/sjis.h"
#include "core/statement_cache.h"
#include "core/readers.h"
#include "core/terms.h"
#include "platform/cp932.h"

namespace kobu {

namespace {
// How much of a failing expression an error message repeats.
constexpr size_t kMessageTextLimit = 1024;
}  // namespace


namespace {

// One operand or partial result: text and number at once.
struct TStrNum {
  std::string Text;
  long double Value = 0;
  uint8_t Kind = 0;
  bool ValueKnown = false;  // a group's token carries the value it computed
};

// Kind: operands are strings or numbers; the look-ahead token is also
// "nothing read yet" or an operator.
enum : uint8_t { kString = 0, kNumber = 1, kNothing = 2, kOperator = 3 };

enum TOp : uint8_t {
  opOther,  // an operator token no level accepts ("|", "<<", "&|" ...)
  opAnd, opOr,
  opEq, opNe, opLt, opGt, opLe, opGe,
  opAdd, opSub, opCat,
  opMul, opDiv, opMod, opPow,
};

// An operand of the levels. A number made by arithmetic gets its text only
// when something reads it (concatenation, a text comparison); most never are.
struct TOperand : TStrNum {
  bool TextDue = false;
};

// Failures of the arithmetic itself. They carry the bare message, as a
// floating-point fault would, and the evaluator wraps them like any other.
class EArithmetic : public std::exception {
 public:
  EArithmetic(std::string message, bool invalidOperation)
      : message_(std::move(message)), invalid_(invalidOperation) {}
  const char* what() const noexcept override { return message_.c_str(); }
  bool InvalidOperation() const { return invalid_; }

 private:
  std::string message_;
  bool invalid_;
};

[[noreturn]] void Overflow() {
  static const std::string m = sj("浮動小数点数のオーバーフロー");
  throw EArithmetic(m, false);
}

[[noreturn]] void InvalidOperation() {
  static const std::string m = sj("不正な浮動小数点数演算命令");
  throw EArithmetic(m, true);
}

[[noreturn]] void ZeroDivide() {
  static const std::string m = sj("0 による浮動小数点数除算");
  throw EArithmetic(m, false);
}

// There are no floating-point traps: every result is checked here.
long double Checked(long double v) {
  if (std::isnan(v)) InvalidOperation();
  if (std::isinf(v)) Overflow();
  return v;
}

int64_t TruncToInt64(long double v) {
  if (std::isnan(v)) InvalidOperation();
  long double t = std::trunc(v);
  if (!(t >= -0x1p63L && t < 0x1p63L)) InvalidOperation();
  return static_cast<int64_t>(t);
}

long double Remainder(long double a, long double b) {
  if (b == 0) return 0;
  int64_t x = TruncToInt64(a);
  int64_t y = TruncToInt64(b);
  // A divisor that truncates to 0 divides by zero like 0 itself; -1 always
  // leaves 0 and would overflow for the smallest 64-bit value.
  if (y == 0 || y == -1) return 0;
  return static_cast<long double>(x % y);
}

long double Power(long double base, long double exponent) {
  if (exponent == 0) return 1;
  if (base == 0) {
    if (exponent > 0) return 0;
    ZeroDivide();
  }
  // A negative base has a real power only for an integral exponent.
  if (base < 0 && exponent != std::trunc(exponent)) InvalidOperation();
  return Checked(std::pow(base, exponent));
}

bool IsSecondHalf(char c) { return c == '&' || c == '<' || c == '=' || c == '>' || c == '|'; }

TOp OperatorOf(const char* s, size_t n) {
  char a = s[0];
  if (n == 1) {
    switch (a) {
      case '=': return opEq;
      case '<': return opLt;
      case '>': return opGt;
      case '+': return opAdd;
      case '-': return opSub;
      case '&': return opCat;
      case '*': return opMul;
      case '/': return opDiv;
      case '%': return opMod;
      case '^': return opPow;
      default: return opOther;
    }
  }
  char b = s[1];
  if (a == '&' && b == '&') return opAnd;
  if (a == '|' && b == '|') return opOr;
  if (a == '=' && b == '=') return opEq;
  if ((a == '<' && b == '>') || (a == '>' && b == '<')) return opNe;
  if ((a == '>' && b == '=') || (a == '=' && b == '>')) return opGe;
  if ((a == '<' && b == '=') || (a == '=' && b == '<')) return opLe;
  return opOther;
}

const std::string& TextOf(TOperand& o) {
  if (o.TextDue) {
    o.Text = FormatNumber(o.Value);
    o.TextDue = false;
  }
  return o.Text;
}

void SetNumber(TOperand& o, long double v) {
  o.Value = v;
  o.Kind = kNumber;
  o.TextDue = true;
}

void SetTruth(TOperand& o, bool t) {
  o.Value = t ? 1 : 0;
  o.Kind = kNumber;
  o.Text.assign(1, t ? '1' : '0');
  o.TextDue = false;
}

// Raises a failure of the expression `text` as one script error: the heading,
// the failure's own message, then the expression.
[[noreturn]] void ThrowWrapped(TKobuBase& base, const std::exception& e, std::string_view text) {
  static const std::string head = sj("計算式に誤りがあります。");
  std::string message = head;
  message += e.what();
  // The expression follows in full; only a huge one is cut, so that nested
  // failures cannot make the error log grow without bound.
  size_t keep = 0;
  while (keep < text.size() && keep < kMessageTextLimit) keep += CharLenAt(text, keep);
  message.append(text.substr(0, keep));
  EKobu wrapped(base, FormatScriptError(base, message));
  if (const auto* k = dynamic_cast<const EKobu*>(&e)) wrapped.CarryFrom(*k);
  if (const auto* a = dynamic_cast<const EArithmetic*>(&e); a && a->InvalidOperation()) {
    wrapped.InvalidFloat = true;
    wrapped.FloatMessage = a->what();
  }
  throw wrapped;
}

// One evaluation. Lives on the C++ stack: a term may call a label or a command
// that evaluates another expression while this one is half read.
std::string EvaluateNested(TKobuBase& base, const char*& p, long double* value);

// Compiled forms (below): a token as the scanner would read it at one place.
struct TCToken;
// Raised where a compiled form meets what it does not cover; the text is then
// read as written. Nothing has changed by then: compiled forms only read.
struct TFallback {};

class TEvaluator {
 public:
  TEvaluator(TKobuBase& base, const char*& p) : base_(base), p_(p) {}
  // Reads its tokens from a compiled form instead of the text.
  TEvaluator(TKobuBase& base, const char*& p, const std::vector<TCToken>& tokens)
      : base_(base), p_(p), tokens_(&tokens) {}
  // A compiled run, optionally after an operand already read.
  std::string RunCompiled(const TStrNum* first, long double* value);
  // The result's text; `value` (when given) receives a numeric result's value.
  std::string Run(long double* value = nullptr);
  // Runs with a text operand already read before the cursor; failures are
  // raised unwrapped, for the caller to word.
  std::string RunAfter(std::string first);
  // The levels from the current token on; the result as text.
  std::string Levels(long double* value);

 private:
  void NextToken();
  bool TokenIs(TOp a, TOp b) const { return token_.Kind == kOperator && (op_ == a || op_ == b); }
  void Logical(TOperand& left);
  void Comparison(TOperand& left);
  void Additive(TOperand& left);
  void Multiplicative(TOperand& left);
  void Factor(TOperand& out);

  void NextCompiledToken();

  TKobuBase& base_;
  const char*& p_;
  TStrNum token_;  // the one-token look-ahead
  TOp op_ = opOther;
  const std::vector<TCToken>* tokens_ = nullptr;
  size_t next_ = 0;
};

std::string TEvaluator::Run(long double* value) {
  const char* start = p_;
  try {
    token_.Kind = kNothing;
    SkipBlanks(p_);
    NextToken();
    return Levels(value);
  } catch (const std::exception& e) {
    ThrowWrapped(base_, e, start);
  }
}

std::string TEvaluator::RunAfter(std::string first) {
  token_.Kind = kString;
  token_.ValueKnown = false;
  token_.Text = std::move(first);
  return Levels(nullptr);
}

std::string TEvaluator::Levels(long double* value) {
  TOperand result;
  Logical(result);
  if (token_.Kind == kOperator) {
    if (tokens_) throw TFallback();
    ScriptError(base_, "計算結果が不正");
  }
  if (result.Kind == kNumber) {
    // A number term beyond the extended range reaches here unchecked.
    Checked(result.Value);
    if (value) *value = result.Value;
    base_.LastTypeMark = "e";
    return FormatNumber(result.Value);
  }
  base_.LastTypeMark = "s";
  return std::move(result.Text);
}

void TEvaluator::NextToken() {
  if (tokens_) {
    NextCompiledToken();
    return;
  }
  uint8_t previous = token_.Kind;
  token_.Kind = kNothing;
  token_.ValueKnown = false;
  SkipBlanks(p_);
  char c = *p_;
  if (c == '(') {
    std::string inner = ReadGroup(base_, p_);
    const char* q = inner.c_str();
    long double v = 0;
    token_.Text = EvaluateNested(base_, q, &v);
    token_.Kind = base_.LastTypeMark == "s" ? kString : kNumber;
    token_.Value = v;
    token_.ValueKnown = token_.Kind == kNumber;
    return;
  }
  if (IsOperatorChar(c)) {
    size_t n = (IsSecondHalf(c) && IsSecondHalf(p_[1])) ? 2 : 1;
    token_.Kind = kOperator;
    token_.Text.assign(p_, n);
    op_ = OperatorOf(p_, n);
    p_ += n;
    if (previous == kNothing || previous == kOperator) {
      // A sign where an operand is expected belongs to the operand.
      if (c == '-') {
        token_.Text = "-";
        token_.Text += ReadTerm(base_, p_, nullptr);
        token_.Kind = kNumber;
      } else if (c == '+' && (*p_ == '$' || (*p_ >= '0' && *p_ <= '9'))) {
        token_.Text = ReadTerm(base_, p_, nullptr);
        token_.Kind = kNumber;
      }
    }
    return;
  }
  if (c == 0) {
    // The end of the text reads as an empty string term.
    token_.Text.clear();
    token_.Kind = kString;
    return;
  }
  token_.Text = ReadTerm(base_, p_, nullptr);
  token_.Kind = base_.LastTypeMark == "e" ? kNumber : kString;
}

void TEvaluator::Logical(TOperand& left) {
  Comparison(left);
  while (TokenIs(opAnd, opOr)) {
    TOp op = op_;
    NextToken();
    TOperand right;
    Comparison(right);
    // Truth here is greater than zero; both sides are always evaluated.
    bool t = op == opAnd ? (left.Value > 0 && right.Value > 0) : (left.Value > 0 || right.Value > 0);
    SetTruth(left, t);
  }
}

void TEvaluator::Comparison(TOperand& left) {
  Additive(left);
  while (token_.Kind == kOperator && op_ >= opEq && op_ <= opGe) {
    TOp op = op_;
    NextToken();
    TOperand right;
    Additive(right);
    // The right operand decides: a string compares texts, a number values.
    int cmp;
    if (right.Kind == kString) {
      int c = TextOf(left).compare(right.Text);
      cmp = c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else {
      cmp = left.Value < right.Value ? -1 : (left.Value > right.Value ? 1 : 0);
    }
    bool t = false;
    switch (op) {
      case opEq: t = cmp == 0; break;
      case opNe: t = cmp != 0; break;
      case opLt: t = cmp < 0; break;
      case opGt: t = cmp > 0; break;
      case opLe: t = cmp <= 0; break;
      case opGe: t = cmp >= 0; break;
      default: break;
    }
    SetTruth(left, t);
  }
}

void TEvaluator::Additive(TOperand& left) {
  Multiplicative(left);
  while (token_.Kind == kOperator && (op_ == opAdd || op_ == opSub || op_ == opCat)) {
    TOp op = op_;
    NextToken();
    TOperand right;
    Multiplicative(right);
    if (op == opCat) {
      TextOf(left);
      left.Text += TextOf(right);
      left.Kind = kString;
      left.Value = TextToNumber(left.Text);
    } else {
      SetNumber(left, Checked(op == opAdd ? left.Value + right.Value : left.Value - right.Value));
    }
  }
}

void TEvaluator::Multiplicative(TOperand& left) {
  Factor(left);
  while (token_.Kind == kOperator && op_ >= opMul && op_ <= opPow) {
    TOp op = op_;
    NextToken();
    TOperand right;
    Factor(right);
    long double l = left.Value, r = right.Value, v = 0;
    switch (op) {
      case opMul: v = Checked(l * r); break;
      case opDiv: v = r == 0 ? 0 : Checked(l / r); break;
      case opMod: v = Remainder(l, r); break;
      case opPow: v = Power(l, r); break;
      default: break;
    }
    SetNumber(left, v);
  }
}

void TEvaluator::Factor(TOperand& out) {
  if (token_.Kind == kOperator) {
    if (tokens_) throw TFallback();
    ScriptError(base_, "演算子「%s」の位置が不正。", {token_.Text});
  }
  out.Text = std::move(token_.Text);
  token_.Text.clear();
  out.Kind = token_.Kind;
  out.TextDue = false;
  out.Value = token_.ValueKnown ? token_.Value : TextToNumber(out.Text);
  NextToken();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether "(" + rest + ")" reads as one group that ends where the text ends.
bool ClosesWhereItEnds(const char* rest) {
  std::string probe(rest);
  probe += ')';
  return MatchingParenthesis(probe.c_str()) == probe.c_str() + probe.size() - 1;
}

// ---- Compiled forms
//
// An argument text or an expression that only reads (literals, numbers,
// variables and their elements, dictionary entries, groups of those, and
// operators) is read once per word table: its tokens are kept and evaluated
// on values by the levels above. Whatever may run something (a call, a
// command, a label, an embedded expression, an object) keeps the text path,
// and so does anything unusual met while evaluating (a word that changed its
// kind, an operator out of place, an arithmetic failure): the text is then
// read as written, which reports exactly as before. Nothing has changed by
// then, because compiled forms only read.

// One term as the term reader reads it.
struct TCTerm {
  enum TKind : uint8_t { tText, tNumber, tVariable, tElement, tDictionary, tGroup, tNegative } Kind = tText;
  std::string Text;               // tText: the value; tNumber: as written
  THashNode* Node = nullptr;      // tVariable, tElement; tDictionary: the owner
  std::string Key;                // tDictionary: the key as written
  std::shared_ptr<TCompiled> Sub;  // tGroup: the expression; tDictionary: the key as an argument
  std::shared_ptr<TCTerm> Inner;   // tNegative: the term after "-"
  // tElement: the indexes, each a group (Sub) or a term (Inner).
  std::shared_ptr<TCTerm> Index[2];
  bool Two = false;
};

struct TCToken {
  enum TKind : uint8_t { cOperator, cGroup, cTerm, cSigned, cEnd } Kind = cEnd;
  TOp Op = opOther;
  std::string OpText;
  TCTerm Term;          // cTerm; cSigned: the term after a sign
  bool Minus = false;   // cSigned: "-" (else a "+" before a number, dropped)
  std::shared_ptr<TCompiled> Group;  // cGroup
};

}  // namespace

struct TCompiled {
  // An argument text: terms joined with "&", then maybe an operator tail.
  std::vector<TCTerm> Joined;
  bool Tail = false;
  // The tokens of an expression, or of an argument's tail.
  std::vector<TCToken> Tokens;
  int Depth = 1;  // evaluations nested in it, itself included
};

namespace {

// What an evaluation gives: the text, the mark, and the number when known.
struct TCResult {
  std::string Text;
  std::string Mark;
  long double Value = 0;
  bool ValueKnown = false;
};

constexpr size_t kMaxCompiledText = 512;
constexpr int kMaxCompiledDepth = 16;

void EvalExpression(TKobuBase& base, const TCompiled& c, const TStrNum* first, TCResult& out);
void EvalArgument(TKobuBase& base, const TCompiled& c, TCResult& out);

long IndexOf(TKobuBase& base, const TCTerm& index);

void EvalTerm(TKobuBase& base, const TCTerm& t, TCResult& out) {
  out.ValueKnown = false;
  switch (t.Kind) {
    case TCTerm::tText:
      out.Text = t.Text;
      out.Mark = "s";
      return;
    case TCTerm::tNumber:
      out.Text = t.Text;
      out.Mark = "e";
      return;
    case TCTerm::tVariable: {
      const THashNode* n = t.Node;
      if (n->Kind != wkVariable) throw TFallback();
      out.Text = n->Value.Text();
      out.Mark = n->TypeMark;
      out.ValueKnown = n->Value.KnownNumber(out.Value);
      return;
    }
    case TCTerm::tElement: {
      const THashNode* n = t.Node;
      if (n->Kind != wkVariable) throw TFallback();
      long i = IndexOf(base, *t.Index[0]);
      long j = t.Two ? IndexOf(base, *t.Index[1]) : -1;
      out.Text = ElementOfValue(base, n->Value, i, t.Two, j);
      out.Mark = "s";
      return;
    }
    case TCTerm::tDictionary: {
      const THashNode* owner = t.Node;
      if (owner->Kind != wkDictionary || !owner->Dict) throw TFallback();
      const THashNode* entry = owner->Dict->Find(t.Key, false);
      if (!entry) {
        TCResult key;
        EvalArgument(base, *t.Sub, key);
        entry = owner->Dict->Find(key.Text, false);
      }
      if (!entry) {
        out.Text.clear();
        out.Mark = "s";
        return;
      }
      out.Text = entry->Value.Text();
      out.Mark = entry->TypeMark.empty() ? std::string() : entry->TypeMark.substr(entry->TypeMark.size() - 1);
      return;
    }
    case TCTerm::tGroup:
      EvalExpression(base, *t.Sub, nullptr, out);
      return;
    case TCTerm::tNegative:
      EvalTerm(base, *t.Inner, out);
      out.Text.insert(0, 1, '-');
      out.ValueKnown = false;
      return;
  }
}

// An element index: a group is an expression, a word a term by itself.
long IndexOf(TKobuBase& base, const TCTerm& index) {
  TCResult r;
  EvalTerm(base, index, r);
  return IndexValue(r.Text);
}

}  // namespace

void TEvaluator::NextCompiledToken() {
  token_.ValueKnown = false;
  const TCToken& t = (*tokens_)[next_];
  if (t.Kind != TCToken::cEnd) ++next_;
  switch (t.Kind) {
    case TCToken::cOperator:
      token_.Kind = kOperator;
      token_.Text = t.OpText;
      op_ = t.Op;
      return;
    case TCToken::cGroup: {
      TCResult r;
      EvalExpression(base_, *t.Group, nullptr, r);
      token_.Text = std::move(r.Text);
      token_.Kind = r.Mark == "s" ? kString : kNumber;
      token_.Value = r.Value;
      token_.ValueKnown = token_.Kind == kNumber;
      return;
    }
    case TCToken::cTerm: {
      TCResult r;
      EvalTerm(base_, t.Term, r);
      token_.Text = std::move(r.Text);
      token_.Kind = r.Mark == "e" ? kNumber : kString;
      token_.Value = r.Value;
      token_.ValueKnown = r.ValueKnown;
      return;
    }
    case TCToken::cSigned: {
      TCResult r;
      EvalTerm(base_, t.Term, r);
      token_.Text = t.Minus ? "-" + r.Text : std::move(r.Text);
      token_.Kind = kNumber;
      return;
    }
    case TCToken::cEnd:
      token_.Text.clear();
      token_.Kind = kString;
      return;
  }
}

std::string TEvaluator::RunCompiled(const TStrNum* first, long double* value) {
  if (first) {
    token_ = *first;
  } else {
    token_.Kind = kNothing;
    NextToken();
  }
  return Levels(value);
}

namespace {

void EvalExpression(TKobuBase& base, const TCompiled& c, const TStrNum* first, TCResult& out) {
  const char* none = "";
  TEvaluator evaluator(base, none, c.Tokens);
  long double value = 0;
  out.Text = evaluator.RunCompiled(first, &value);
  out.Mark = base.LastTypeMark;
  out.Value = value;
  out.ValueKnown = out.Mark == "e";
}

// A number text as the evaluator writes numbers, which reads back as one
// number token.
bool IsNumberText(const std::string& v) {
  size_t i = 0, n = v.size();
  if (i < n && v[i] == '-') ++i;
  size_t d = i;
  while (i < n && IsDigit(v[i])) ++i;
  if (i == d) return false;
  if (i < n && v[i] == '.') {
    size_t f = ++i;
    while (i < n && IsDigit(v[i])) ++i;
    if (i == f) return false;
  }
  if (i < n && v[i] == 'E') {
    ++i;
    if (i < n && v[i] == '-') ++i;
    size_t e = i;
    while (i < n && IsDigit(v[i])) ++i;
    if (i == e) return false;
  }
  return i == n;
}

void EvalArgument(TKobuBase& base, const TCompiled& c, TCResult& out) {
  EvalTerm(base, c.Joined[0], out);
  for (size_t k = 1; k < c.Joined.size(); ++k) {
    TCResult r;
    EvalTerm(base, c.Joined[k], r);
    out.Text += r.Text;
    out.Mark = "s";
    out.ValueKnown = false;
  }
  if (!c.Tail) return;
  // The value so far is the first operand: a text as the value it is, a
  // number as the number text it would be read back as.
  TStrNum first;
  if (out.Mark == "s" && out.Text.find('\0') == std::string::npos) first.Kind = kString;
  else if (out.Mark == "e" && IsNumberText(out.Text)) first.Kind = kNumber;
  else throw TFallback();
  first.Text = std::move(out.Text);
  EvalExpression(base, c, &first, out);
}

// ---- compiling

// Where the literal at p ends, or null when it does not.
const char* LiteralEnd(const char* p) {
  if (*p == '"') {
    ++p;
    for (;;) {
      if (!*p) return nullptr;
      if (*p == '"') return p + 1;
      if (*p == '\\') {
        ++p;
        if (!*p) continue;
      }
      p += CharLen(p);
    }
  }
  ++p;
  for (;;) {
    if (!*p) return nullptr;
    if (*p == '`') {
      if (p[1] == '`') {
        p += 2;
        continue;
      }
      return p + 1;
    }
    p += CharLen(p);
  }
}

std::shared_ptr<TCompiled> CompileExpression(TKobuBase& base, const std::string& text, int level);
std::shared_ptr<TCompiled> CompileArgument(TKobuBase& base, const std::string& text, int level);

bool CompileTerm(TKobuBase& base, const char*& p, const char* limit, TCTerm& t, int level, int& depth);

// A group at p ("(" ... ")") as a compiled expression.
bool CompileGroup(TKobuBase& base, const char*& p, std::shared_ptr<TCompiled>& sub, int level, int& depth) {
  const char* close = MatchingParenthesis(p + 1);
  if (!close) return false;
  sub = CompileExpression(base, std::string(p + 1, close), level + 1);
  if (!sub) return false;
  depth = std::max(depth, sub->Depth + 1);
  p = close + 1;
  return true;
}

// An element index after "#", as the term reader reads it.
bool CompileIndex(TKobuBase& base, const char*& p, std::shared_ptr<TCTerm>& index, int level, int& depth) {
  index = std::make_shared<TCTerm>();
  if (*p == '(') {
    index->Kind = TCTerm::tGroup;
    return CompileGroup(base, p, index->Sub, level, depth);
  }
  const char* start = p;
  std::string word = ReadWord(base, p);
  if (word.empty() || *p == '(') {
    p = start;
    return CompileTerm(base, p, nullptr, *index, level, depth);
  }
  const char* q = word.c_str();
  return CompileTerm(base, q, nullptr, *index, level, depth);
}

bool CompileTerm(TKobuBase& base, const char*& p, const char* limit, TCTerm& t, int level, int& depth) {
  SkipBlanks(p);
  char c = *p;
  if (c == '"' || c == '`') {
    const char* end = LiteralEnd(p);
    if (!end) return false;
    std::string span(p, end);
    // Embedded expressions run; a full-width yen escapes differently here.
    if (c == '"')
      for (size_t i = 0; i < span.size(); i += CharLenAt(span, i))
        if (span[i] == '{' || span.compare(i, 2, "\x81\x6F") == 0 || span.compare(i, 2, "\x81\x8F") == 0)
          return false;
    t.Kind = TCTerm::tText;
    t.Text = EvaluateLiteral(base, span);
    p = end;
    return true;
  }
  if (c == '$' || IsDigit(c)) {
    t.Kind = TCTerm::tNumber;
    t.Text = ReadNumberText(p);
    return true;
  }
  if (c == '(') {
    t.Kind = TCTerm::tGroup;
    return CompileGroup(base, p, t.Sub, level, depth);
  }
  if (c == '-') {
    ++p;
    if (limit && p >= limit) {
      t.Kind = TCTerm::tText;
      t.Text = "-";
      return true;
    }
    t.Kind = TCTerm::tNegative;
    t.Inner = std::make_shared<TCTerm>();
    return CompileTerm(base, p, limit, *t.Inner, level, depth);
  }
  std::string w = ReadWord(base, p);
  t.Kind = TCTerm::tText;
  if (w.empty()) return true;
  if (*p == '(' && base.Words.Find(w, true)) return false;  // a call
  static const std::string no = sj("の");
  if (EndsWithChars(w, no)) {
    if (THashNode* owner = base.Words.Find(std::string_view(w).substr(0, w.size() - no.size()), false)) {
      if (owner->Kind != wkDictionary) return false;
      if (*p == '(') {
        const char* close = MatchingParenthesis(p + 1);
        if (!close) return false;
        t.Key.assign(p + 1, close);
        p = close + 1;
      } else {
        t.Key = ReadWord(base, p);
      }
      t.Kind = TCTerm::tDictionary;
      t.Node = owner;
      t.Sub = CompileArgument(base, t.Key, level + 1);
      if (t.Sub) depth = std::max(depth, t.Sub->Depth + 1);
      return t.Sub != nullptr;
    }
  }
  THashNode* n = base.Words.Find(w, false);
  if (!n) {
    t.Text = std::move(w);
    return true;
  }
  if (n->Kind != wkVariable) return false;
  t.Node = n;
  if (*p != '#') {
    t.Kind = TCTerm::tVariable;
    return true;
  }
  t.Kind = TCTerm::tElement;
  ++p;
  if (!CompileIndex(base, p, t.Index[0], level, depth)) return false;
  SkipTabsSpaces(p);
  if (*p == '#') {
    ++p;
    t.Two = true;
    if (!CompileIndex(base, p, t.Index[1], level, depth)) return false;
  }
  return true;
}

// The tokens the scanner reads from p to the end of the text, or up to the
// look-ahead after which no level can go on (two operands in a row).
bool CompileTokens(TKobuBase& base, const char* p, bool afterOperand, std::vector<TCToken>& out, int level,
                   int& depth) {
  bool operand = afterOperand;  // the last token read was an operand
  for (;;) {
    SkipBlanks(p);
    char c = *p;
    TCToken t;
    if (c == 0) {
      out.push_back(std::move(t));
      return true;
    }
    bool isOperand = true;
    if (c == '(') {
      t.Kind = TCToken::cGroup;
      if (!CompileGroup(base, p, t.Group, level, depth)) return false;
    } else if (IsOperatorChar(c)) {
      size_t n = (IsSecondHalf(c) && IsSecondHalf(p[1])) ? 2 : 1;
      t.Kind = TCToken::cOperator;
      t.OpText.assign(p, n);
      t.Op = OperatorOf(p, n);
      p += n;
      isOperand = false;
      if (!operand) {
        if (c == '-') {
          t.Kind = TCToken::cSigned;
          t.Minus = true;
          if (!CompileTerm(base, p, nullptr, t.Term, level, depth)) return false;
          isOperand = true;
        } else if (c == '+' && (*p == '$' || IsDigit(*p))) {
          t.Kind = TCToken::cSigned;
          if (!CompileTerm(base, p, nullptr, t.Term, level, depth)) return false;
          isOperand = true;
        }
      }
    } else {
      t.Kind = TCToken::cTerm;
      if (!CompileTerm(base, p, nullptr, t.Term, level, depth)) return false;
    }
    bool stop = operand && isOperand;
    out.push_back(std::move(t));
    if (stop) {
      out.push_back(TCToken());
      return true;
    }
    operand = isOperand;
  }
}

// Texts with line ends or forms only this runtime writes keep the text path.
bool Compilable(const std::string& text, int level) {
  if (level > kMaxCompiledDepth) return false;
  for (char c : text)
    if (c == '\r' || c == '\n' || c == '\x01') return false;
  return true;
}

std::shared_ptr<TCompiled> CompileExpression(TKobuBase& base, const std::string& text, int level) {
  if (!Compilable(text, level)) return nullptr;
  auto c = std::make_shared<TCompiled>();
  if (!CompileTokens(base, text.c_str(), false, c->Tokens, level, c->Depth)) return nullptr;
  return c;
}

std::shared_ptr<TCompiled> CompileArgument(TKobuBase& base, const std::string& text, int level) {
  if (!Compilable(text, level)) return nullptr;
  auto c = std::make_shared<TCompiled>();
  const char* start = text.c_str();
  const char* end = start + text.size();
  const char* p = start;
  if (text.empty()) {
    c->Joined.emplace_back();  // the empty text
    return c;
  }
  SkipBlanks(p);
  c->Joined.emplace_back();
  if (!CompileTerm(base, p, end, c->Joined.back(), level, c->Depth)) return nullptr;
  for (;;) {
    SkipBlanks(p);
    if (!*p) break;
    if (*p == '&' && p[1] != '&') {
      ++p;
      SkipBlanks(p);
      c->Joined.emplace_back();
      if (!CompileTerm(base, p, end, c->Joined.back(), level, c->Depth)) return nullptr;
      continue;
    }
    if (IsOperatorChar(*p) || (p[0] == '|' && p[1] == '|')) {
      // The operand and the rest are one group: the rest must close it
      // where the text ends.
      if (!ClosesWhereItEnds(p)) return nullptr;
      c->Tail = true;
      c->Depth += 2;
      if (!CompileTokens(base, p, true, c->Tokens, level, c->Depth)) return nullptr;
    }
    break;
  }
  return c;
}

// The compiled form of a text, made once per word table.
const TCompiled* CompiledForm(TKobuBase& base, int kind, const std::string& text) {
  if (!base.StatementCache->Enabled() || text.size() > kMaxCompiledText) return nullptr;
  uint64_t generation = base.WordsGeneration();
  TExpressionCache::TEntry* entry = base.ExpressionCache->Find(kind, text);
  // A text is compiled when it comes a second time: texts made from values
  // (a quoted value, a number) mostly come once.
  if (!entry) {
    base.ExpressionCache->Add(kind, text).Generation = generation;
    return nullptr;
  }
  if (entry->Generation != generation || !entry->Compiled) {
    entry->Generation = generation;
    entry->Compiled = true;
    entry->Form = kind == 0 ? CompileArgument(base, text, 0) : CompileExpression(base, text, 0);
  }
  const TCompiled* form = entry->Form.get();
  if (form && base.ExpressionDepth + form->Depth + 2 > kMaxExpressionDepth) return nullptr;
  return form;
}

// Evaluates a compiled form; false when the text must be read as written.
bool EvaluateCompiled(TKobuBase& base, int kind, const std::string& text, std::string& out) {
  const TCompiled* form = CompiledForm(base, kind, text);
  // Close to the end of the stack the text path reports the runaway script
  // where it always did.
  if (!form || StackNearlyUsed(base, 64 * 1024)) return false;
  std::string savedMark = base.LastTypeMark;
  try {
    TCResult r;
    if (kind == 0) EvalArgument(base, *form, r);
    else EvalExpression(base, *form, nullptr, r);
    out = std::move(r.Text);
    base.LastTypeMark = std::move(r.Mark);
    return true;
  } catch (const TFallback&) {
  } catch (const EArithmetic&) {
  }
  base.LastTypeMark = std::move(savedMark);
  return false;
}


int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number at the start of an already half-width text. "," counts as absent
// wherever it stands.
long double ScanNumber(std::string_view s) {
  size_t i = 0, n = s.size();
  auto isSpaceOrComma = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == ','; };
  while (i < n && isSpaceOrComma(s[i])) ++i;
  while (n > i && isSpaceOrComma(s[n - 1])) --n;
  auto skipCommas = [&] {
    while (i < n && s[i] == ',') ++i;
  };
  if (i >= n) return 0;

  if (s[i] == '$') {
    // The whole rest must be hexadecimal; the range is the number reader's.
    ++i;
    uint64_t v = 0;
    bool any = false;
    for (; i < n; ++i) {
      if (s[i] == ',') continue;
      int d = HexDigit(s[i]);
      if (d < 0) return 0;
      v = v * 16 + static_cast<unsigned>(d);
      if (v > 0xFFFFFFFFull) return 0;
      any = true;
    }
    return any ? static_cast<long double>(v) : 0;
  }

  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  char buf[272];
  size_t k = 0;
  uint64_t mantissa = 0;
  int mantissaDigits = 0;  // significant digits gathered into `mantissa`
  int fractionDigits = 0;
  bool exact = true;  // `mantissa` holds every digit read
  bool anyDigit = false;
  auto takeDigit = [&](char c, bool fraction) {
    buf[k++] = c;
    anyDigit = true;
    if (fraction) ++fractionDigits;
    if (mantissa == 0 && c == '0') return;
    if (mantissaDigits < 19) {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      ++mantissaDigits;
    } else {
      exact = false;
    }
  };
  for (skipCommas(); i < n && IsDigit(s[i]); skipCommas()) takeDigit(s[i++], false);
  bool hasExponent = false;
  // An exponent: after a fraction as users write it ("E" or "e", a sign);
  // after plain digits only as numbers are written back ("1E15", "1E-5"), so
  // that every number text this runtime produces reads as the same number.
  auto readExponent = [&](bool userForm) {
    if (!anyDigit || i >= n || !(s[i] == 'E' || (userForm && s[i] == 'e'))) return;
    size_t j = i + 1;
    while (j < n && s[j] == ',') ++j;
    if (j < n && (s[j] == '-' || (userForm && s[j] == '+'))) ++j;
    while (j < n && s[j] == ',') ++j;
    if (j < n && IsDigit(s[j])) {
      hasExponent = true;
      buf[k++] = 'e';
      for (++i; i < j; ++i)
        if (s[i] != ',') buf[k++] = s[i];
      for (; i < n && (IsDigit(s[i]) || s[i] == ','); ++i)
        if (s[i] != ',' && k < sizeof buf - 1) buf[k++] = s[i];
    }
  };
  if (i < n && s[i] == '.') {
    buf[k++] = s[i++];
    for (skipCommas(); i < n && IsDigit(s[i]); skipCommas()) takeDigit(s[i++], true);
    readExponent(true);
  } else {
    readExponent(false);
  }
  if (!anyDigit) return 0;

  long double v;
  static const long double kPow10[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                       1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                       1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                       1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
  if (exact && !hasExponent && fractionDigits <= 27) {
    // Both operands are exact in extended precision, so the one division
    // rounds correctly.
    v = static_cast<long double>(mantissa);
    if (fractionDigits) v /= kPow10[fractionDigits];
  } else {
    // strtod's decimal point follows the locale; numbers here always use ".".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    buf[k] = 0;
    v = strtold_l(buf, nullptr, cLocale);
  }
  if (v == 0) return 0;
  return negative ? -v : v;
}

bool HasHighByte(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

namespace {
std::string EvaluateNested(TKobuBase& base, const char*& p, long double* value) {
  CheckStackDepth(base);
  struct TDepth {
    int& d;
    explicit TDepth(int& depth) : d(depth) { ++d; }
    ~TDepth() { --d; }
  } depth(base.ExpressionDepth);
  if (base.ExpressionDepth > kMaxExpressionDepth) ScriptError(base, "計算式の入れ子が深すぎます。");
  TEvaluator evaluator(base, p);
  return evaluator.Run(value);
}

}  // namespace

std::string EvaluateExpression(TKobuBase& base, const char*& p) { return EvaluateNested(base, p, nullptr); }

TExpressionCache::TEntry* TExpressionCache::Find(int kind, std::string_view text) {
  auto it = entries_[kind].find(text);
  return it == entries_[kind].end() ? nullptr : &it->second;
}

TExpressionCache::TEntry& TExpressionCache::Add(int kind, std::string_view text) {
  if (entries_[kind].size() >= kMaxEntries) entries_[kind].clear();
  return entries_[kind].emplace(std::string(text), TEntry()).first->second;
}

bool EvaluateCompiledArgument(TKobuBase& base, const std::string& text, std::string& out) {
  return EvaluateCompiled(base, 0, text, out);
}

const THashNode* CompiledVariable(TKobuBase& base, const std::string& text) {
  const TCompiled* form = CompiledForm(base, 0, text);
  if (!form || form->Tail || form->Joined.size() != 1 || form->Joined[0].Kind != TCTerm::tVariable) return nullptr;
  const THashNode* node = form->Joined[0].Node;
  return node->Kind == wkVariable ? node : nullptr;
}

std::string EvaluateBuiltExpression(TKobuBase& base, const std::string& text) {
  const char* p = text.c_str();
  return EvaluateExpression(base, p);
}

std::string EvaluateContinued(TKobuBase& base, std::string first, const char* rest) {
  // The quoted form reads back as the value only when the rest closes the
  // group exactly where the text ends, and the two levels of nesting fit;
  // otherwise the text is read as written, as it always was.
  // A value with a NUL byte was always cut there when quoted back.
  if (!ClosesWhereItEnds(rest) || first.find('\0') != std::string::npos ||
      base.ExpressionDepth + 2 > kMaxExpressionDepth) {
    std::string expr = "(";
    expr += QuoteLiteral(first);
    expr += rest;
    expr += ')';
    return EvaluateBuiltExpression(base, expr);
  }
  CheckStackDepth(base);
  struct TDepth {
    int& d;
    explicit TDepth(int& depth) : d(depth) { d += 2; }
    ~TDepth() { d -= 2; }
  } depth(base.ExpressionDepth);
  // The texts of the messages, made only on failure: the quoted form of the
  // value as far as a message shows it, then the rest.
  size_t keep = 0;
  while (keep < first.size() && keep < 2 * kMessageTextLimit) keep += CharLenAt(first, keep);
  // A value ending in a lone lead byte is quoted in a form of its own, which
  // only the whole value shows.
  std::string shown = EndsWithLoneLead(first) ? QuoteLiteral(first) : QuoteLiteral(first.substr(0, keep));
  auto inner = [&] { return shown + rest; };
  const char* p = rest;
  TEvaluator evaluator(base, p);
  try {
    try {
      return evaluator.RunAfter(std::move(first));
    } catch (const std::exception& e) {
      ThrowWrapped(base, e, inner());
    }
  } catch (const EKobu& e) {
    ThrowWrapped(base, e, "(" + inner() + ")");
  }
}

std::string EvaluateExpressionText(TKobuBase& base, const std::string& text) {
  std::string out;
  if (EvaluateCompiled(base, 1, text, out)) return out;
  const char* p = text.c_str();
  return EvaluateExpression(base, p);
}

long double TextToNumber(std::string_view text) {
  // Most operands are short integers: read those at once.
  if (!text.empty() && text.size() <= 18) {
    size_t i = text[0] == '-' ? 1 : 0;
    if (i < text.size()) {
      int64_t v = 0;
      for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
      if (i == text.size()) return text[0] == '-' && v ? -static_cast<long double>(v) : static_cast<long double>(v);
    }
  }
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  if (b == e) return 0;
  std::string_view s = text.substr(b, std::min<size_t>(e - b, 254));
  if (!HasHighByte(s)) return ScanNumber(s);
  // Full-width digits, signs and points count like ASCII ones.
  std::string half = TConvToHalf::Instance().Convert(s);
  return ScanNumber(half);
}

namespace {

// 15 significant digits; with the value written as 0.d1d2... x 10^e, fixed
// notation for lowestFixed <= e <= 15, scientific otherwise.
std::string GeneralFormat(long double value, int lowestFixed) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buf[64];
  // Integers of up to 15 digits, by far the most common, need no rounding.
  if (value > -1e15L && value < 1e15L) {
    auto whole = static_cast<int64_t>(value);
    if (static_cast<long double>(whole) == value) {
      auto r = std::to_chars(buf, buf + sizeof buf, whole);
      return std::string(buf, r.ptr);
    }
  }
  std::snprintf(buf, sizeof buf, "%.14Le", value);
  const char* q = buf;
  bool negative = *q == '-';
  if (negative) ++q;
  // The decimal point printf writes follows the locale; only the digits count.
  char digits[16];
  int nd = 0;
  for (; *q && *q != 'e' && *q != 'E'; ++q)
    if (*q >= '0' && *q <= '9' && nd < 15) digits[nd++] = *q;
  int x = (*q) ? std::atoi(q + 1) : 0;
  while (nd > 1 && digits[nd - 1] == '0') --nd;

  std::string out;
  if (negative) out += '-';
  int e = x + 1;  // the value is 0.d1d2... x 10^e
  if (e >= lowestFixed && e <= 15) {
    if (e <= 0) {
      out += "0.";
      out.append(static_cast<size_t>(-e), '0');
      out.append(digits, nd);
    } else if (nd <= e) {
      out.append(digits, nd);
      out.append(static_cast<size_t>(e - nd), '0');
    } else {
      out.append(digits, e);
      out += '.';
      out.append(digits + e, nd - e);
    }
  } else {
    out += digits[0];
    if (nd > 1) {
      out += '.';
      out.append(digits + 1, nd - 1);
    }
    out += 'E';
    if (x < 0) out += '-';
    out += std::to_string(x < 0 ? -x : x);
  }
  return out;
}

}  // namespace

std::string FormatNumber(long double value) { return GeneralFormat(value, -3); }

std::string NumberToText(long double value) { return GeneralFormat(value, -4); }

}  // namespace kobu
