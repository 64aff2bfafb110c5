#pragma once

#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class QApplication;
class QWidget;

// The application-wide watch (an event filter installed once at start) that has ScreenFit keep
// every window of the program on its screen:
// - a window or dialog the program shows is fitted (a dialog first centred over its owner, as it
//   centres itself);
// - a window the program moves or resizes (a panel opened, a longer text) is moved inside again;
//   moved to make room for what it grew by, it goes back when it shrinks, unless the member
//   moved it meanwhile;
// - wherever the window manager puts it, in whatever order and at whatever time it frames,
//   places or moves it (each time it does, and a few times in the seconds after the window
//   showed, since a frame may be told without any move): a frame whose title bar is out of reach
//   goes back to the program's place, or, once the member has used the window, only as far as
//   the screen needs. A place within reach stays: a drag by the title bar goes to the window
//   manager, not the program, so the member's move cannot be told from the window manager's own.
// - a window of the program with an owner that closes (not a pop-up) hands the keyboard back
//   where KeyboardReturn says, once its hiding has run to its end.
// UI thread only.
class WindowWatch : public QObject {
    Q_OBJECT
public:
    // Installs the watch on the application; a second call does nothing.
    static void install(QApplication& app);

    // The frame last seen on a framed window of the program; none before the first.
    static std::optional<QMargins> lastFrame();
    // Records the corner a fit chose for the window and the frame it reckoned with.
    static void chose(const QWidget* window, const QPoint& corner, const QMargins& frame);
    // Keeps the window against `edges` of its screen (ScreenFit::pin) for as long as it lives.
    static void pin(QWidget* window, Qt::Edges edges, const QPoint& corner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a pinned window goes: against these edges of its screen, else at the corner's
    // coordinate.
    struct Pin {
        Qt::Edges edges;
        QPoint corner;
    };
    // What the watch keeps of one window while it shows (its pin for as long as it lives).
    struct Watched {
        std::optional<Pin> pin;
        std::optional<QPoint> chosen;        // the frame's corner the program's fit chose
        QMargins fitFrame;                   // the frame that fit reckoned with
        bool settling = false;               // shown by the program, not used by the member yet
        int corrections = 0;                 // how often it may still be put back in this showing
        int showing = 0;                     // counts the showings, so a late check of one ends
        std::optional<QPoint> beforeGrowth;  // where it stood before it grew and had to move
        QPoint grownTo;                      // where it had to move to
    };

    explicit WindowWatch(QObject* parent);
    Watched& watched(QWidget* w);
    // Where the window's frame stands: the program's last choice while the frame is not known.
    QPoint cornerOf(const QWidget* w) const;
    // Where the program places the window's frame: at its pin, or at `asked`.
    QPoint placeOf(const QWidget* w, const QPoint& asked) const;
    // A new showing begins (or the last ended): all but the pin is forgotten.
    int restart(QWidget* w);
    void shown(QWidget* w);
    void changedByProgram(QWidget* w, QEvent* event);
    void movedByWindowSystem(QWidget* w);
    void checkReach(QWidget* w);
    void checkLater(QWidget* w, int delay, int showing);

    static WindowWatch* sInstance;
    QHash<const QWidget*, Watched> mWindows;
    std::optional<QMargins> mLastFrame;
    // The window that gave up the keyboard as it hid.
    QPointer<QWidget> mLeftWithKeyboard;
    // Set while a window is being fitted: the moves and resizes that causes are not fitted again.
    bool mFitting = false;
};
