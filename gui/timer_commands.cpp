/*
 * Lists the rows of the three timer and waiting commands and turns the seconds given to 待つ into
 * milliseconds.
 */
#include "gui/timer_commands.h"

#include <cmath>

#include "core/commandrow.h"

namespace kobu {

namespace {

const TCommandRow kRows[] = {
    {"タイマー設定", "?秒後に,?へ飛ぶ", "?秒後にラベル?へ飛ぶ", 191, nullptr},
    {"タイマー解除", "", "タイマーを解除する", 192, nullptr},
    {"待つ", "?秒", "?秒間待つ", kPauseCommandNumber, nullptr},
};

}  // namespace

std::span<const TCommandRow> TimerCommandRows() { return kRows; }

int PauseMilliseconds(long double seconds) {
  long double ms = std::nearbyint(seconds * 1000);
  // Also catches NaN, so NaN and negative seconds both wait 0; 2.0004 seconds gives 2000.
  if (!(ms > 0)) ms = 0;
  if (ms > 2147483647.0L) ms = 2147483647.0L;
  return static_cast<int>(ms);
}

}  // namespace kobu
