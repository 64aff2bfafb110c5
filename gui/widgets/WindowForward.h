#pragma once

#include <functional>

class QWidget;

// Brings a top-level window to the front and makes it the active one. While a modal dialog
// runs no other window can become active, and when the dialog closes the window manager hands
// the activation to the dialog's parent; so a window asked for from inside a modal dialog is
// shown at once and brought forward once the last modal dialog has ended.
namespace WindowForward {

void bringForward(QWidget* window);

// Asks the window manager to draw the member's eye to the window (its task-bar entry is marked)
// until he comes to it, without making it the active one. A window the window system has not
// shown yet is marked once it has: a request before that is lost. An active window needs none.
void askForAttention(QWidget* window);

// Tests: what asks the window manager (QApplication::alert by default; an empty function
// restores it).
void setAlerter(std::function<void(QWidget*)> alerter);

}  // namespace WindowForward
