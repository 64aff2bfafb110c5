#include "gui/widgets/WindowWatch.h"

#include "gui/widgets/KeyboardReturn.h"
#include "gui/widgets/ScreenFit.h"
#include "gui/widgets/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// How many times a window may be put back in one showing, should a window manager insist on a
// place of its own.
constexpr int kMostCorrections = 8;
// The checks after a window showed: after 50 ms, then each after twice the pause before, the
// last about 13 s after it showed.
constexpr int kFirstCheckMs = 50;
constexpr int kLastCheckMs = 6400;

// Within the roundings of a fractional scale factor.
bool near(const QPoint& a, const QPoint& b) {
    return (a - b).manhattanLength() <= 3;
}

bool filling(const QWidget* w) {
    return w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized);
}

// A dialog the program did not place centres itself over its owner as it shows, after the watch
// has seen the show: it is placed so first, as it would place itself, and then fitted (a fit
// first would count as a place of the program's, and the dialog would stay in the corner).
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

WindowWatch* WindowWatch::sInstance = nullptr;

WindowWatch::WindowWatch(QObject* parent) : QObject(parent) {}

void WindowWatch::install(QApplication& app) {
    if (sInstance)
        return;
    sInstance = new WindowWatch(&app);
    app.installEventFilter(sInstance);
}

std::optional<QMargins> WindowWatch::lastFrame() {
    return sInstance ? sInstance->mLastFrame : std::nullopt;
}

void WindowWatch::chose(const QWidget* window, const QPoint& corner, const QMargins& frame) {
    if (!sInstance || !window->isVisible())
        return;
    Watched& state = sInstance->watched(const_cast<QWidget*>(window));
    state.chosen = corner;
    state.fitFrame = frame;
}

void WindowWatch::pin(QWidget* window, Qt::Edges edges, const QPoint& corner) {
    if (sInstance)
        sInstance->watched(window).pin = Pin{edges, corner};
}

WindowWatch::Watched& WindowWatch::watched(QWidget* w) {
    auto found = mWindows.find(w);
    if (found == mWindows.end()) {
        connect(w, &QObject::destroyed, this, [this, w] { mWindows.remove(w); });
        found = mWindows.insert(w, Watched{});
    }
    return *found;
}

QPoint WindowWatch::cornerOf(const QWidget* w) const {
    if (ScreenFit::isFramed(w))
        return ScreenFit::corner(w);
    // Not framed yet: where the last fit put the frame (the window system may not have placed the
    // inside there yet).
    const auto found = mWindows.constFind(w);
    return found != mWindows.cend() && found->chosen ? *found->chosen : ScreenFit::corner(w);
}

QPoint WindowWatch::placeOf(const QWidget* w, const QPoint& asked) const {
    const auto found = mWindows.constFind(w);
    if (found == mWindows.cend() || !found->pin)
        return asked;
    return ScreenFit::pinnedCorner(w, found->pin->edges, found->pin->corner);
}

int WindowWatch::restart(QWidget* w) {
    Watched& state = watched(w);
    const int showing = state.showing + 1;
    const std::optional<Pin> pin = state.pin;
    state = Watched{};
    state.pin = pin;
    state.showing = showing;
    return showing;
}

void WindowWatch::shown(QWidget* w) {
    const int showing = restart(w);
    if (auto* dialog = qobject_cast<QDialog*>(w))
        DialogPlacement::centre(dialog);
    // pos() is where the program asked for the frame's corner, also before the frame is there.
    ScreenFit::fitAt(w, placeOf(w, w->pos()), true);
    if (w->windowFlags() & Qt::FramelessWindowHint)
        return;
    Watched& state = watched(w);
    state.settling = true;
    state.corrections = kMostCorrections;
    checkLater(w, kFirstCheckMs, showing);
}

void WindowWatch::changedByProgram(QWidget* w, QEvent* event) {
    // The main window has no panels of its own: its size is the member's.
    if (event->type() == QEvent::Resize && qobject_cast<QMainWindow*>(w))
        return;
    Watched& state = watched(w);
    // A move asked for before the frame is known keeps the frame's corner as the position.
    const bool framed = ScreenFit::isFramed(w);
    const QPoint before = event->type() == QEvent::Move && !framed ? w->pos() : cornerOf(w);
    QPoint corner = before;
    bool grew = false;
    if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        grew = resize->size().width() > resize->oldSize().width() ||
               resize->size().height() > resize->oldSize().height();
        // Shrunk back where its growth had moved it: back where it stood before.
        if (!grew && state.beforeGrowth && near(before, state.grownTo))
            corner = *state.beforeGrowth;
        if (!grew)
            state.beforeGrowth.reset();
    } else {
        state.beforeGrowth.reset();
    }
    // Its contents stay as they are: a window sizes its panels from its own width, and gets its
    // size back when the panel goes.
    ScreenFit::fitAt(w, corner, false);
    const QPoint after = cornerOf(w);
    if (grew && framed && !near(after, before)) {
        if (!state.beforeGrowth)
            state.beforeGrowth = before;
        state.grownTo = after;
    }
}

