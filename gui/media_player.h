// Sound and media: 演奏 and its relatives, the media control strings and the
// beep, played through Qt Multimedia.
#pragma once
#include <string>

namespace kobu {

struct TKobuBase;

// Binds 演奏, 繰り返し演奏, 演奏停止, 演奏状態, MCI送信 and BEEP.
void BindMediaHandlers();

// Whether a ".wav" started by 演奏 is still sounding (or loading to sound).
// Scripts cannot see that player; the GUI tests look at it here.
bool SoundEffectActive(TKobuBase& base);

}  // namespace kobu
