/*
 * Hands each command handler its arguments by popping them off the end of base.ArgumentStack, and
 * writes its answer into それ (base.Sore). ArgName is the one place that pops. ArgText, ArgNumber
 * and ArgInteger evaluate what it gives and convert it, and ArgWord looks it up as a word.
 * ArgValue skips evaluation when the argument is a bare variable name. IntegerText is a standalone
 * strict parser that uses no interpreter state.
 */
#include "commands/args.h"

#include <cmath>
#include <memory>

#include "core/errors.h"
#include "core/expression.h"
#include "core/kbhash.h"
#include "core/kobubase.h"
#include "core/readers.h"
#include "core/statement_cache.h"
#include "core/sjis.h"
#include "platform/cp932.h"
#include "core/terms.h"

namespace kobu {

std::string ArgName(TKobuBase& base) {
  // Binding guarantees the pattern's arguments; an empty stack is a fault of the caller.
  if (base.ArgumentStack.empty()) ScriptError(base, "命令の引数が足りません。");
  // The string is moved out before pop_back, so the argument is not copied.
  std::string w = std::move(base.ArgumentStack.back());
  base.ArgumentStack.pop_back();
  return w;
}

std::string ArgText(TKobuBase& base) { return EvaluateArgument(base, ArgName(base)); }

TValue ArgValue(TKobuBase& base) {
  std::string text = ArgName(base);
  // A lone word naming a variable reads as that variable's value, as the
  // term reader would read it (no call, no possessive, no element).
  const char* p = text.c_str();
  SkipBlanks(p);
  // The shortcut runs only with the statement cache on and with more than a 64 KiB margin by
  // StackNearlyUsed. Text that opens with a delimiter, '\x01', '$' or a digit always goes to full
  // evaluation.
  if (base.StatementCache->Enabled() && !StackNearlyUsed(base, 64 * 1024) && *p && !IsDelimiter(p) && *p != '\x01' && *p != '$' && !(*p >= '0' && *p <= '9')) {
    std::string word = ReadWord(base, p);
    SkipBlanks(p);
    static const std::string no = sj("の");
    // The word must use up the whole text and must not end in の. So "A" reads variable A directly,
    // while "Aの長さ" falls through to evaluation.
    if (!*p && !word.empty() && !EndsWithChars(word, no)) {
      const THashNode* node = base.Words.Find(word, false);
      if (node && node->Kind == wkVariable) {
        // The type mark is recorded just as evaluating the variable would record it.
        base.LastTypeMark = node->TypeMark;
        return node->Value;
      }
    }
  }
  // Anything else, including names of non-variable words, is evaluated in full and wrapped as a
  // fresh value.
  return TValue(EvaluateArgument(base, text));
}

long double ArgNumber(TKobuBase& base) { return TextToNumber(ArgText(base)); }

int32_t ArgInteger(TKobuBase& base) {
  std::string text = ArgText(base);
  // Example: "-3.7" truncates to -3. "2147483648" fails the upper bound and is a script error.
  long double v = std::trunc(TextToNumber(text));
  // NaN fails both comparisons and is refused as well.
  if (!(v >= -2147483648.0L && v <= 2147483647.0L)) ScriptError(base, "数値\"%s\"は範囲外です。", {text});
  return static_cast<int32_t>(v);
}

THashNode* ArgWord(TKobuBase& base, bool create) {
  std::string name = ArgName(base);
  // "`x`" becomes "x". A lone "`" is shorter than two characters and stays as written.
  if (name.size() >= 2 && name.front() == '`' && name.back() == '`') name = name.substr(1, name.size() - 2);
  if (THashNode* node = base.Words.Find(name, false)) return node;
  if (!create) ScriptError(base, "オブジェクト\"%s\"が特定できません。", {name});
  return CreateVariable(base, name);
}

// Example: " -$1F" skips the blank, reads the sign, then takes radix 16 from "$" and returns -31.
// "12a" and "0x" both give fallback, the first at the bad digit and the second because no digits
// follow the prefix.
long long IntegerText(std::string_view text, long long fallback) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // The sign must come before any hex prefix: "-$10" is read, "$-10" gives fallback.
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int radix = 10;
  if (i < n && text[i] == '$') radix = 16, ++i;
  else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) radix = 16, i += 2;
  else if (i < n && (text[i] == 'x' || text[i] == 'X')) radix = 16, ++i;
  // Empty or blank-only text, or a bare sign or prefix, has no digits and gives fallback.
  if (i >= n) return fallback;
  unsigned long long v = 0;
  for (; i < n; ++i) {
    char c = text[i];
    int d = (c >= '0' && c <= '9') ? c - '0'
            : (radix == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (radix == 16 && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
    if (d < 0) return fallback;
    v = v * radix + static_cast<unsigned>(d);
    // The check runs after every digit, so a value past the largest signed 64-bit number gives
    // fallback rather than wrapping when cast.
    if (v > 0x7FFFFFFFFFFFFFFFull) return fallback;
  }
  long long r = static_cast<long long>(v);
  return negative ? -r : r;
}

// Both setters write それ's value. This one also stores the mark on それ itself.
void SetResult(TKobuBase& base, std::string value, std::string_view mark) {
  base.Sore->Value = std::move(value);
  base.Sore->TypeMark = mark;
}

// それ's own type mark stays as it was. Only base.LastTypeMark changes.
void SetLastValue(TKobuBase& base, std::string value, std::string_view mark) {
  base.Sore->Value = std::move(value);
  base.LastTypeMark = mark;
}

}  // namespace kobu