void WindowWatch::movedByWindowSystem(QWidget* w) {
    Watched& state = watched(w);
    // Moved elsewhere than where it grew from or the fit put it: the member's drag. (The window
    // system tells the place before the fit too, with the grown size, before the fit's own.)
    const QPoint at = cornerOf(w);
    if (state.beforeGrowth && !near(at, state.grownTo) && !near(at, *state.beforeGrowth))
        state.beforeGrowth.reset();
    checkReach(w);
}

void WindowWatch::checkReach(QWidget* w) {
    if (mFitting || !w->isVisible() || filling(w))
        return;
    Watched& state = watched(w);
    if (ScreenFit::isFramed(w) && !(w->windowFlags() & Qt::FramelessWindowHint)) {
        mLastFrame = ScreenFit::frameOf(w);
        // Fitted with a frame that was only expected (another kind of window has another): fitted
        // again with its own, where the program put it.
        if (state.settling && state.chosen && state.fitFrame != *mLastFrame &&
            state.corrections > 0) {
            const QScopedValueRollback<bool> fitting(mFitting, true);
            ScreenFit::fitAt(w, placeOf(w, *state.chosen), false);
            --state.corrections;
            return;
        }
    }
    const QRect frame = ScreenFit::frameGeometry(w);
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = w->screen();
    if (!screen || WindowPlacement::titleInReach(frame, ScreenFit::usableArea(screen)))
        return;
    if (state.corrections <= 0)
        return;
    // Back to the program's place; once the member has used the window, as far as needed.
    const QPoint corner = state.settling && state.chosen ? *state.chosen : frame.topLeft();
    const QScopedValueRollback<bool> fitting(mFitting, true);
    if (ScreenFit::fitAt(w, corner, false))
        --state.corrections;
}

void WindowWatch::checkLater(QWidget* w, int delay, int showing) {
    QTimer::singleShot(delay, w, [this, w, delay, showing] {
        if (watched(w).showing != showing)
            return;
        checkReach(w);
        if (delay < kLastCheckMs)
            checkLater(w, delay * 2, showing);
    });
}

bool WindowWatch::eventFilter(QObject* object, QEvent* event) {
    const QEvent::Type type = event->type();
    switch (type) {
        case QEvent::WindowDeactivate:
            // A window that is hiding gives up the keyboard before it hears of its hiding.
            if (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow()) {
                auto* w = static_cast<QWidget*>(object);
                mLeftWithKeyboard = w->testAttribute(Qt::WA_WState_Hidden) ? w : nullptr;
            }
            return false;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            break;
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            // The member uses the window: from now on he places it.
            if (object->isWidgetType()) {
                QWidget* w = static_cast<QWidget*>(object)->window();
                if (const auto found = mWindows.find(w);
                    found != mWindows.end() && w->isActiveWindow() && ScreenFit::isFramed(w))
                    found->settling = false;
            }
            return false;
        default:
            return false;
    }
    if (mFitting || !object->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(object);
    if (!ScreenFit::isPlaced(w))
        return false;
    if (type == QEvent::Hide) {
        restart(w);
        // A window of the program's own closed: the keyboard goes where it belongs, once the
        // hiding has run to its end. (Qt hands the keyboard the owner gets meanwhile on to a
        // dialog that closed before it showed, which never takes it.)
        if (w->parentWidget() && !event->spontaneous() && w->windowType() != Qt::Popup &&
            w->windowType() != Qt::ToolTip) {
            // A dialog closed and deleted at once is gone when the timer fires: its owner is
            // taken now.
            const QPointer<QWidget> leaving = w;
            const QPointer<QWidget> owner = w->parentWidget()->window();
            const bool hadKeyboard = w->isActiveWindow() || mLeftWithKeyboard == w;
            if (hadKeyboard)
                KeyboardReturn::catchKeyboard(w);
            QTimer::singleShot(0, this, [leaving, owner, hadKeyboard] {
                KeyboardReturn::leave(leaving, owner, hadKeyboard);
            });
        }
        return false;
    }
    // Shown by the program; a window brought back from the task bar stays where it was.
    if (type == QEvent::Show && event->spontaneous())
        return false;
    if (type != QEvent::Show && !w->isVisible())
        return false;
    if (type == QEvent::WindowActivate || (type != QEvent::Show && event->spontaneous())) {
        movedByWindowSystem(w);
        return false;
    }
    const QScopedValueRollback<bool> fitting(mFitting, true);
    if (type == QEvent::Show)
        shown(w);
    else
        changedByProgram(w, event);
    return false;
}
