// The expression evaluator and the shared text/number conversions.
#pragma once
#include <string>
#include <string_view>

namespace kobu {

struct TKobuBase;
class THashNode;

// Nesting beyond this is a runaway text, not a script: each level copies its
// group, so the limit also bounds the memory a pathological text can take.
constexpr int kMaxExpressionDepth = 64;

// Evaluates the expression at p (a zero-terminated text); sets LastTypeMark to
// "e" or "s". Raises EKobu with the "計算式に誤りがあります。" wrapping.
std::string EvaluateExpression(TKobuBase& base, const char*& p);
std::string EvaluateExpressionText(TKobuBase& base, const std::string& text);
// The same for a text made from values (a number or a quoted value joined
// with program text): read as written, never kept in compiled form.
std::string EvaluateBuiltExpression(TKobuBase& base, const std::string& text);
// The value of an argument text from its compiled form; false when the text
// has none and must be read as written (see EvaluateArgument).
bool EvaluateCompiledArgument(TKobuBase& base, const std::string& text, std::string& out);
// The variable an argument text reads and nothing else, from its compiled
// form; null otherwise.
const THashNode* CompiledVariable(TKobuBase& base, const std::string& text);
// A text value already read, followed by the operators and terms at `rest`:
// evaluates as "(" + QuoteLiteral(first) + rest + ")" would, messages
// included, but takes `first` as the value it is instead of reading it back.
std::string EvaluateContinued(TKobuBase& base, std::string first, const char* rest);

// The tolerant conversion used by every numeric operand and argument.
long double TextToNumber(std::string_view text);
// How the evaluator writes a numeric result: 15 significant digits, fixed
// notation from 0.0001 up to 15 digits before the point (1E15, 1E-5).
std::string FormatNumber(long double value);
// How the commands write a floating result: the same digits, fixed notation
// from 0.00001 up (0.000015, 1.23E-6).
std::string NumberToText(long double value);

}  // namespace kobu
