#include "gui/widgets/TypingGuard.h"

#include "core/Log.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <limits>
#include <memory>

namespace {

// The window's state, a property of the window: absent for a window the member opened.
constexpr char kGuard[] = "tovanTypingGuard";
enum Guard { Dropping = 1, Lifted = 2 };

constexpr qint64 kNoKey = std::numeric_limits<qint64>::min() / 2;
// How often a window waiting for the member's pause looks again.
constexpr int kPollMs = 50;

TypingGuard::Clock g_clock;
// The window system's time of the member's last key press.
qint64 g_lastStamp = kNoKey;
// When the program handled the member's last key or input-method text.
qint64 g_lastTypedAt = kNoKey;
// The control his last key or text went into, outside any window that came unasked.
QPointer<QWidget> g_typingIn;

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

// The key's own time, as the window system gave it; a key made by the program itself carries
// none and counts from when it is handled.
qint64 stampOf(const QKeyEvent& key) {
    return key.timestamp() != 0 ? qint64(key.timestamp()) : now();
}

// Whether the event reaches the widget it was sent to, not a parent it goes on to.
bool firstLanding(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? widget == focus : widget->isWindow();
}

bool paused() {
    return now() - g_lastTypedAt >= TypingGuard::kPauseMs;
}

// The member's typing goes on into the control he typed in, not into the window that came.
void goOn(const QEvent& event, const QWidget* window) {
    QWidget* to = g_typingIn;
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
    QCoreApplication::sendEvent(to, copy.get());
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
        return false;
    }
    const bool key = isKeyEvent(type);
    if ((!key && type != QEvent::InputMethod) || !firstLanding(widget))
        return false;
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
            if (guard == 0)
                g_typingIn = widget;
        }
        return false;
    }
    const qint64 stamp = stampOf(*static_cast<QKeyEvent*>(event));
    const bool typingGoesOn =
        g_lastStamp != kNoKey && stamp >= g_lastStamp && stamp - g_lastStamp < kPauseMs;
    if (type == QEvent::KeyPress) {
        g_lastStamp = stamp;
        g_lastTypedAt = now();
        if (guard == 0)
            g_typingIn = widget;
    }
    if (guard != Dropping)
        return false;
    if (!typingGoesOn) {
        // The first key after a pause is the member's own; so is every one after it.
        if (type == QEvent::KeyPress)
            window->setProperty(kGuard, int(Lifted));
        return false;
    }
    // Taken from the window, so that neither its shortcuts nor its buttons act on it.
    if (type != QEvent::ShortcutOverride)
        goOn(*event, window);
    event->accept();
    return true;
}
