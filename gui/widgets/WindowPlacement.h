#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

// Where a window or a menu goes on its screen, as plain arithmetic on rectangles: no widgets, no
// screen. ScreenFit applies it to the program's windows and menus; the windows that grow by a
// panel of their own ask it how much room they have.
class WindowPlacement {
public:
    // The client area of a window whose frame adds `frame` around it, placed as near to `client`
    // as `area` allows. Its size is `client`'s, cut down to what the area holds with the frame,
    // but never below `least`; its frame's top-left corner lies inside the area, so the title bar
    // stays in reach even when the window is larger than the area.
    static QRect place(const QRect& client, const QMargins& frame, const QRect& area,
                       const QSize& least = QSize(0, 0));

    // `frame` moved, not resized, to lie inside `area` as far as it fits; one larger than `area`
    // keeps its top-left corner at the area's, so its title bar stays in reach.
    static QRect within(const QRect& frame, const QRect& area);

    // The top-left corner of a frame of `size` centred in `area` (integer halves from the area's
    // own corner); one larger than the area starts at the area's corner.
    static QPoint centred(const QSize& size, const QRect& area);

    // The top-left corner of a frame of `size` against the `edges` of `area` (the right and
    // bottom edges: its bottom-right corner); along an axis without an edge it keeps `corner`'s
    // coordinate. Inside the area as far as it fits.
    static QPoint atEdges(const QSize& size, const QRect& area, Qt::Edges edges,
                          const QPoint& corner = QPoint());

    // The top-left corner of a menu or list of `size` that belongs to `control` (both on the
    // screen): below it, left edges aligned, or above it where the area has no room below;
    // inside the area as far as it fits.
    static QPoint besideControl(const QSize& size, const QRect& control, const QRect& area);

    // The client size `area` has room for inside a frame of `frame`.
    static QSize room(const QRect& area, const QMargins& frame);

    // The part of a screen's available area `available` a window's frame is kept inside, at the
    // screen's `devicePixelRatio`.
    static QRect usableArea(const QRect& available, qreal devicePixelRatio);

    // Whether a member can reach the frame's title bar: its top edge inside `area` and the frame
    // not wholly beside it.
    static bool titleInReach(const QRect& frame, const QRect& area);

    // Whether `told`, a frame the window system tells for a window with a title bar, is one a
    // window manager drew: a title bar above, nothing negative. While it frames the window, X
    // may tell a passing one (the inside still at the frame's corner: no title bar above it),
    // which a window placed by it would end up with its title bar where its inside belongs.
    static bool isTitledFrame(const QMargins& told);
};
