#pragma once

#include "platform/MessageBoxService.h"
#include "platform/UrlOpener.h"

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

// Shows the box a request asks for and returns the button's result: the sink the program
// installs. A box the member did not ask for comes once he pauses in his typing.
int showMessageBox(const MessageBoxRequest& request);

// What opens a link once the desktop's services are installed: the desktop's browser, and when
// none can be started, a box that tells the member so and gives the address to copy.
UrlOpener::Opener desktopLinkOpener();

// The text of that box for `url`.
QString noBrowserText(const QUrl& url);
