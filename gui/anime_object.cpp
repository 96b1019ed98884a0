// The animation box. Its timer is one-shot and re-armed after each frame, so
// a held button or a stop in between simply leaves it off.
#include "gui/anime_object.h"

#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

namespace kobu {

namespace {

// The frame with its top-left pixel's colour left out.
QImage Masked(const QImage& frame) {
  QImage a = frame.convertToFormat(QImage::Format_ARGB32);
  if (a.isNull()) return a;
  QRgb key = a.pixel(0, 0);
  for (int y = 0; y < a.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(a.scanLine(y));
    for (int x = 0; x < a.width(); ++x)
      if (line[x] == key) line[x] = 0;
  }
  return a;
}

class TAnimeBox : public QWidget {
 public:
  explicit TAnimeBox(QWidget* parent) : QWidget(parent) {
    resize(100, 100);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  }
  ~TAnimeBox() override {
    // player_ is declared after output_, so it is destroyed first, while the audio output it plays
    // through still exists.
    if (player_) player_->stop();
  }

  std::vector<QImage> Frames, Shown;  // as given, and as drawn
  int Current = -1;
  int Interval = 300;
  bool Running = false;
  bool UseButton = false, Hover = false;
  bool Pressed = false, Over = false;
  bool Stretch = false, Transparent = false;
  QColor Colour = Qt::white;
  // RepeatKept holds the count given by SetAnimeRepeat. RepeatLeft counts down during a run and is
  // reset from RepeatKept on each hover entry.
  int RepeatLeft = -1, RepeatKept = -1;
  QString Sound;
  QImage Background;
  bool Visible = true;
  std::function<void()> Clicked;

  void AddFrame(const QImage& frame) {
    Frames.push_back(frame.copy());
    // Shown is rebuilt from every frame so its size matches Frames again, which paintEvent checks
    // before indexing it.
    ApplyTransparency();
  }
  void ApplyTransparency() {
    Shown.clear();
    for (const QImage& f : Frames) Shown.push_back(Transparent ? Masked(f) : f);
  }

  void Start() {
    if (Frames.empty()) return;
    Current = 0;
    timer_.start(Interval);
    Running = true;
  }
  void Stop() {
    if (!Sound.isEmpty()) StopSound();
    Current = -1;
    timer_.stop();
    Running = false;
    update();
  }
  void SetInterval(int ms) {
    Interval = std::max(0, ms);
    // Only an armed timer takes the new interval at once; otherwise the next
    // timer_.start(Interval) in Start or Tick uses it.
    if (Running && timer_.isActive()) timer_.setInterval(Interval);
  }
  void SetHover(bool on) {
    if (on) Stop();
    Hover = on;
  }

  // Example with 3 frames and a repeat of 2: Current goes 0, 1, 2, wraps to 0 with RepeatLeft 1,
  // then 1, 2, and the second wrap brings RepeatLeft to 0 and stops. A repeat of 0 or less never
  // decrements, so playback is endless.
  void Tick() {
    timer_.stop();
    int n = static_cast<int>(Frames.size());
    if (n == 0) return Stop();
    // While the left button is held in push-button mode, the frame stays put but the timer is
    // still re-armed, so playback resumes on release.
    if (!(UseButton && Pressed)) {
      ++Current;
      if (Current >= n) {
        // Hover mode goes on from the second frame, when there is one.
        Current = Hover && n >= 2 ? 1 : 0;
        if (RepeatLeft > 0) {
          --RepeatLeft;
          if (RepeatLeft < 1) return Stop();
        }
      }
    }
    update();
    timer_.start(Interval);
  }

  void PlaySound() {
    if (!player_) {
      output_ = std::make_unique<QAudioOutput>();
      player_ = std::make_unique<QMediaPlayer>();
      player_->setAudioOutput(output_.get());
    }
    player_->stop();
    // The source is set again on every play, so a path changed by SetAnimeSound takes effect on
    // the next entry.
    player_->setSource(QUrl::fromLocalFile(Sound));
    player_->setLoops(QMediaPlayer::Infinite);
    player_->play();
  }
  void StopSound() {
    if (player_) player_->stop();
  }
  bool SoundPlaying() const { return player_ && player_->playbackState() == QMediaPlayer::PlayingState; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (Transparent) {
      if (!Background.isNull()) p.drawImage(rect(), Background);
      else p.fillRect(rect(), Colour);
    }
    if (!Frames.empty()) {
      // Current is -1 while stopped and clamps to 0, so a stopped box paints its first frame.
      size_t i = static_cast<size_t>(std::clamp(Current, 0, static_cast<int>(Frames.size()) - 1));
      // If Shown and Frames ever differ in size, the unmasked frame is drawn instead of indexing
      // Shown out of range.
      const QImage& f = Shown.size() == Frames.size() ? Shown[i] : Frames[i];
      if (Stretch) p.drawImage(rect(), f);
      else p.drawImage(0, 0, f);
    }
    if (UseButton && Over) {
      // The border grows with the width: 100 pixels gives 100 / 24 + 1 = 5. Dark bottom and right
      // edges under light top and left edges draw a raised bevel.
      int pen = width() / 24 + 1;
      p.fillRect(0, height() - pen, width(), pen, palette().color(QPalette::Dark));
      p.fillRect(width() - pen, 0, pen, height(), palette().color(QPalette::Dark));
      p.fillRect(0, 0, width(), pen, palette().color(QPalette::Light));
      p.fillRect(0, 0, pen, height(), palette().color(QPalette::Light));
    }
    if (Pressed && (UseButton || Hover)) {
      // XOR with white inverts every pixel, marking the pressed state over whatever was drawn.
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.fillRect(rect(), Qt::white);
    }
  }

