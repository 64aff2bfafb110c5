#include "gui/widgets/KeyboardReturn.h"

#include "gui/widgets/XKeyboard.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QScopedValueRollback>
#include <QWidget>

#include <deque>
#include <utility>
#include <vector>

namespace {

// A key that waits: a Qt event, or a key as the window system sent it.
struct Waiting {
    std::unique_ptr<QEvent> event;
    QByteArray native;
};

// The windows the member was in, the latest first (each once): when the one he is in leaves, he
// is back in the one he was in before it.
std::deque<QPointer<QWidget>> g_member;
constexpr std::size_t kMemberWindows = 8;
QPointer<QWidget> g_away;
// The window the waiting keys were sent to, gone since: the rule picks where they go.
QPointer<const QWidget> g_leaving;
std::deque<Waiting> g_waiting;
// Keys handed back through the window system, not come back yet: those after them wait.
int g_inFlight = 0;
// Of those, how many came back to wait again.
int g_waitingAgain = 0;
// Set while the waiting keys are handed on: they are judged where they land, as any key.
bool g_handing = false;
// Set from the last key that came back until the keys after it are handed on: the keys that reach
// the program meanwhile are those that came back.
bool g_passingBack = false;

bool shows(const QWidget* w) {
    return w && w->isVisible() && !w->isMinimized();
}

// Whether `window` is `owner` or one of its windows (a dialog of it, or of one of its dialogs).
bool within(const QWidget* owner, const QWidget* window) {
    for (const QWidget* w = window; w; w = w->parentWidget()) {
        if (w == owner)
            return true;
    }
    return false;
}

// The modal dialog that keeps the keyboard from the window, if any.
QWidget* blockerOf(const QWidget* window) {
    QWidget* const modal = QApplication::activeModalWidget();
    if (!modal || within(modal, window))
        return nullptr;
    if (modal->windowModality() == Qt::ApplicationModal || within(window, modal))
        return modal;
    return nullptr;
}

QWidget* ownerOf(const QWidget* window) {
    return window && window->parentWidget() ? window->parentWidget()->window() : nullptr;
}

// Whether the waiting keys wait for a window that stepped aside: until it comes back, the keys
// the member types meanwhile are for the window he is in (the box it made room for).
bool waitingForAway() {
    return g_away && !shows(g_away) && g_leaving != g_away;
}

QWidget* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && shows(w))
            return w;
    }
    return nullptr;
}

bool hasKeyboard(const QWidget* window) {
    return window && QApplication::activeWindow() == window;
}

// Asks for the keyboard for the window; X may already have given it without the program knowing.
void activate(QWidget* window, bool raise) {
    if (!shows(window))
        return;
    if (raise)
        window->raise();
    if (hasKeyboard(window))
        return;
    window->activateWindow();
    XKeyboard::takeKeyboard(window);
}

// Hands the queue on in order: keys as the window system sent them go back through it together,
// and whatever follows them waits until they came back.
void handOnTo(QWidget* window) {
    std::deque<Waiting> keys;
    keys.swap(g_waiting);
    const QScopedValueRollback<bool> handing(g_handing, true);
    while (!keys.empty()) {
        Waiting& key = keys.front();
        if (!key.native.isEmpty()) {
            if (XKeyboard::sendKey(window, key.native))
                ++g_inFlight;
        } else if (g_inFlight > 0) {
            break;
        } else {
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            QCoreApplication::sendEvent(to, key.event.get());
        }
        keys.pop_front();
    }
    // Whatever came meanwhile comes after those still waiting.
    while (!g_waiting.empty()) {
        keys.push_back(std::move(g_waiting.front()));
        g_waiting.pop_front();
    }
    g_waiting.swap(keys);
}

}  // namespace

