#pragma once

class QApplication;
class QWidget;

// What the program does with the X keyboard itself, where Qt leaves a gap; nothing on other
// window systems. UI thread only.
namespace XKeyboard {

// Keys X sends to a window of the program that a modal dialog blocks would be dropped by Qt:
// those of a member typing on while a box comes (before the window manager gives it the
// keyboard), or who typed on at once after answering one whose answer opens a dialog (the login
// dialog after "是"). They are held and handed to the window that has the keyboard next, in the
// order typed and with their own times; keys after them wait behind them. Installs once.
void installHold(QApplication& app);

// Whether X has the keyboard in the window (an X11 display only).
bool holds(const QWidget* window);

// Keys held now, waiting for a window that may take them (tests).
int heldKeys();

}  // namespace XKeyboard
