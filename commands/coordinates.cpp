/*
 * Reads point and rectangle texts for commands. CoordinateItems first evaluates a quoted literal
 * and strips one pair of backquotes and one pair of enclosing parentheses. It then splits at
 * commas that lie outside literals and nested groups, and evaluates each item. ParseCoordinates
 * builds on it, accepting exactly two items that round into the given range.
 */
#include "commands/coordinates.h"

#include <cmath>

#include "core/expression.h"
#include "core/readers.h"
#include "core/sjis.h"
#include "core/terms.h"

namespace kobu {

std::vector<std::string> CoordinateItems(TKobuBase& base, const std::string& raw) {
  std::string text = TrimText(raw);
  // A literal is evaluated first, so a string such as "(1,2)" is split after evaluation.
  if (!text.empty() && text[0] == '"') text = EvaluateArgument(base, text);
  text = TrimText(UnquoteName(text));
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    // Only when this ")" closes that "(": (1)+(2) stays whole.
    const char* p = text.c_str();
    std::string inner = ReadGroup(base, p);
    // The outer pair is removed only when ReadGroup ended at the end of the text.
    if (*p == 0) text = TrimText(inner);
  }
  std::vector<std::string> items;
  if (text.empty()) return items;
  std::string item;
  const char* p = text.c_str();
  while (*p) {
    if (*p == '"' || *p == '`') {
      item += ReadLiteralSpan(base, p);
    } else if (*p == '(') {
      item += "(" + ReadGroup(base, p) + ")";
    } else if (*p == ',') {
      items.push_back(item);
      item.clear();
      ++p;
    } else {
      // CharLen keeps each multibyte character whole.
      size_t n = CharLen(p);
      item.append(p, n);
      p += n;
    }
  }
  items.push_back(item);
  for (auto& i : items) i = EvaluateArgument(base, TrimText(i));
  return items;
}

bool ParseCoordinates(TKobuBase& base, const std::string& text, int32_t& x, int32_t& y, int32_t low,
                      int32_t high) {
  std::vector<std::string> items = CoordinateItems(base, text);
  if (items.size() != 2) return false;
  long double v[2];
  for (int k = 0; k < 2; ++k) {
    // nearbyint rounds in the current mode: under the default one 2.5 gives 2. NaN fails the range
    // test below.
    v[k] = std::nearbyint(TextToNumber(items[k]));
    if (!(v[k] >= low && v[k] <= high)) return false;
  }
  x = static_cast<int32_t>(v[0]);
  y = static_cast<int32_t>(v[1]);
  return true;
}

}  // namespace kobu
