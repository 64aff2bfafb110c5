/*
 * Places windows and menus by rectangle arithmetic alone. place is the core: it cuts the client
 * size to the room left inside the frame, then clamps the frame's corner into the area. within is
 * place with no frame and with least set to the frame's own size, so it only moves. centred,
 * atEdges and besideControl each pick a corner and then pass it through within.
 */
#include "gui/widgets/WindowPlacement.h"

#include <QtGlobal>

#include <algorithm>

QRect WindowPlacement::place(const QRect& client, const QMargins& frame, const QRect& area,
                             const QSize& least) {
    // With an invalid area, such as no screen, the client rect is returned unchanged.
    if (!area.isValid())
        return client;
    // With a frame of 8,30,8,8 and an area of 1000x800, room is 984x762, so a 1200x900 client
    // becomes 984x762 unless least is larger.
    const QSize size = client.size().boundedTo(room(area, frame)).expandedTo(least);
    const QRect outer = QRect(client.topLeft(), size).marginsAdded(frame);
    // min pulls the right edge inside, then max wins. With area 0..999, an outer 1100 wide at x=50
    // gives min(50,-100)=-100, then max gives 0.
    const int left =
        std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
    const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
    // Converts the clamped frame corner back to the client's corner.
    return QRect(QPoint(left + frame.left(), top + frame.top()), size);
}

QRect WindowPlacement::within(const QRect& frame, const QRect& area) {
    return place(frame, QMargins(), area, frame.size());
}

QPoint WindowPlacement::centred(const QSize& size, const QRect& area) {
    // Integer halves: with an area 1001 wide and a size 400 wide, the offset is 300.
    const QPoint corner(area.left() + (area.width() - size.width()) / 2,
                        area.top() + (area.height() - size.height()) / 2);
    return within(QRect(corner, size), area).topLeft();
}

QPoint WindowPlacement::atEdges(const QSize& size, const QRect& area, Qt::Edges edges,
                                const QPoint& corner) {
    QPoint at = corner;
    // When both are given, left beats right and top beats bottom.
    if (edges & Qt::LeftEdge)
        at.setX(area.left());
    else if (edges & Qt::RightEdge)
        at.setX(area.right() + 1 - size.width());
    if (edges & Qt::TopEdge)
        at.setY(area.top());
    else if (edges & Qt::BottomEdge)
        at.setY(area.bottom() + 1 - size.height());
    return within(QRect(at, size), area).topLeft();
}

QPoint WindowPlacement::besideControl(const QSize& size, const QRect& control, const QRect& area) {
    QRect at(QPoint(control.left(), control.bottom() + 1), size);
    // Above the control where the area has no room below it but has above.
    if (at.bottom() > area.bottom() && control.top() - size.height() >= area.top())
        at.moveBottom(control.top() - 1);
    return within(at, area).topLeft();
}

QSize WindowPlacement::room(const QRect& area, const QMargins& frame) {
    return area.size().shrunkBy(frame);
}

QRect WindowPlacement::usableArea(const QRect& available, qreal devicePixelRatio) {
    // At a fractional scale factor the frame's size and place in the program's pixels are
    // rounded: two pixels are kept free on each side, so the roundings never put an edge off the
    // screen.
    const int slack = qFuzzyCompare(devicePixelRatio, qreal(qRound(devicePixelRatio))) ? 0 : 2;
    return available.adjusted(slack, slack, -slack, -slack);
}

bool WindowPlacement::titleInReach(const QRect& frame, const QRect& area) {
    // The top edge must lie within the area's rows, and the frame must overlap the area.
    return frame.top() >= area.top() && frame.top() <= area.bottom() && frame.intersects(area);
}

bool WindowPlacement::isTitledFrame(const QMargins& told) {
    return told.top() > 0 && told.left() >= 0 && told.right() >= 0 && told.bottom() >= 0;
}
