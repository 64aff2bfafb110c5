#include "gui/widgets/TypingGuard.h"

#include "core/Log.h"
#include "gui/widgets/KeyboardReturn.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <limits>
#include <memory>

namespace {

// The window's state, a property of the window: absent for a window the member opened.
constexpr char kGuard[] = "tovanTypingGuard";
enum Guard { Dropping = 1, Lifted = 2 };

// When the window showed or last became active (the window system's clock), while it is not his.
constexpr char kShownAt[] = "tovanTypingGuardShownAt";

constexpr qint64 kNoKey = std::numeric_limits<qint64>::min() / 2;
// How often a window waiting for the member's pause looks again.
constexpr int kPollMs = 50;

TypingGuard::Clock g_clock;
// The window system's time of the member's last key press, read on across its wraps, and when
// the program handled it.
qint64 g_lastStamp = kNoKey;
qint64 g_lastPressAt = kNoKey;
// The window system's time of the last key seen, as it gave it, and read on across its wraps.
quint32 g_lastRawStamp = 0;
qint64 g_lastReadStamp = kNoKey;
// When the program handled the member's last key or input-method text.
qint64 g_lastTypedAt = kNoKey;
// The control his last key or text went into, outside any window that came unasked.
QPointer<QWidget> g_typingIn;
// Set while a key or text is handed on to where it belongs: judged already.
bool g_handingOn = false;

qint64 now() {
    if (g_clock)
        return g_clock();
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    return steady.elapsed();
}

int guardOf(const QWidget* window) {
    return window ? window->property(kGuard).toInt() : 0;
}

bool isKeyEvent(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease ||
           type == QEvent::ShortcutOverride;
}

bool inputMethodTypes(const QInputMethodEvent& event) {
    return !event.commitString().isEmpty() || !event.preeditString().isEmpty();
}

// The window system's time now, as near as the program can tell: that of the last key, and the
// time since it was handled.
qint64 stampNow() {
    return g_lastStamp == kNoKey ? now() : g_lastStamp + (now() - g_lastPressAt);
}

// The key's own time, as the window system gave it; a key made by the program itself carries
// none and counts from when it is handled. The window system counts milliseconds in 32 bits,
// which wrap every 49.7 days: each time is read as the one nearest the last (keys are never 24
// days apart in one count), so a wrapped time reads on from before the wrap.
qint64 stampOf(const QKeyEvent& key) {
    if (key.timestamp() == 0)
        return stampNow();
    const auto raw = quint32(key.timestamp());
    g_lastReadStamp =
        g_lastReadStamp == kNoKey ? qint64(raw) : g_lastReadStamp + qint32(raw - g_lastRawStamp);
    g_lastRawStamp = raw;
    return g_lastReadStamp;
}

// Whether the key was typed before the member could have seen the window come: within
// kNoticeMs of its showing, by the time he typed it, not when the program got round to it.
bool typedBeforeSeen(qint64 stamp, const QWidget* window) {
    const QVariant shown = window->property(kShownAt);
    return shown.isValid() && stamp < shown.toLongLong() + TypingGuard::kNoticeMs;
}

// Whether `window` belongs to `owner`, as its dialog or a dialog of one of its dialogs.
bool owns(const QWidget* owner, const QWidget* window) {
    for (const QWidget* w = window->parentWidget(); w; w = w->parentWidget()) {
        if (w == owner)
            return true;
    }
    return false;
}

// Whether the event reaches the widget it was sent to, not a parent it goes on to.
bool firstLanding(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? widget == focus : widget->isWindow();
}

// The member types into the control: the keyboard comes back to its window after a box.
void typedIn(QWidget* widget) {
    g_typingIn = widget;
    KeyboardReturn::memberIn(widget);
}

bool paused() {
    return now() - g_lastTypedAt >= TypingGuard::kPauseMs;
}

// The member's typing goes on into the control he typed in, not into the window that came.
void goOn(const QEvent& event, const QWidget* window) {
    QWidget* to = g_typingIn;
    if (to && KeyboardReturn::isAway(to->window())) {
        // His window stepped aside for the box: the key waits for it to come back.
        if (event.type() != QEvent::ShortcutOverride)
            KeyboardReturn::wait(std::unique_ptr<QEvent>(event.clone()), nullptr);
        return;
    }
    if (!to || !to->isVisible() || !to->isEnabled() || guardOf(to->window()) != 0) {
        const auto* key = dynamic_cast<const QKeyEvent*>(&event);
        if (event.type() != QEvent::KeyRelease)
            writeLog(LogLevel::Warn, "Keys",
                     QStringLiteral("a key typed on (%1) found no control to go to when \"%2\" "
                                    "came; the window did not take it")
                         .arg(key ? key->key() : 0)
                         .arg(window->windowTitle()));
        return;
    }
    const std::unique_ptr<QEvent> copy(event.clone());
    const QScopedValueRollback<bool> handing(g_handingOn, true);
    QCoreApplication::sendEvent(to, copy.get());
}

// A dialog that showed and closed again (a box just answered).
bool closedDialog(const QWidget* window) {
    return window->isHidden() && window->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
           qobject_cast<const QDialog*>(window);
}

// The key or text goes to the window's control that has the keyboard. Its shortcut check is
// only taken, so that the key itself follows.
bool handOn(QEvent& event, QWidget* window) {
    if (event.type() != QEvent::ShortcutOverride) {
        QWidget* to = window->focusWidget() ? window->focusWidget() : window;
        const std::unique_ptr<QEvent> copy(event.clone());
        const QScopedValueRollback<bool> handing(g_handingOn, true);
        QCoreApplication::sendEvent(to, copy.get());
    }
    event.accept();
    return true;
}

}  // namespace

