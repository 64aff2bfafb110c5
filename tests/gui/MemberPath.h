#pragma once

#include <QString>
#include <QStringList>
#include <Qt>
#include <QtGlobal>

#include <functional>
#include <vector>

class QWidget;

// What a member can reach: the application set up as the program sets it up (style sheet,
// fonts, Qt's Chinese texts), windows shown and activated, and keys, text and input-method
// commits sent to whatever has the keyboard focus, never to an inner widget picked by the test.
//
// The member's own clock times his keys for the windows that tell typing from a deliberate key
// (TypingGuard): each key carries the time the window system would give it, kKeyMs after the one
// before (8 keys a second), unless he pauses. The program's clock (when it handles a key) keeps
// step, unless the program is busy.
namespace MemberPath {

constexpr int kKeyMs = 125;

// Sets the application up as StartUp does, once per test program.
void setUpApplication();

// The member stops typing for a moment (longer than TypingGuard::kPauseMs).
void pause();

// The member types nothing for `ms` (less than a pause, or more).
void idle(int ms);

// The program was busy for `ms` and handles the next key that much later than he typed it.
void programBusy(int ms);

// The program starts with the window system's clock (32 bits of milliseconds, as X counts)
// reading `ms`; the next key comes kKeyMs later. X's clock wraps to 0 after 49.7 days.
void setWindowSystemClock(quint32 ms);

// Shows the window, activates it and waits (bounded) until it is the active window.
bool showAndActivate(QWidget* window);

// The widget that has the keyboard focus now (may be null).
QWidget* focus();

// Types the text key by key into the focus widget, as a keyboard would.
void typeText(const QString& text);

// Types one key after `gapMs` (a slower typist than kKeyMs).
void typeKeyAfter(QChar ch, int gapMs);

// Presses one key on the focus widget (on an open pop-up such as a menu, or on the active window
// when no widget has the focus, as a keyboard does).
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Waits (bounded) until the pop-up (a menu) is open and holds the keyboard. The window system
// tells the application about the new pop-up window in its own time; those events are taken in
// first, as they are before a real key, so none of them lands after the pop-up closed and takes
// the window's keyboard focus away.
bool waitForPopup(QWidget* popup);

// Waits (bounded) until the pop-up closed and the keyboard is back in `window`.
bool waitForPopupClosed(QWidget* popup, QWidget* window);

// Presses the window's close box: the close request reaches the window the way the window
// manager's does. True when the window closed.
bool pressCloseBox(QWidget* window);

// Commits the text through an input method into the focus widget (as a Chinese input method
// does after the member picked the characters).
void commitText(const QString& text);

// An input method shows the text he is composing (not yet committed) in the focus widget,
// `gapMs` after his last key or text.
void composeText(const QString& preedit, int gapMs);

// What the member does, step after step, each on a turn of the event loop: it goes on while the
// program waits in a loop of its own (a box it shows and waits for an answer to). A step returns
// false while what it waits for has not come yet, and runs again on the next turn.
class Script {
public:
    using Step = std::function<bool()>;

    Script& then(std::function<void()> action);
    Script& waitUntil(std::function<bool()> condition);
    // Types the text, one key a turn.
    Script& type(const QString& text);
    // Commits the texts through an input method, one a turn.
    Script& commit(const QStringList& texts);

    // Runs the steps; true once all ran. When a step still waits after the bound (generous: what
    // it waits for comes in a few turns), the script gives up: it closes the boxes left open and
    // pauses, so that whatever the program waits in ends, and returns false.
    bool run(int boundMs = 30000);
    // The step that gave up; -1 when none did.
    int stuckAt() const { return mStuck; }

private:
    std::vector<Step> mSteps;
    int mStuck = -1;
};

}  // namespace MemberPath
