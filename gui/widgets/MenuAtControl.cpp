#include "gui/widgets/MenuAtControl.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace MenuAtControl {

QPoint place(QSize menu, const QRect& part, const QRect& area) {
    const int x = std::clamp(part.left(), area.left(),
                             std::max(area.left(), area.right() + 1 - menu.width()));
    const int below = part.bottom() + 1;
    const int above = part.top() - menu.height();
    int y = below;
    if (below + menu.height() > area.bottom() + 1)
        y = above >= area.top() ? above : std::max(area.top(), area.bottom() + 1 - menu.height());
    return {x, y};
}

void open(QMenu* menu, QWidget* control, QRect part) {
    if (part.isEmpty())
        part = control->rect();
    const QRect global(control->mapToGlobal(part.topLeft()), part.size());
    const QScreen* screen =
        control->screen() ? control->screen() : QGuiApplication::primaryScreen();
    menu->ensurePolished();
    if (!screen) {
        menu->popup(QPoint(global.left(), global.bottom() + 1));
        return;
    }
    menu->popup(place(menu->sizeHint(), global, screen->availableGeometry()));
}

}  // namespace MenuAtControl
