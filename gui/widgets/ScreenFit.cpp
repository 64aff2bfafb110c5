#include "gui/widgets/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

// Before the window manager has framed a window of the program that is not maximized: a title
// bar and borders as large as common window managers draw them (openbox: 1 pixel on the sides,
// about 20 above and 5 below), so that a window does not reach past the screen before its own
// frame is known.
constexpr QMargins kFrameGuess(4, 30, 4, 8);
// A window shown and not yet framed: fitted again once its frame is known, and again as long as
// the window manager's answers leave it outside (a few times at most).
const char* const kAwaitingFrame = "screenFitAwaitingFrame";
constexpr int kFramedFits = 4;
// The scrolling area a window's contents went into.
const QString kScrollName = QStringLiteral("screenFitScroll");

ScreenFit* gFilter = nullptr;
QMargins gLastFrame;
bool gFrameSeen = false;

// Windows and dialogs; not menus, lists, tool tips or splash pictures, which place themselves.
bool isFitted(const QWidget* w) {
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

bool hasFrame(const QWidget* w) {
    return !(w->windowFlags() & Qt::FramelessWindowHint);
}

// The frame around the window: its own once the window manager has put it there.
QMargins frameOf(const QWidget* w) {
    if (!hasFrame(w))
        return {};
    const QRect outer = w->frameGeometry();
    const QRect inner = w->geometry();
    if (outer == inner)
        return ScreenFit::expectedFrame();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

// The least size the window's contents can take: what its layout allows, or where its children
// stand when they were placed by hand.
QSize leastSize(const QWidget* w) {
    if (const QLayout* layout = w->layout())
        return layout->totalMinimumSize();
    const QRect children = w->childrenRect();
    return QSize(std::max(0, children.right() + 1), std::max(0, children.bottom() + 1));
}

// Moves the window's contents into a scrolling area that fills it; they keep the size they were
// designed for. Done once per window.
QScrollArea* scrollContents(QWidget* w, const QSize& designed) {
    if (auto* done = w->findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly))
        return done;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(kScrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    if (auto* main = qobject_cast<QMainWindow*>(w)) {
        QWidget* central = main->takeCentralWidget();
        main->setCentralWidget(scroll);
        if (central)
            scroll->setWidget(central);
    } else {
        QWidget* focus = w->focusWidget();
        QList<QWidget*> children;
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow())
                children.append(child);
        }
        QLayout* layout = w->layout();
        scroll->setParent(w);
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("screenFitBody"));
        scroll->setWidget(body);
        // Inside the same window, so the keyboard's order through the controls stays as it was.
        if (layout)
            body->setLayout(layout);
        for (QWidget* child : children)
            child->setParent(body);
        body->setMinimumSize(designed);
        auto* fill = new QVBoxLayout(w);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(scroll);
        if (focus)
            focus->setFocus();
    }
    // The window's own ground shows through.
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* body = scroll->widget())
        body->setAutoFillBackground(false);
    scroll->show();
    return scroll;
}

// Makes the window fit `room`: smaller down to what its contents allow, or with its contents in a
// scrolling area when even that is too large.
void giveWay(QWidget* w, const QSize& room) {
    const bool fixed = w->minimumSize() == w->maximumSize();
    QSize wanted = w->size().boundedTo(room);
    const QSize least = leastSize(w);
    if (least.width() > room.width() || least.height() > room.height()) {
        const QSize designed = w->size();
        QScrollArea* scroll = scrollContents(w, designed);
        // Room for the scroll bar that shows beside the contents.
        const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        QSize outer = designed;
        if (designed.height() > room.height())
            outer.rwidth() += bar;
        if (designed.width() > room.width())
            outer.rheight() += bar;
        wanted = outer.boundedTo(room);
    }
    if (fixed) {
        w->setFixedSize(wanted);
    } else {
        w->setMinimumSize(w->minimumSize().boundedTo(wanted));
        w->resize(wanted);
    }
}

}  // namespace

void ScreenFit::install(QApplication& app) {
    if (gFilter)
        return;
    gFilter = new ScreenFit(&app);
    app.installEventFilter(gFilter);
}

QMargins ScreenFit::expectedFrame() {
    return gFrameSeen ? gLastFrame : kFrameGuess;
}

QRect ScreenFit::place(const QRect& client, const QMargins& frame, const QRect& area,
                       const QSize& least) {
    if (!area.isValid())
        return client;
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = client.size().boundedTo(room).expandedTo(least);
    const QRect outer = QRect(client.topLeft(), size).marginsAdded(frame);
    const int left =
        std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
    const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
    return QRect(QPoint(left + frame.left(), top + frame.top()), size);
}

QRect ScreenFit::usableArea(const QScreen* screen) {
    // At a fractional scale factor the frame's size and place in the program's pixels are
    // rounded: two pixels are kept free on each side, so the roundings never put an edge off the
    // screen.
    const qreal ratio = screen->devicePixelRatio();
    const int slack = qFuzzyCompare(ratio, qreal(qRound(ratio))) ? 0 : 2;
    return screen->availableGeometry().adjusted(slack, slack, -slack, -slack);
}

bool ScreenFit::fit(QWidget* w) {
    if (!w || !isFitted(w))
        return false;
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return false;
    // The screen the window is on, or is going to be on.
    const QScreen* screen = QGuiApplication::screenAt(w->frameGeometry().center());
    if (!screen)
        screen = w->screen();
    if (!screen)
        return false;
    const QRect area = usableArea(screen);
    const QMargins frame = frameOf(w);
    const QSize room = area.size().shrunkBy(frame);
    bool changed = false;
    if (w->width() > room.width() || w->height() > room.height()) {
        // Message boxes size themselves as they show: they are only moved.
        if (!w->inherits("QMessageBox")) {
            giveWay(w, room);
            changed = true;
        }
    }
    // pos() is the frame's corner, also where a frame not there yet is going to stand.
    const QPoint corner(frame.left(), frame.top());
    const QRect now(w->pos() + corner, w->size());
    QRect placed = place(now, frame, area);
    if (w->inherits("QMessageBox"))
        placed.setSize(w->size());
    placed.setSize(placed.size().expandedTo(w->minimumSize()));
    if (placed == now)
        return changed;
    if (w->frameGeometry() == w->geometry()) {
        // Not framed yet: a corner asked for now could be taken for the inside's by the window
        // system, so the inside is placed, below the frame expected.
        w->setGeometry(placed);
        return true;
    }
    if (placed.size() != w->size())
        w->resize(placed.size());
    if (placed.topLeft() - corner != w->pos())
        w->move(placed.topLeft() - corner);
    return true;
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!isFitted(w))
        return false;
    if (type == QEvent::Show) {
        // Shown by the program; a window brought back from the task bar stays where it was.
        if (!event->spontaneous()) {
            fit(w);
            if (hasFrame(w))
                w->setProperty(kAwaitingFrame, kFramedFits);
        }
        return false;
    }
    const int fits = w->property(kAwaitingFrame).toInt();
    if (fits > 0 && w->isVisible() && w->frameGeometry() != w->geometry()) {
        // A maximized window's frame lacks the borders of the others.
        if (!(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            gLastFrame = frameOf(w);
            gFrameSeen = true;
        }
        w->setProperty(kAwaitingFrame, QVariant());
        if (fit(w) && fits > 1)
            w->setProperty(kAwaitingFrame, fits - 1);
    }
    return false;
}
