#pragma once

class QWidget;

// Brings a top-level window to the front and makes it the active one. While a modal dialog
// runs no other window can become active, and when the dialog closes the window manager hands
// the activation to the dialog's parent; so a window asked for from inside a modal dialog is
// shown at once and brought forward once the last modal dialog has ended.
namespace WindowForward {

void bringForward(QWidget* window);

}  // namespace WindowForward
