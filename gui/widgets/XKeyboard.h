#pragma once

class QApplication;
class QByteArray;
class QWidget;

// What the program does with the X keyboard itself, where Qt leaves a gap; nothing on other
// window systems. UI thread only.
namespace XKeyboard {

// Keys X sends to a window of the program that a modal dialog blocks would be dropped by Qt:
// those of a member typing on while a box comes (before the window manager gives it the
// keyboard), or who typed on at once after answering one whose answer opens a dialog (the login
// dialog after "是"). They wait (KeyboardReturn) for the window that gets the keyboard next, in
// the order typed and with their own times; keys after them wait behind them. Installs once.
void installHold(QApplication& app);

// Whether X has the keyboard in the window (an X11 display only).
bool holds(const QWidget* window);

// The window was asked for the keyboard. When X already has it there, the window manager sees the
// window active and tells nothing more (a dialog that opened and closed again before it showed
// took the activation meant for its owner): the program is told as X would tell it.
void takeKeyboard(QWidget* window);

// The window that had the keyboard leaves: until the window manager picks the next, X gives the
// keyboard to no window (the screen's root, or the window manager's own), and a key typed
// meanwhile reaches no program. The window takes the keyboard itself at once when X gives it to
// no window or to the leaving one; nothing when X gives it to a window (another program's too).
void catchKeyboard(QWidget* window, const QWidget* leaving);

// Sends a held key (as X sent it) to the window, through X, so that Qt reads it as any key, by
// its own time and modifiers. False without an X display.
bool sendKey(QWidget* window, const QByteArray& key);

}  // namespace XKeyboard
