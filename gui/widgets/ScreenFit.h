#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QApplication;
class QWidget;

// Keeps every window of the program inside its screen's available area, title bar included, at
// any scale factor. A window that would reach past the area is made smaller, down to what its
// layout allows (a shorter list, a shorter conversation); where even that does not fit, its
// contents go into a scrolling area. Then it is moved inside. This is done to every window and
// dialog when it is shown (an application-wide filter installed once at start; a dialog first
// centred over its owner, as it centres itself), again whenever the program moves it or it grows
// (a panel, a longer text: then it is only moved), and whenever the window manager frames,
// places or moves it in whatever order: its first place and any that leaves the title bar out of
// reach give way to the program's place, until the member has used the window. UI thread only.
class QScreen;

class ScreenFit : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application; a second call does nothing.
    static void install(QApplication& app);

    // Fits one window now (the filter does it on every show; a window that grew may ask again).
    // True when the window had to be changed.
    static bool fit(QWidget* window);

    // Without widgets: the client area of a window whose frame adds `frame` around it, placed as
    // near to `client` as `area` allows. Its size is `client`'s, cut down to what the area holds
    // with the frame, but never below `least`; its frame's top-left corner lies inside the area,
    // so the title bar stays in reach even when the window is larger than the area.
    static QRect place(const QRect& client, const QMargins& frame, const QRect& area,
                       const QSize& least = QSize(0, 0));

    // The part of `screen`'s available area a window's frame is kept inside.
    static QRect usableArea(const QScreen* screen);

    // The frame a window not yet framed is expected to get: the last one seen on a framed window
    // of the program, or a title bar's height before any was seen.
    static QMargins expectedFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScreenFit(QObject* parent) : QObject(parent) {}
};
