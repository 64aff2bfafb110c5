#include "gui/widgets/ScreenFit.h"

#include "gui/widgets/ScrollingContents.h"
#include "gui/widgets/WindowPlacement.h"
#include "gui/widgets/WindowWatch.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// Before the window manager has framed any window of the program: a title bar and borders as
// large as common window managers draw them (openbox: 1 pixel on the sides, about 20 above and 5
// below), so that a window does not reach past the screen before its own frame is known.
constexpr QMargins kFrameGuess(4, 30, 4, 8);

// What desktop panels take beyond the available area the window system reports (setPanels()).
QMargins sPanels;

bool hasFrame(const QWidget* w) {
    return !(w->windowFlags() & Qt::FramelessWindowHint);
}

// The frame the window system has told for the window; none before it has. Asked of the window
// system each time: a widget's own frameGeometry() keeps what it was at the last move or resize,
// and a window manager may tell the frame after both. A passing frame told while the window
// manager reparents the window (no title bar above the inside yet) counts as none: the window
// would be placed by it with its inside at the frame's corner.
QMargins toldFrame(const QWidget* w) {
    const QWindow* handle = w->windowHandle();
    if (!handle || !handle->handle())
        return {};
    const QMargins told = handle->frameMargins();
    return WindowPlacement::isTitledFrame(told) ? told : QMargins();
}

}  // namespace

void ScreenFit::install(QApplication& app) {
    WindowWatch::install(app);
}

bool ScreenFit::isPlaced(const QWidget* w) {
    if (!w->isWindow())
        return false;
    switch (w->windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Tool:
        case Qt::Sheet:
            return true;
        default:
            return false;
    }
}

bool ScreenFit::isFramed(const QWidget* w) {
    return !hasFrame(w) || !toldFrame(w).isNull();
}

QMargins ScreenFit::frameOf(const QWidget* w) {
    if (!hasFrame(w))
        return {};
    const QMargins told = toldFrame(w);
    if (!told.isNull())
        return told;
    return WindowWatch::lastFrame().value_or(kFrameGuess);
}

QPoint ScreenFit::corner(const QWidget* w) {
    const QMargins frame = frameOf(w);
    return w->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

QRect ScreenFit::frameGeometry(const QWidget* w) {
    // A window on the screen: around its inside, where the window system has put that.
    if (w->isVisible())
        return w->geometry().marginsAdded(frameOf(w));
    return QRect(w->pos(), w->size().grownBy(frameOf(w)));
}

QRect ScreenFit::usableArea(const QScreen* screen) {
    return WindowPlacement::usableArea(screen->availableGeometry().marginsRemoved(sPanels),
                                       screen->devicePixelRatio());
}

void ScreenFit::setPanels(const QMargins& panels) {
    sPanels = panels;
}

QRect ScreenFit::usableArea(const QWidget* w) {
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? usableArea(screen) : QRect();
}

QSize ScreenFit::room(const QWidget* w) {
    const QRect area = usableArea(w);
    if (area.isEmpty())
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return WindowPlacement::room(area, frameOf(w));
}

void ScreenFit::pin(QWidget* w, Qt::Edges edges, const QPoint& corner) {
    if (!w)
        return;
    WindowWatch::pin(w, edges, corner);
    fitAt(w, pinnedCorner(w, edges, corner), false);
}

QPoint ScreenFit::pinnedCorner(const QWidget* w, Qt::Edges edges, const QPoint& corner) {
    const QRect area = usableArea(w);
    if (area.isEmpty())
        return corner;
    return WindowPlacement::atEdges(w->size().grownBy(frameOf(w)), area, edges, corner);
}

void ScreenFit::popUpBeside(QMenu* menu, const QWidget* control, const QRect& part) {
    menu->ensurePolished();
    const QRect area = usableArea(control);
    if (area.isEmpty()) {
        menu->popup(QPoint(part.left(), part.bottom() + 1));
        return;
    }
    menu->popup(WindowPlacement::besideControl(menu->sizeHint(), part, area));
}

bool ScreenFit::centre(QWidget* w) {
    if (!w)
        return false;
    const QRect area = usableArea(w);
    if (area.isEmpty())
        return false;
    return fitAt(w, WindowPlacement::centred(w->size().grownBy(frameOf(w)), area), false);
}

void ScreenFit::moveInside(QWidget* popup, const QPoint& corner) {
    if (!popup)
        return;
    const QRect wanted(corner, popup->size());
    const QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (!screen)
        screen = popup->screen() ? popup->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? usableArea(screen) : QRect();
    popup->move(area.isEmpty() ? corner : WindowPlacement::within(wanted, area).topLeft());
}

bool ScreenFit::fit(QWidget* w) {
    return w && fitAt(w, corner(w), true);
}

bool ScreenFit::keepOnScreen(QWidget* w) {
    return w && fitAt(w, corner(w), false);
}

bool ScreenFit::fitAt(QWidget* w, const QPoint& corner, bool scroll) {
    if (!w || !isPlaced(w))
        return false;
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return false;
    const QMargins frame = frameOf(w);
    // The screen the window is on, or is going to be on.
    const QScreen* screen =
        QGuiApplication::screenAt(QRect(corner, w->size().grownBy(frame)).center());
    if (!screen)
        screen = w->screen();
    if (!screen)
        return false;
    const QRect area = usableArea(screen);
    const QSize room = WindowPlacement::room(area, frame);
    // Message boxes size themselves as they show: they are only moved.
    const bool box = w->inherits("QMessageBox");
    bool changed = false;
    if (scroll && !box && (w->width() > room.width() || w->height() > room.height())) {
        ScrollingContents::giveWay(w, room);
        changed = true;
    }
    const QPoint inset(frame.left(), frame.top());
    QRect placed = WindowPlacement::place(QRect(corner + inset, w->size()), frame, area);
    if (box)
        placed.setSize(w->size());
    placed.setSize(placed.size().expandedTo(w->minimumSize()));
    WindowWatch::chose(w, placed.topLeft() - inset, frame);
    if (placed == w->geometry())
        return changed;
    // The inside is placed, below the frame: a corner asked for now would be taken for the
    // inside's by the window system while the frame is not known yet.
    w->setGeometry(placed);
    return true;
}
