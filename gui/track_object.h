// The track box (the トラック kind): a frame with eight handles that the user
// moves by its middle and resizes by its handles.
#pragma once
#include <functional>

class QColor;
class QObject;
class QWidget;

namespace kobu {

QWidget* NewTrackBox(QWidget* parent);
// Called after every change the mouse makes to the frame's place or size.
void OnTrackChange(QWidget* box, std::function<void()> changed);
// The handles' and the line's colour, whether the line is drawn, and whether
// the handles resize (and show the resize cursors) at all.
void SetTrackLook(QWidget* box, const QColor& colour, bool lineVisible);
void SetTrackSizeEnable(QWidget* box, bool enable);
// The handle under the pointer (0 top-left, clockwise to 7 left-middle), 8
// for none.
int TrackHandle(QWidget* box);

}  // namespace kobu
