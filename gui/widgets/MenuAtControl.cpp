/*
 * Maps the control-relative part to global coordinates and lets ScreenFit place the menu beside
 * it.
 */
#include "gui/widgets/MenuAtControl.h"

#include "gui/widgets/ScreenFit.h"

#include <QWidget>

namespace MenuAtControl {

void open(QMenu* menu, QWidget* control, QRect part) {
    if (part.isEmpty())
        part = control->rect();
    ScreenFit::popUpBeside(menu, control, QRect(control->mapToGlobal(part.topLeft()), part.size()));
}

}  // namespace MenuAtControl
