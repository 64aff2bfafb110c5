#include "gui/widgets/TypingGuard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QVariant>
#include <QWidget>

#include <limits>

namespace {

// The window's state, a property of the window: absent for a window the member opened.
constexpr char kGuard[] = "tovanTypingGuard";
enum Guard { Dropping = 1, Lifted = 2 };

constexpr qint64 kNoKey = std::numeric_limits<qint64>::min() / 2;

TypingGuard::Clock g_clock;
qint64 g_lastKeyAt = kNoKey;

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

void TypingGuard::setClock(Clock clock) {
    g_clock = std::move(clock);
    g_lastKeyAt = kNoKey;
}

bool TypingGuard::typesText(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    return !text.isEmpty() && text.front().isPrint();
}

bool TypingGuard::eventFilter(QObject* watched, QEvent* event) {
    // Widgets only: a key reaches the platform window first, and a parent after the focus
    // widget left it; each is judged where it lands.
    if (!watched->isWidgetType())
        return false;
    const QEvent::Type type = event->type();
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (type == QEvent::MouseButtonPress) {
        // A click is deliberate: the window is the member's from now on.
        if (guardOf(window) == Dropping)
            window->setProperty(kGuard, int(Lifted));
        return false;
    }
    const bool key = isKeyEvent(type);
    if (!key && type != QEvent::InputMethod)
        return false;
    const qint64 at = now();
    const bool typing = at - g_lastKeyAt < TypingGuard::kPauseMs;
    if (type == QEvent::KeyPress ||
        (type == QEvent::InputMethod && inputMethodTypes(*static_cast<QInputMethodEvent*>(event))))
        g_lastKeyAt = at;
    const int guard = guardOf(window);
    if (guard == 0)
        return false;
    bool drop = false;
    if (guard == Dropping) {
        drop = typing;
        // The first key after a pause is the member's own; so is every one after it.
        if (!typing && type == QEvent::KeyPress)
            window->setProperty(kGuard, int(Lifted));
    }
    if (key && qobject_cast<QMessageBox*>(window) && typesText(*static_cast<QKeyEvent*>(event)))
        drop = true;
    if (!drop)
        return false;
    // A dropped key is taken, so that neither a shortcut nor a parent acts on it.
    event->accept();
    return true;
}
