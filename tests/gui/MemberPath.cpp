#include "tests/gui/MemberPath.h"

#include "gui/main/StartUp.h"
#include "gui/widgets/TypingGuard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace MemberPath {

namespace {

qint64 g_memberClock = 0;

// One more key of the member: the clock moves on by a key's time.
void nextKey() {
    g_memberClock += kKeyMs;
}

}  // namespace

void setUpApplication() {
    static bool done = false;
    if (done)
        return;
    done = true;
    StartUp::setUpApplication(*qApp);
    TypingGuard::setClock([] { return g_memberClock; });
}

void pause() {
    g_memberClock += TypingGuard::kPauseMs + 500;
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

void typeText(const QString& text) {
    for (const QChar ch : text) {
        QWidget* target = focus();
        if (!target)
            return;
        nextKey();
        if (ch.unicode() < 0x80) {
            QTest::keyClick(target, char(ch.unicode()));
        } else {
            // Characters beyond ASCII reach a widget as key events with text only.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
        }
    }
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // An open pop-up (a menu) takes the keyboard, as the window system hands it the keys; with
    // no focus widget a keyboard's key reaches the active window itself.
    QWidget* target = QApplication::activePopupWidget();
    if (target && target->focusWidget())
        target = target->focusWidget();
    if (!target)
        target = focus();
    if (!target)
        target = QApplication::activeWindow();
    if (target) {
        nextKey();
        QTest::keyClick(target, key, modifiers);
    }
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
    QWidget* target = focus();
    if (!target)
        return;
    nextKey();
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(target, &event);
}

}  // namespace MemberPath
