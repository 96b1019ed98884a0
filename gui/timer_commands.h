// Timer and waiting commands.
#pragma once
#include <span>

#include "core/commandrow.h"

namespace kobu {

std::span<const TCommandRow> TimerCommandRows();

inline constexpr int kPauseCommandNumber = 194;  // 待つ

// How long 待つ waits for its argument in seconds: whole milliseconds,
// rounded to the nearest, from 0 to 2^31-1.
int PauseMilliseconds(long double seconds);

}  // namespace kobu