void TypingGuard::install(QApplication& app) {
    if (app.findChild<TypingGuard*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new TypingGuard(&app));
}

void TypingGuard::protect(QWidget* window) {
    if (window)
        window->window()->setProperty(kGuard, int(Dropping));
}

bool TypingGuard::isProtecting(const QWidget* window) {
    return window && guardOf(window->window()) == Dropping;
}

void TypingGuard::waitForPause() {
    // Keys the window system has already handed over are taken in first.
    QCoreApplication::processEvents();
    if (paused())
        return;
    QEventLoop loop;
    QTimer look;
    look.setInterval(kPollMs);
    QObject::connect(&look, &QTimer::timeout, &loop, [&loop] {
        QCoreApplication::processEvents();
        if (paused())
            loop.quit();
    });
    look.start();
    loop.exec();
}

void TypingGuard::setClock(Clock clock) {
    g_clock = std::move(clock);
    g_lastStamp = kNoKey;
    g_lastPressAt = kNoKey;
    g_lastRawStamp = 0;
    g_lastReadStamp = kNoKey;
    g_lastTypedAt = kNoKey;
    g_typingIn = nullptr;
}

bool TypingGuard::eventFilter(QObject* watched, QEvent* event) {
    // Widgets only: a key reaches the platform window first; and each is judged once, where it
    // lands first.
    if (!watched->isWidgetType())
        return false;
    const QEvent::Type type = event->type();
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* window = widget->window();
    if (type == QEvent::MouseButtonPress) {
        // A click is deliberate: the window is the member's from now on.
        if (guardOf(window) == Dropping)
            window->setProperty(kGuard, int(Lifted));
        else if (guardOf(window) == 0)
            KeyboardReturn::memberIn(window);
        return false;
    }
    if ((type == QEvent::Show || type == QEvent::WindowActivate) && widget == window) {
        // From now on he may see it: a key typed before he could have is still his typing.
        if (guardOf(window) == Dropping && g_lastStamp != kNoKey)
            window->setProperty(kShownAt, stampNow());
        if (type == QEvent::WindowActivate)
            QTimer::singleShot(0, window, [] { KeyboardReturn::handOn(); });
        return false;
    }
    const bool key = isKeyEvent(type);
    if ((!key && type != QEvent::InputMethod) || g_handingOn)
        return false;
    if (const bool gone = closedDialog(window); gone || KeyboardReturn::keysQueued()) {
        // A key for a window that has gone (a box just answered, whose keys the window system
        // had already sent it), or one after such a key: it waits for the window that takes the
        // keyboard next.
        if (widget != (window->focusWidget() ? window->focusWidget() : window))
            return false;
        event->accept();
        if (type != QEvent::ShortcutOverride)
            KeyboardReturn::wait(std::unique_ptr<QEvent>(event->clone()), gone ? window : nullptr);
        return true;
    }
    if (!firstLanding(widget))
        return false;
    // A key for a window that a modal dialog blocks (the one the member typed in, when a box or
    // the dialog his answer opened comes over it before it has the keyboard) is the dialog's.
    QWidget* const modal = QApplication::activeModalWidget();
    const bool blocked = modal && modal != window && !owns(modal, window) &&
                         (modal->windowModality() == Qt::ApplicationModal || owns(window, modal));
    if (blocked)
        window = modal;
    const int guard = guardOf(window);
    if (type == QEvent::InputMethod) {
        // Text, never an answer: it goes where the member was typing while the window is not his.
        if (guard == Dropping) {
            goOn(*event, window);
            event->accept();
            return true;
        }
        if (inputMethodTypes(*static_cast<QInputMethodEvent*>(event))) {
            g_lastTypedAt = now();
            if (guard == 0 && !blocked)
                typedIn(widget);
        }
        return blocked && handOn(*event, window);
    }
    const qint64 stamp = stampOf(*static_cast<QKeyEvent*>(event));
    const bool typingGoesOn =
        g_lastStamp != kNoKey && stamp >= g_lastStamp && stamp - g_lastStamp < kPauseMs;
    if (type == QEvent::KeyPress) {
        g_lastStamp = stamp;
        g_lastPressAt = now();
        g_lastTypedAt = now();
        if (guard == 0 && !blocked)
            typedIn(widget);
    }
    if (guard != Dropping)
        return blocked && handOn(*event, window);
    if (!typingGoesOn && !typedBeforeSeen(stamp, window)) {
        // The first key after a pause, once he could see the window, is the member's own; so is
        // every one after it.
        if (type == QEvent::KeyPress)
            window->setProperty(kGuard, int(Lifted));
        return blocked && handOn(*event, window);
    }
    // Taken from the window, so that neither its shortcuts nor its buttons act on it.
    if (type != QEvent::ShortcutOverride)
        goOn(*event, window);
    event->accept();
    return true;
}