namespace KeyboardReturn {

QWidget* target(const QWidget* leaving) {
    return target(leaving, ownerOf(leaving));
}

QWidget* target(const QWidget* leaving, QWidget* owner) {
    if (g_away && g_away != leaving)
        return g_away;
    std::vector<QWidget*> order{QApplication::activeWindow()};
    for (const QPointer<QWidget>& w : g_member)
        order.push_back(w.data());
    order.push_back(owner);
    order.push_back(mainWindow());
    for (QWidget* w : order) {
        if (!shows(w) || w == leaving)
            continue;
        QWidget* blocker = blockerOf(w);
        if (!blocker)
            return w;
        return shows(blocker) && blocker != leaving ? blocker : nullptr;
    }
    QWidget* const modal = QApplication::activeModalWidget();
    return shows(modal) && modal != leaving ? modal : nullptr;
}

void memberIn(QWidget* window) {
    if (!window)
        return;
    window = window->window();
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
        return;
    std::erase_if(g_member, [window](const QPointer<QWidget>& w) { return !w || w == window; });
    g_member.push_front(window);
    if (g_member.size() > kMemberWindows)
        g_member.pop_back();
}

void leave(QWidget* leaving, bool hadKeyboard) {
    leave(leaving, ownerOf(leaving), hadKeyboard);
}

void leave(QWidget* leaving, QWidget* owner, bool hadKeyboard) {
    QWidget* to = target(leaving, owner);
    if (!to || !shows(to))
        return;
    if (hadKeyboard)
        XKeyboard::catchKeyboard(to, leaving);
    if (hadKeyboard || XKeyboard::holds(to) || XKeyboard::holds(owner))
        activate(to, false);
    handOn();
}

void catchKeyboard(const QWidget* leaving) {
    QWidget* to = target(leaving);
    if (to && shows(to) && !blockerOf(to))
        XKeyboard::catchKeyboard(to, leaving);
}

void bringForward(QWidget* window) {
    memberIn(window);
    if (blockerOf(window))
        return;  // the keyboard comes to it when the dialog leaves
    activate(window, true);
    handOn();
}

void stepAside(QWidget* window) {
    g_away = window;
    window->hide();
}

void comeBack(QWidget* window) {
    if (g_away == window)
        g_away = nullptr;
    if (!window)
        return;
    window->show();
    memberIn(window);
    activate(window, true);
    handOn();
}

void wait(std::unique_ptr<QEvent> event, const QWidget* leaving) {
    if (leaving)
        g_leaving = leaving;
    g_waiting.push_back(Waiting{std::move(event), QByteArray()});
    handOn();
}

void waitNative(const QByteArray& key) {
    g_waiting.push_back(Waiting{nullptr, key});
    handOn();
}

bool cameBack(const QByteArray& key, bool blocked) {
    if (g_inFlight > 0)
        --g_inFlight;
    const bool again = blocked || g_waitingAgain > 0;
    if (again) {
        g_waiting.insert(g_waiting.begin() + g_waitingAgain, Waiting{nullptr, key});
        ++g_waitingAgain;
    }
    if (g_inFlight == 0) {
        g_waitingAgain = 0;
        // After this key has gone in: the window system's events come before the next turn.
        if (!g_waiting.empty()) {
            g_passingBack = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    g_passingBack = false;
                    handOn();
                },
                Qt::QueuedConnection);
        }
    }
    return !again;
}

bool keysQueued() {
    return !g_waiting.empty() && g_inFlight == 0 && !g_passingBack && !waitingForAway();
}

int waitingKeys() {
    return int(g_waiting.size()) + g_inFlight;
}

bool holdsKeys() {
    return waitingKeys() > 0 && !waitingForAway();
}

bool isAway(const QWidget* window) {
    return window && g_away == window && !shows(window);
}

void handOn() {
    if (g_waiting.empty() || g_inFlight > 0 || g_handing || g_passingBack)
        return;
    QWidget* to = target(g_leaving);
    if (!to || !shows(to))
        return;
    if (!hasKeyboard(to)) {
        activate(to, false);
        if (!hasKeyboard(to))
            return;  // handed on once it has the keyboard
    }
    g_leaving = nullptr;
    handOnTo(to);
}

}  // namespace KeyboardReturn
