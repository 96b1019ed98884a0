// The animation box (the アニメ kind): plays a list of pictures as frames, and
// can act as a picture button (push-button mode) or play only while the
// pointer is over it (hover mode).
#pragma once
#include <functional>

class QColor;
class QImage;
class QString;
class QWidget;

namespace kobu {

// A stopped box of 100 by 100 pixels without frames, 300 ms between frames,
// playing endlessly once started.
QWidget* NewAnimeBox(QWidget* parent);
// The click of an animation box comes with the press of the left button.
void OnAnimeClick(QWidget* box, std::function<void()> clicked);

// A copy of the picture becomes the last frame.
void AddAnimeFrame(QWidget* box, const QImage& frame);
void ClearAnimeFrames(QWidget* box);
int AnimeFrameCount(QWidget* box);
// The frame shown; -1 while stopped (a stopped box shows its first frame).
int AnimeFrame(QWidget* box);
bool AnimeRunning(QWidget* box);
// Start does nothing without frames; Stop also stops the box's sound.
void StartAnime(QWidget* box);
void StopAnime(QWidget* box);
// One step of the box's timer, as when its interval has passed.
void AnimeTick(QWidget* box);

void SetAnimeInterval(QWidget* box, int milliseconds);
int AnimeInterval(QWidget* box);
// How many passes to play: the count is kept for the next start; 0 or less
// plays endlessly.
void SetAnimeRepeat(QWidget* box, int passes);
int AnimeRepeat(QWidget* box);
// 0 no button behaviour, 1 push-button mode, 2 hover mode.
void SetAnimeButtonMode(QWidget* box, int mode);
int AnimeButtonMode(QWidget* box);
// Transparent frames leave out their top-left pixel's colour, over the
// background colour.
void SetAnimeTransparent(QWidget* box, bool on);
bool AnimeTransparent(QWidget* box);
void SetAnimeStretch(QWidget* box, bool on);
bool AnimeStretch(QWidget* box);
void SetAnimeColour(QWidget* box, const QColor& colour);
QColor AnimeColour(QWidget* box);
// The sound file (a local path) played in a loop while the pointer is over
// the box; empty for none.
void SetAnimeSound(QWidget* box, const QString& path);
bool AnimeSoundPlaying(QWidget* box);
// Hidden boxes stop and are disabled; a box shown again starts, unless it
// waits for the pointer.
void SetAnimeVisible(QWidget* box, bool visible);

}  // namespace kobu