  void enterEvent(QEnterEvent*) override {
    // A hidden box neither plays sound nor reacts to the pointer.
    if (!Visible) return;
    if (!Sound.isEmpty()) PlaySound();
    if (Hover) {
      // Each entry restores the full pass count before starting.
      RepeatLeft = RepeatKept;
      Start();
    } else {
      Over = true;
      update();
    }
  }

  void leaveEvent(QEvent*) override {
    if (!Sound.isEmpty()) StopSound();
    if (Hover) {
      Stop();
    } else {
      Over = false;
      update();
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    Pressed = true;
    update();
    // The click fires on press, before release, in any button mode.
    if (Clicked) Clicked();
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    Pressed = false;
    update();
  }

 private:
  QTimer timer_;
  std::unique_ptr<QAudioOutput> output_;
  std::unique_ptr<QMediaPlayer> player_;
};

// The cast does no check, so every widget given to the functions below must come from NewAnimeBox.
TAnimeBox* Box(QWidget* w) { return static_cast<TAnimeBox*>(w); }

}  // namespace

QWidget* NewAnimeBox(QWidget* parent) { return new TAnimeBox(parent); }

void OnAnimeClick(QWidget* box, std::function<void()> clicked) { Box(box)->Clicked = std::move(clicked); }

void AddAnimeFrame(QWidget* box, const QImage& frame) {
  if (!frame.isNull()) Box(box)->AddFrame(frame);
}

void ClearAnimeFrames(QWidget* box) {
  TAnimeBox* b = Box(box);
  b->Frames.clear();
  b->Shown.clear();
  b->update();
}

int AnimeFrameCount(QWidget* box) { return static_cast<int>(Box(box)->Frames.size()); }
int AnimeFrame(QWidget* box) { return Box(box)->Current; }
bool AnimeRunning(QWidget* box) { return Box(box)->Running; }
void StartAnime(QWidget* box) { Box(box)->Start(); }
void StopAnime(QWidget* box) { Box(box)->Stop(); }
void AnimeTick(QWidget* box) { Box(box)->Tick(); }

void SetAnimeInterval(QWidget* box, int milliseconds) { Box(box)->SetInterval(milliseconds); }
int AnimeInterval(QWidget* box) { return Box(box)->Interval; }

// Both counters are set, so the new count also governs a run already in progress.
void SetAnimeRepeat(QWidget* box, int passes) { Box(box)->RepeatLeft = Box(box)->RepeatKept = passes; }
int AnimeRepeat(QWidget* box) { return Box(box)->RepeatKept; }

void SetAnimeButtonMode(QWidget* box, int mode) {
  TAnimeBox* b = Box(box);
  b->UseButton = mode == 1;
  // SetHover(true) stops the box until the pointer enters; switching hover off does not restart
  // it.
  b->SetHover(mode == 2);
  b->update();
}

int AnimeButtonMode(QWidget* box) { return Box(box)->UseButton ? 1 : Box(box)->Hover ? 2 : 0; }

void SetAnimeTransparent(QWidget* box, bool on) {
  Box(box)->Transparent = on;
  Box(box)->ApplyTransparency();
  box->update();
}
bool AnimeTransparent(QWidget* box) { return Box(box)->Transparent; }

void SetAnimeStretch(QWidget* box, bool on) {
  Box(box)->Stretch = on;
  box->update();
}
bool AnimeStretch(QWidget* box) { return Box(box)->Stretch; }

void SetAnimeColour(QWidget* box, const QColor& colour) {
  Box(box)->Colour = colour;
  box->update();
}
QColor AnimeColour(QWidget* box) { return Box(box)->Colour; }

void SetAnimeSound(QWidget* box, const QString& path) {
  TAnimeBox* b = Box(box);
  // Only clearing the path stops a playing sound; a new path is picked up on the next pointer
  // entry.
  if (path.isEmpty()) b->StopSound();
  b->Sound = path;
}

bool AnimeSoundPlaying(QWidget* box) { return Box(box)->SoundPlaying(); }

void SetAnimeVisible(QWidget* box, bool visible) {
  TAnimeBox* b = Box(box);
  if (visible == b->Visible) return;
  b->Visible = visible;
  b->setVisible(visible);
  // A disabled widget receives no mouse events, so a hidden box cannot be clicked or hovered.
  b->setEnabled(visible);
  if (!visible) b->Stop();
  else if (!b->Hover) b->Start();
}

}  // namespace kobu
