// The track box. Sizes follow the pointer exactly: the dragged edge goes
// where the pointer is, whatever point of the handle was pressed.
#include "gui/track_object.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace kobu {

namespace {

constexpr int kHandle = 5;  // a handle is a 5 by 5 square
// 8, one past the last handle index, means no handle.
constexpr int kNone = 8;

// Keeps the hovered or pressed handle in Handle, and the drag mode and press point in drag_ and
// grab_. Each mouse move during a drag moves or resizes the widget itself, then calls Record,
// which refreshes Inner and calls Changed.
class TTrackBox : public QWidget {
 public:
  explicit TTrackBox(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

  QColor TrackColour = Qt::black;
  bool LineVisible = true;
  bool SizeEnable = true;
  std::function<void()> Changed;
  int Handle = kNone;
  QRect Inner;  // the inside of the line, recorded at every change

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (int i = 0; i < 8; ++i) p.fillRect(QRect(Corner(i), QSize(kHandle, kHandle)), TrackColour);
    if (LineVisible) {
      p.setPen(TrackColour);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(QPoint(2, 2), QPoint(width() - 2, height() - 2)).adjusted(0, 0, -1, -1));
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    grab_ = event->position().toPoint();
    Handle = HandleAt(grab_);
    // A press off the eight squares starts a move even when SizeEnable is off. A press on a square
    // starts a resize, which mouseMoveEvent ignores while SizeEnable is off.
    drag_ = Handle < kNone ? dgResize : dgMove;
    // Raised here, not while painting: a raise repaints.
    raise();
  }

  void mouseReleaseEvent(QMouseEvent*) override {
    drag_ = dgNone;
    Handle = kNone;
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    QPoint at = event->position().toPoint();
    if (drag_ == dgNone) {
      if (!SizeEnable) return;
      Handle = HandleAt(at);
      static const Qt::CursorShape kCursors[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                 Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                 Qt::SizeBDiagCursor, Qt::SizeHorCursor};
      if (Handle < kNone) setCursor(kCursors[Handle]);
      else unsetCursor();
      return;
    }
    if (drag_ == dgMove) {
      // grab_ is in box coordinates, so shifting by at minus grab_ keeps the pressed point under
      // the pointer.
      move(x() + at.x() - grab_.x(), y() + at.y() - grab_.y());
      return Record();
    }
    if (!SizeEnable) return;
    // px and py are in box coordinates, so a left or top edge moves by them and a right or bottom
    // size becomes them. With the box 100 by 50 at (10,10), handle 0 and the pointer at (20,5)
    // give left 30, top 15 and a size of 80 by 45.
    int px = at.x(), py = at.y();
    QRect r = geometry();
    int left = r.left(), top = r.top(), w = r.width(), h = r.height();
    // Each handle has its own test for a drag it follows.
    bool changed = false;
    switch (Handle) {
      case 0:
        if ((changed = px < w && py < h)) {
          left += px;
          top += py;
          w -= px;
          h -= py;
        }
        break;
      case 1:
        if ((changed = py < h)) {
          top += py;
          h -= py;
        }
        break;
      case 2:
        if ((changed = w + px > 0 && py < h)) {
          top += py;
          w = px;
          h -= py;
        }
        break;
      case 3:
        if ((changed = py < h)) w = px;
        break;
      case 4:
        if ((changed = w + px > 0 && h + py > 0)) {
          w = px;
          h = py;
        }
        break;
      case 5:
        if ((changed = h + py > 0)) h = py;
        break;
      case 6:
        if ((changed = px < w && h + py > 0)) {
          left += px;
          w -= px;
          h = py;
        }
        break;
      case 7:
        if ((changed = px < w)) {
          left += px;
          w -= px;
        }
        break;
      default: break;
    }
    if (!changed) return;
    // A drag past the opposite edge leaves the frame empty, never reversed.
    setGeometry(left, top, std::max(0, w), std::max(0, h));
    Record();
  }

 private:
  enum TDrag { dgNone, dgResize, dgMove };

  QPoint Corner(int i) const {
    // c and m centre the middle squares along their edges: a box 25 wide gives c 10, so the top
    // and bottom middle squares cover 10 to 14.
    int w = width(), h = height(), c = (w - kHandle) / 2, m = (h - kHandle) / 2;
    switch (i) {
      case 0: return {0, 0};
      case 1: return {c, 0};
      case 2: return {w - kHandle, 0};
      case 3: return {w - kHandle, m};
      case 4: return {w - kHandle, h - kHandle};
      case 5: return {c, h - kHandle};
      case 6: return {0, h - kHandle};
      default: return {0, m};
    }
  }

  // Borders included; where two squares overlap the higher number wins.
  int HandleAt(QPoint at) const {
    int found = kNone;
    for (int i = 0; i < 8; ++i) {
      QPoint c = Corner(i);
      if (at.x() >= c.x() && at.x() <= c.x() + kHandle && at.y() >= c.y() && at.y() <= c.y() + kHandle) found = i;
    }
    return found;
  }

  void Record() {
    // Inner is in the parent's coordinates, 2 in from each edge: a box at (10,10), 100 by 50,
    // records (12,12), 96 by 46.
    Inner = QRect(x() + 2, y() + 2, width() - 4, height() - 4);
    if (Changed) Changed();
  }

  TDrag drag_ = dgNone;
  QPoint grab_;
};

// Each function below assumes the widget came from NewTrackBox; the cast checks nothing.
TTrackBox* Box(QWidget* w) { return static_cast<TTrackBox*>(w); }

}  // namespace

QWidget* NewTrackBox(QWidget* parent) {
  auto* box = new TTrackBox(parent);
  // Raised at creation so the box sits above the siblings already in the parent.
  box->raise();
  return box;
}

void OnTrackChange(QWidget* box, std::function<void()> changed) { Box(box)->Changed = std::move(changed); }

void SetTrackLook(QWidget* box, const QColor& colour, bool lineVisible) {
  Box(box)->TrackColour = colour;
  Box(box)->LineVisible = lineVisible;
  box->update();
}

void SetTrackSizeEnable(QWidget* box, bool enable) {
  Box(box)->SizeEnable = enable;
  // Clears any resize cursor a hover left, since hovers stop updating the cursor while sizing is
  // off.
  if (!enable) box->unsetCursor();
}

// Handle is kNone after a release, and it stops following the hover while SizeEnable is off.
int TrackHandle(QWidget* box) { return Box(box)->Handle; }

}  // namespace kobu
