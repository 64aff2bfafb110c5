#pragma once

#include "platform/MessageBoxService.h"

class QMessageBox;

// Installs the desktop's real sinks behind the engines' seams: message boxes, the hint sound and
// the link opener; from then on Qt's own messages (all but the program's "tovan" category and
// fatal ones) go to the client's log instead of the terminal. The program calls it once on the UI
// thread after the application object exists; tests leave the recording sinks in place instead.
void installDesktopServices();

// The box a request shows: caption, plain text, the buttons and icon of `flags`, never too
// narrow for a window manager's title bar to show the caption. Exposed so the look of a box can
// be checked without running it.
QMessageBox* makeMessageBox(const MessageBoxRequest& request);
