#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

// A menu that belongs to a control opens at that control, whether a click or a key asked for it
// (never where the mouse pointer happens to be): below the control, left edges aligned, or above
// it where the screen has no room below. UI thread only.
namespace MenuAtControl {

// The top-left corner for a menu of `menu` size beside `part` (global coordinates) on a screen
// whose usable area is `area`.
QPoint place(QSize menu, const QRect& part, const QRect& area);

// Opens `menu` beside `part` of `control` (the control's own coordinates; the whole control
// when empty).
void open(QMenu* menu, QWidget* control, QRect part = QRect());

}  // namespace MenuAtControl
