#pragma once

#include <QRect>

class QMenu;
class QWidget;

// A menu that belongs to a control opens at that control, whether a click or a key asked for it
// (never where the mouse pointer happens to be): below the control, left edges aligned, or above
// it where the screen has no room below (ScreenFit places it). UI thread only.
namespace MenuAtControl {

// Opens `menu` beside `part` of `control` (the control's own coordinates; the whole control
// when empty).
void open(QMenu* menu, QWidget* control, QRect part = QRect());

}  // namespace MenuAtControl
