#include "tests/gui/MemberPath.h"

#include "gui/main/StartUp.h"
#include "gui/widgets/TypingGuard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace MemberPath {

namespace {

// The member's clock: the times the window system gives his keys.
qint64 g_memberClock = 1000000;
// The program's clock: when it handles them.
qint64 g_programClock = 0;

// One more key of the member: both clocks move on by the time between his keys.
void nextKey(int gapMs = kKeyMs) {
    g_memberClock += gapMs;
    g_programClock += gapMs;
}

// The text a keyboard's key carries, as Qt's test keyboard gives it.
QString keyText(Qt::Key key) {
    const char ascii = QTest::keyToAscii(key);
    return ascii ? QString(QChar::fromLatin1(ascii)) : QString();
}

// Sends one key press and release, stamped with the member's clock, to the widget as the window
// system hands a key over: a shortcut first, then the key.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text,
             int gapMs = kKeyMs) {
    nextKey(gapMs);
    // X gives a key's time in 32 bits.
    const auto stamp = ulong(quint32(g_memberClock));
    QPointer<QWidget> to(target);
    if (!qt_sendShortcutOverrideEvent(target, stamp, key, modifiers, text)) {
        if (!to)
            return;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        press.setTimestamp(stamp);
        QSpontaneKeyEvent::setSpontaneous(&press);
        QApplication::instance()->notify(target, &press);
    }
    if (!to)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    release.setTimestamp(stamp);
    QSpontaneKeyEvent::setSpontaneous(&release);
    QApplication::instance()->notify(target, &release);
}

}  // namespace

void setUpApplication() {
    static bool done = false;
    if (done)
        return;
    done = true;
    StartUp::setUpApplication(*qApp);
    TypingGuard::setClock([] { return g_programClock; });
}

void pause() {
    g_memberClock += TypingGuard::kPauseMs + 500;
    g_programClock += TypingGuard::kPauseMs + 500;
}

void idle(int ms) {
    g_memberClock += ms;
    g_programClock += ms;
}

void programBusy(int ms) {
    g_programClock += ms;
}

void setWindowSystemClock(quint32 ms) {
    g_memberClock = ms;
    // A program started with X's clock there: nothing before counts.
    TypingGuard::setClock([] { return g_programClock; });
}

bool showAndActivate(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window, 5000);
}

QWidget* focus() {
    return QApplication::focusWidget();
}

// The window system hands a key over after the events it queued before it (the activation of
// the window that takes the keyboard when a box closed): with no window active, those are taken
// in first.
void takeInWindowSystemEvents() {
    const QWidget* active = QApplication::activeWindow();
    if (!active || !active->isVisible())
        QCoreApplication::processEvents();
}

void typeKeyAfter(QChar ch, int gapMs) {
    takeInWindowSystemEvents();
    if (QWidget* target = focus()) {
        // Characters beyond ASCII reach a widget as key events with text only.
        const int key = ch.unicode() < 0x80 ? int(QTest::asciiToKey(char(ch.unicode()))) : 0;
        sendKey(target, key, Qt::NoModifier, QString(ch), gapMs);
    }
}

void typeText(const QString& text) {
    for (const QChar ch : text)
        typeKeyAfter(ch, kKeyMs);
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // An open pop-up (a menu) takes the keyboard, as the window system hands it the keys; with
    // no focus widget a keyboard's key reaches the active window itself.
    takeInWindowSystemEvents();
    QWidget* target = QApplication::activePopupWidget();
    if (target && target->focusWidget())
        target = target->focusWidget();
    if (!target)
        target = focus();
    if (!target)
        target = QApplication::activeWindow();
    if (target)
        sendKey(target, key, modifiers, keyText(key));
}

bool waitForPopup(QWidget* popup) {
    // The platform queued its events about the new window (its activation among them) when the
    // pop-up was shown; one pass of the event loop takes them all in.
    QCoreApplication::processEvents();
    return QTest::qWaitFor(
        [popup] { return popup->isVisible() && QApplication::activePopupWidget() == popup; }, 5000);
}

bool waitForPopupClosed(QWidget* popup, QWidget* window) {
    return QTest::qWaitFor(
        [popup, window] {
            return !popup->isVisible() && !QApplication::activePopupWidget() &&
                   QApplication::activeWindow() == window && focus() && focus()->window() == window;
        },
        5000);
}

bool pressCloseBox(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (!handle)
        return false;
    // The platform window hands the request to the application as a close event from outside.
    handle->close();
    return !window->isVisible();
}

void commitText(const QString& text) {
    takeInWindowSystemEvents();
    QWidget* target = focus();
    if (!target)
        return;
    nextKey();
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(target, &event);
}

void composeText(const QString& preedit, int gapMs) {
    takeInWindowSystemEvents();
    QWidget* target = focus();
    if (!target)
        return;
    nextKey(gapMs);
    QInputMethodEvent event(preedit, {});
    QCoreApplication::sendEvent(target, &event);
}

Script& Script::then(std::function<void()> action) {
    mSteps.push_back([action = std::move(action)] {
        action();
        return true;
    });
    return *this;
}

Script& Script::waitUntil(std::function<bool()> condition) {
    mSteps.push_back(std::move(condition));
    return *this;
}

Script& Script::type(const QString& text) {
    for (const QChar ch : text)
        then([ch] { typeText(QString(ch)); });
    return *this;
}

Script& Script::commit(const QStringList& texts) {
    for (const QString& text : texts)
        then([text] { commitText(text); });
    return *this;
}

bool Script::run(int boundMs) {
    size_t next = 0;
    QElapsedTimer waiting;
    waiting.start();
    QTimer turn;
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (mStuck >= 0) {
            // Given up: whatever the program waits in ends.
            pause();
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
            return;
        }
        if (next >= mSteps.size())
            return;
        if (mSteps[next]()) {
            ++next;
            waiting.restart();
        } else if (waiting.elapsed() >= boundMs) {
            mStuck = int(next);
        }
    });
    turn.start();
    while (mStuck < 0 ? next < mSteps.size() : QApplication::activeModalWidget() != nullptr)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return mStuck < 0;
}

}  // namespace MemberPath
