#pragma once

#include <QString>
#include <Qt>

class QWidget;

// What a member can reach: the application set up as the program sets it up (style sheet,
// fonts, Qt's Chinese texts), windows shown and activated, and keys, text and input-method
// commits sent to whatever has the keyboard focus, never to an inner widget picked by the test.
//
// The member's own clock times his keys for the windows that tell typing from a deliberate key
// (TypingGuard): each key comes kKeyMs after the one before, as a member types, unless he pauses.
namespace MemberPath {

constexpr int kKeyMs = 120;

// Sets the application up as StartUp does, once per test program.
void setUpApplication();

// The member stops typing for a moment (longer than TypingGuard::kPauseMs).
void pause();

// Shows the window, activates it and waits (bounded) until it is the active window.
bool showAndActivate(QWidget* window);

// The widget that has the keyboard focus now (may be null).
QWidget* focus();

// Types the text key by key into the focus widget, as a keyboard would.
void typeText(const QString& text);

// Presses one key on the focus widget (on an open pop-up such as a menu, or on the active window
// when no widget has the focus, as a keyboard does).
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Presses the window's close box: the close request reaches the window the way the window
// manager's does. True when the window closed.
bool pressCloseBox(QWidget* window);

// Commits the text through an input method into the focus widget (as a Chinese input method
// does after the member picked the characters).
void commitText(const QString& text);

}  // namespace MemberPath
