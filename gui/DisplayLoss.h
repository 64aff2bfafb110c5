#pragma once

#include <QString>

#include <functional>

// Qt's X11 platform plugin ends the process with exit(1) the moment it finds its connection to
// the display broken (the X server ended, the desktop session logged out), right after its
// warning "The X11 connection broke (error N). Did the X11 server die?". exit() then destroys the
// program's static objects while the chat and feed threads still run and use them. That warning
// is the last moment the program has: the handler set here runs then, on the UI thread, once,
// after the warning has gone to the log. It must leave nothing running that the clean-up of exit()
// could pull objects from under, must not show a box (there is no display) and must not run an
// event loop. The desktop's message routing (installDesktopServices) hands it Qt's warnings.
class DisplayLoss {
public:
    // Sets the handler (an empty one: none).
    static void setHandler(std::function<void()> handler);

    // A warning of Qt's: runs the handler, taken out first, when the warning says the display's
    // connection broke.
    static void onQtWarning(const QString& text);

    static bool isLossWarning(const QString& text);
};
