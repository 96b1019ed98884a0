// Point texts such as (10,20), read the same way by every command family
// (objects, drawing, spreadsheet cells). No toolkit here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kobu {

struct TKobuBase;

// The items of a coordinate text such as (10,20) or (0,0,100,50), each
// evaluated: the text may be a literal and may be wrapped in one pair of
// parentheses; items are split at top-level commas.
std::vector<std::string> CoordinateItems(TKobuBase& base, const std::string& raw);

// The two values of a point text, each rounded to the nearest integer.
// False when the text does not hold exactly two values or a value lies
// outside low..high.
bool ParseCoordinates(TKobuBase& base, const std::string& text, int32_t& x, int32_t& y, int32_t low = INT32_MIN,
                      int32_t high = INT32_MAX);

}  // namespace kobu
