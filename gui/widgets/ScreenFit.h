#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

class QApplication;
class QMenu;
class QScreen;
class QWidget;

// The one place that keeps the program's windows and menus inside their screen's usable area,
// title bar included, at any scale factor. Every window goes through it: WindowWatch fits each
// window and dialog as it shows, after the program moved it or changed its size, and after the
// window manager placed or moved it; a window that chooses its first place (the chat window
// centred, the registration form, the about box over the main window) asks it for that place; a
// window that belongs in a corner of the screen (a notice) or against its edge (a pop-up list) is
// pinned there; a window that sizes a panel of its own (the chat history, the publish dialog's
// history list, the registration help, the main window's toolbar) asks it how much room the
// screen has; a control's menu opens through it, and so does a hint that places itself (the
// advert's). The arithmetic is WindowPlacement's; a window that cannot get small enough has its
// contents put into a scrolling area (ScrollingContents). UI thread only.
class ScreenFit {
public:
    // Installs the application-wide WindowWatch; a second call does nothing.
    static void install(QApplication& app);

    // Fits one window now, where it stands or as near to it as the screen allows: made smaller,
    // down to what its layout allows, or with its contents in a scrolling area where even that
    // does not fit. True when the window had to be changed.
    static bool fit(QWidget* window);
    // After the program changed a window's size or place: only moved inside (and cut down to its
    // minimum size where the screen is smaller); its contents stay as they are.
    static bool keepOnScreen(QWidget* window);
    // Fits the window with its frame's top-left corner at `corner` or as near to it as the
    // screen allows; with `scroll`, contents that cannot get small enough go into a scrolling
    // area. True when the window had to be changed.
    static bool fitAt(QWidget* window, const QPoint& corner, bool scroll);

    // Fits the window with its frame centred in its screen's usable area.
    static bool centre(QWidget* window);
    // Moves a window that places itself (a hint, a tool tip: no frame, not fitted as it shows) to
    // `corner`, or as near to it as keeps it inside the usable area of the screen there.
    static void moveInside(QWidget* popup, const QPoint& corner);

    // Puts the window's frame against `edges` of its screen's usable area (the right and bottom
    // edges: into its bottom-right corner; along an axis without an edge at `corner`'s
    // coordinate), now and each time it shows, and again once the window system tells the frame.
    static void pin(QWidget* window, Qt::Edges edges, const QPoint& corner = QPoint());
    // Where a pinned window's frame goes on `screen` now.
    static QPoint pinnedCorner(const QWidget* window, Qt::Edges edges, const QPoint& corner);

    // Opens `menu` beside `control` (global coordinates) inside the control's screen: below it,
    // or above it where the screen has no room below.
    static void popUpBeside(QMenu* menu, const QWidget* control, const QRect& part);

    // The frame around the window as the window system has it now (its title bar's height
    // above, the borders beside and below), or, before it has one, the frame it is expected to
    // get: the last one seen on a window of the program, or a title bar's height.
    static QMargins frameOf(const QWidget* window);
    // Whether the window system has told the window's frame yet.
    static bool isFramed(const QWidget* window);
    // The window's frame on the screen: where the window system has it, or where it is expected.
    static QRect frameGeometry(const QWidget* window);
    // The top-left corner of the frame around the window's inside, where it stands now.
    static QPoint corner(const QWidget* window);

    // The part of `screen`'s available area a window's frame is kept inside.
    static QRect usableArea(const QScreen* screen);
    // Room that desktop panels take from the edges of every screen beyond what the window system
    // reports as taken; none unless set. Tests set it to stand for a panel at the top or the left,
    // which the offscreen platform cannot report.
    static void setPanels(const QMargins& panels);
    // That of the widget's screen (the primary screen's before it has one); empty without any.
    static QRect usableArea(const QWidget* widget);
    // The client size the window's screen has room for inside the window's frame.
    static QSize room(const QWidget* window);

    // Whether the window is one the program places: windows and dialogs, not menus, lists, tool
    // tips or splash pictures, which place themselves (a hint of the program's own through
    // moveInside()).
    static bool isPlaced(const QWidget* window);
};
