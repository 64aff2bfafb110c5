#pragma once

#include <QByteArray>

#include <memory>

class QEvent;
class QWidget;

// Where the keyboard goes when a window of the program leaves (a box answered, a dialog closed,
// a window stepping aside, the last modal dialog ended), and the keys that wait meanwhile. One
// rule for all of them: the keyboard goes to
//   1. the window of the program that has it now (one that took it meanwhile keeps it); else
//   2. the window the member is in: the one he last typed or clicked in, or asked for, or that
//      had the keyboard when a box came without his asking; when that is the leaving one or has
//      gone, the one he was in before it; else
//   3. the leaving window's owner; else
//   4. the main window,
// the first of them that shows and is not the leaving one. A modal dialog that blocks it takes
// the keyboard in its place. A window stepping aside for a box holds the first place until it
// comes back.
// Keys that reach no window meanwhile (those already sent to a box just answered, those for a
// window a modal dialog blocks) wait in one queue and go to that same window, in the order typed,
// once it has the keyboard; when no window of the program has it, the window is activated.
// The X-only part (asking for the keyboard, what X holds) is XKeyboard's. UI thread only.
namespace KeyboardReturn {

// The window the keyboard goes to when `leaving` leaves (null for none: only the rule); null when
// no window of the program may take it.
QWidget* target(const QWidget* leaving);
// The same for a window that may be gone: `owner` is the owner it had.
QWidget* target(const QWidget* leaving, QWidget* owner);

// The member is in the window (typed, clicked, asked for it): it is the first to get the keyboard
// back. Windows that came without his asking are not his until he answers them; pop-ups never.
void memberIn(QWidget* window);

// `leaving` leaves; the keyboard goes where the rule says. `hadKeyboard`: the leaving window had
// it. Without it the window is activated only where X holds the keyboard in it or in the leaving
// window's owner: else the member may be in another program.
void leave(QWidget* leaving, bool hadKeyboard);
// The same for a window that may be gone by now (closed and deleted): `owner` is the owner it had
// when it hid.
void leave(QWidget* leaving, QWidget* owner, bool hadKeyboard);

// `leaving`, which had the keyboard, is going now: the window the rule picks takes X's keyboard
// at once, before the window manager picks one, so that a key typed meanwhile is not lost.
void catchKeyboard(const QWidget* leaving);

// Brings the window forward with the keyboard; a modal dialog that blocks it ends first.
void bringForward(QWidget* window);

// The window hides for a while (for a box it makes room for) and comes back: until it does, the
// keyboard that would go to it waits for it.
void stepAside(QWidget* window);
void comeBack(QWidget* window);

// A key or input-method text that found no window to take it: it waits behind those before it.
// `leaving`: the window it was sent to, which has gone.
void wait(std::unique_ptr<QEvent> event, const QWidget* leaving);
// A key the window system sent to a window of the program that a modal dialog blocks, as it sent
// it; it goes back through the window system when handed on.
void waitNative(const QByteArray& key);
// A key handed back through the window system came back: false when it has to wait again (a
// dialog blocks its window again); it is then queued again, before the keys typed after it.
bool cameBack(const QByteArray& key, bool blocked);

// Keys that wait (queued, or on their way back through the window system).
int waitingKeys();
// Whether keys wait in the queue for a window: a key that reaches the program now waits behind
// them (not one that came back through the window system). Not while they wait for a window that
// stepped aside: what the member types meanwhile belongs to the window he is in.
bool keysQueued();
// The same for a key as the window system sends it: whether it waits behind keys that wait.
bool holdsKeys();
// Whether the window stepped aside and has not come back: keys typed on for it wait for it.
bool isAway(const QWidget* window);

// Hands the waiting keys on to the window the rule picks, once it has the keyboard; gives it the
// keyboard when no window of the program has it. Called whenever a window takes the keyboard.
void handOn();

}  // namespace KeyboardReturn
