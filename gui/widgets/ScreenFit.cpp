#include "gui/widgets/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScopedValueRollback>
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
// A window shown by the program: the frame's corner the program chose (as fitted inside the
// screen); whether the member has not used the window yet; and how many more times the window
// may be put back (should a window manager insist on a place of its own).
const char* const kCorner = "screenFitCorner";
const char* const kSettling = "screenFitSettling";
const char* const kCorrections = "screenFitCorrections";
constexpr int kMostCorrections = 8;
// The scrolling area a window's contents went into.
const QString kScrollName = QStringLiteral("screenFitScroll");

ScreenFit* gFilter = nullptr;
// Set while a window is being fitted: the moves and resizes that causes are not fitted again.
bool gFitting = false;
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

namespace {

// Fits the window with its frame's corner at `corner` or as near to it as the area allows, and
// remembers where that corner went. With `scroll`, contents that cannot get smaller enough go
// into a scrolling area; without, the window is only made as small as its layout allows and
// moved. True when the window had to be changed.
bool fitAt(QWidget* w, QPoint corner, bool scroll = true) {
    if (!w || !isFitted(w))
        return false;
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return false;
    // The screen the window is on, or is going to be on.
    const QScreen* screen =
        QGuiApplication::screenAt(QRect(corner, w->frameGeometry().size()).center());
    if (!screen)
        screen = w->screen();
    if (!screen)
        return false;
    const QRect area = ScreenFit::usableArea(screen);
    const QMargins frame = frameOf(w);
    const QSize room = area.size().shrunkBy(frame);
    bool changed = false;
    if (scroll && (w->width() > room.width() || w->height() > room.height())) {
        // Message boxes size themselves as they show: they are only moved.
        if (!w->inherits("QMessageBox")) {
            giveWay(w, room);
            changed = true;
        }
    }
    const QPoint inset(frame.left(), frame.top());
    QRect placed = ScreenFit::place(QRect(corner + inset, w->size()), frame, area);
    if (w->inherits("QMessageBox"))
        placed.setSize(w->size());
    placed.setSize(placed.size().expandedTo(w->minimumSize()));
    w->setProperty(kCorner, placed.topLeft() - inset);
    if (placed == w->geometry())
        return changed;
    if (w->frameGeometry() == w->geometry()) {
        // Not framed yet: a corner asked for now could be taken for the inside's by the window
        // system, so the inside is placed, below the frame expected.
        w->setGeometry(placed);
        return true;
    }
    if (placed.size() != w->size())
        w->resize(placed.size());
    if (placed.topLeft() - inset != w->pos())
        w->move(placed.topLeft() - inset);
    // Where it went, also when the window moved itself on its new size.
    w->setProperty(kCorner, w->pos());
    return true;
}

bool isFramed(const QWidget* w) {
    return w->frameGeometry() != w->geometry();
}

// The frame's corner the program last chose for the window (or the fit gave it).
QPoint chosenCorner(const QWidget* w) {
    const QVariant corner = w->property(kCorner);
    return corner.isValid() ? corner.toPoint() : w->pos();
}

// The window a member's click, key or wheel went to, when he had not used it yet.
QWidget* settlingWindowOf(QObject* watched) {
    if (!watched->isWidgetType())
        return nullptr;
    QWidget* w = static_cast<QWidget*>(watched)->window();
    return w && w->property(kSettling).toBool() ? w : nullptr;
}

// Whether the frame's title bar is out of the member's reach: above the screen's area, or the
// whole frame beside it.
bool titleOutOfReach(const QWidget* w) {
    const QScreen* screen = w->screen();
    if (!screen)
        return false;
    const QRect area = screen->availableGeometry();
    const QRect frame = w->frameGeometry();
    return frame.top() < area.top() || !frame.intersects(area);
}

// The window manager framed, placed or moved a window the program shows. A place that leaves the
// title bar out of reach, whenever it comes, gives way to the corner the program chose (the
// member's own, once he has used the window). A place within reach stays: a drag by its title
// bar reaches the window manager, not the program, so the member's move cannot be told from
// the window manager's own.
void windowManagerMoved(QWidget* w) {
    if (!titleOutOfReach(w))
        return;
    const int corrections = w->property(kCorrections).toInt();
    if (corrections <= 0)
        return;
    const QPoint corner = w->property(kSettling).toBool() ? chosenCorner(w) : w->pos();
    if (fitAt(w, corner, false))
        w->setProperty(kCorrections, corrections - 1);
}

// A dialog the program did not place centres itself over its owner as it shows, after this
// filter has seen the show: it is placed so first, as it would place itself, and then fitted (a
// fit first would count as a place of the program's, and the dialog would stay in the corner).
class DialogPlacement : public QDialog {
public:
    static void centre(QDialog* dialog) {
        if (dialog->testAttribute(Qt::WA_Moved))
            return;
        (dialog->*(&DialogPlacement::adjustPosition))(dialog->parentWidget());
        // Not the program's place: the dialog centres itself again when next shown.
        dialog->setAttribute(Qt::WA_Moved, false);
    }
};

}  // namespace

bool ScreenFit::fit(QWidget* w) {
    // pos() is the frame's corner, also where a frame not there yet is going to stand.
    return w && fitAt(w, w->pos());
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    switch (type) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            break;
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            // The member uses the window: from now on he places it.
            if (QWidget* w = settlingWindowOf(watched); w && w->isActiveWindow() && isFramed(w))
                w->setProperty(kSettling, QVariant());
            return false;
        default:
            return false;
    }
    if (gFitting || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!isFitted(w))
        return false;
    const QScopedValueRollback<bool> fitting(gFitting, true);
    if (type == QEvent::Show || type == QEvent::Hide) {
        for (const char* name : {kSettling, kCorrections})
            w->setProperty(name, QVariant());
        // Shown by the program; a window brought back from the task bar stays where it was.
        if (type == QEvent::Show && !event->spontaneous()) {
            if (auto* dialog = qobject_cast<QDialog*>(w))
                DialogPlacement::centre(dialog);
            fit(w);
            if (hasFrame(w)) {
                w->setProperty(kSettling, true);
                w->setProperty(kCorrections, kMostCorrections);
            }
        }
        return false;
    }
    if (!w->isVisible())
        return false;
    if (!event->spontaneous()) {
        // The program moved the window or changed its size (a panel opened, a longer text): it
        // is fitted again, from the corner the program asked for. Before the frame is there,
        // pos() is the inside's corner once the fit placed it, so a mere resize keeps the corner
        // chosen before. The main window has no panels of its own: its size is the member's.
        if (type == QEvent::Resize && qobject_cast<QMainWindow*>(w))
            return false;
        const QPoint corner = type == QEvent::Move || isFramed(w) ? w->pos() : chosenCorner(w);
        // Its contents stay where they are: a window sizes its panels from its own width, and
        // gets its size back when the panel goes.
        fitAt(w, corner, false);
        return false;
    }
    if (!isFramed(w) || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return false;
    gLastFrame = frameOf(w);
    gFrameSeen = true;
    windowManagerMoved(w);
    return false;
}
