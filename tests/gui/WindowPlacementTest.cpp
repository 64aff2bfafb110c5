// Where a window goes on its screen, without widgets: the frame, title bar included, inside the
// screen's available area, the window cut down to what the area holds but never below its least
// size, the title bar in reach when even that is larger than the area; a frame only moved inside;
// the area kept free of the roundings of a fractional scale factor; a frame against the area's
// edges, and a control's menu beside it.
#include "gui/widgets/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacementTest, AWindowComesInsideTheAreaWithItsFrame) {
    // A laptop at 1.5: 1280 x 800 pixels are 853 x 533; a title bar of 14, borders of 1.
    const QRect laptop(0, 0, 853, 533);
    const QMargins frame(1, 14, 1, 1);
    const struct {
        const char* what;
        QRect client;
        QSize least;
        QRect expected;
    } cases[] = {
        {"a window that fits stays", QRect(100, 100, 400, 300), {}, QRect(100, 100, 400, 300)},
        {"the chat window centred on the whole screen",
         QRect(138, -13, 577, 560),
         {},
         QRect(138, 14, 577, 518)},
        {"the message detail at its designed size",
         QRect(45, -13, 762, 560),
         {},
         QRect(45, 14, 762, 518)},
        {"past the right and bottom edges",
         QRect(700, 400, 400, 300),
         {},
         QRect(452, 232, 400, 300)},
        {"wider than the screen", QRect(-50, 20, 1000, 300), {}, QRect(1, 20, 851, 300)},
        {"its least size larger than the area: the title bar stays in reach",
         QRect(10, -40, 577, 600), QSize(577, 560), QRect(10, 14, 577, 560)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = WindowPlacement::place(c.client, frame, laptop, c.least);
        EXPECT_EQ(placed, c.expected)
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    }
}

TEST(WindowPlacementTest, AnAreaThatDoesNotStartAtTheCornerOfTheScreen) {
    // A panel on the left and one at the top of a second screen.
    const QRect area(1330, 30, 1890, 1050);
    const QRect placed =
        WindowPlacement::place(QRect(1300, 0, 800, 1200), QMargins(2, 24, 2, 2), area);
    EXPECT_EQ(placed, QRect(1332, 54, 800, 1024));
}

TEST(WindowPlacementTest, AWindowIsCentredInTheAreaBesideThePanels) {
    // 1280 x 800 with a panel of 32 along the top and one of 48 along the left.
    const QRect area(48, 32, 1232, 768);
    const struct {
        const char* what;
        QSize frame;
        QPoint corner;
    } cases[] = {
        {"the chat window's frame", QSize(579, 591), QPoint(48 + 326, 32 + 88)},
        {"an odd remainder rounds towards the area's corner", QSize(600, 601), QPoint(364, 115)},
        {"as wide as the area", QSize(1232, 400), QPoint(48, 216)},
        {"larger than the area: at its corner", QSize(1400, 900), QPoint(48, 32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::centred(c.frame, area), c.corner);
    }
}

TEST(WindowPlacementTest, AFrameIsMovedInsideTheAreaWithItsSize) {
    const QRect area(0, 0, 1280, 770);
    const struct {
        const char* what;
        QRect frame;
        QPoint expected;
    } cases[] = {
        {"inside", {100, 50, 600, 500}, {100, 50}},
        {"past the right and bottom edges", {1000, 600, 600, 500}, {680, 270}},
        {"left of and above the screen", {-300, -40, 600, 500}, {0, 0}},
        {"larger than the screen", {200, 100, 1400, 900}, {0, 0}},
        {"on a screen to the right that is gone", {1500, 100, 600, 500}, {680, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = WindowPlacement::within(c.frame, area);
        EXPECT_EQ(placed.topLeft(), c.expected);
        EXPECT_EQ(placed.size(), c.frame.size());
    }
}

TEST(WindowPlacementTest, TheTitleBarInReachAndTheAreaAtAScaleFactor) {
    const QRect area(0, 0, 853, 533);
    const struct {
        const char* what;
        QRect frame;
        bool inReach;
    } cases[] = {
        {"inside", {10, 0, 500, 400}, true},
        {"its title bar above the screen", {271, -11, 578, 529}, false},
        {"past the bottom right, title bar on the screen", {336, 169, 578, 529}, true},
        {"wholly right of the screen", {900, 10, 300, 200}, false},
        {"wholly below the screen", {10, 540, 300, 200}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::titleInReach(c.frame, area), c.inReach);
    }
    EXPECT_EQ(WindowPlacement::usableArea(area, 1.5), QRect(2, 2, 849, 529));
    EXPECT_EQ(WindowPlacement::usableArea(area, 2.0), area);
    EXPECT_EQ(WindowPlacement::room(area, QMargins(1, 14, 1, 1)), QSize(851, 518));
}

// The frames X tells while a window manager frames a window: only one with its title bar above
// the inside is the window's.
TEST(WindowPlacementTest, APassingFrameIsNotTakenForTheWindows) {
    const struct {
        const char* what;
        QMargins told;
        bool titled;
    } cases[] = {
        {"openbox's frame", {1, 20, 1, 5}, true},
        {"a title bar, no borders", {0, 24, 0, 0}, true},
        {"reparented, the inside still at the frame's corner", {0, 0, 2, 25}, false},
        {"none", {}, false},
        {"the frame's size not set yet", {1, 20, -577, -560}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::isTitledFrame(c.told), c.titled);
    }
}

// A frame pinned against edges of the area: a notice in the bottom-right corner, a list under a
// bar against the right edge.
TEST(WindowPlacementTest, AFrameAgainstTheEdgesOfTheArea) {
    // A laptop at 1.5 with a panel at the top of the screen.
    const QRect area(2, 30, 849, 501);
    const QSize notice(430, 280);
    const struct {
        const char* what;
        QSize size;
        Qt::Edges edges;
        QPoint corner;
        QPoint expected;
    } cases[] = {
        {"the bottom-right corner", notice, Qt::RightEdge | Qt::BottomEdge, {}, {421, 251}},
        {"the top-left corner", notice, Qt::LeftEdge | Qt::TopEdge, {500, 500}, {2, 30}},
        {"the right edge, under a bar", {313, 209}, Qt::RightEdge, {0, 120}, {538, 120}},
        {"the right edge, under a bar near the bottom: moved up inside",
         {313, 209},
         Qt::RightEdge,
         {0, 460},
         {538, 322}},
        {"no edge: only kept inside", {313, 209}, {}, {-40, 10}, {2, 30}},
        {"larger than the area: its top-left corner at the area's",
         {900, 600},
         Qt::RightEdge | Qt::BottomEdge,
         {},
         {2, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::atEdges(c.size, area, c.edges, c.corner), c.expected);
    }
}

TEST(WindowPlacementTest, AMenuOpensBesideItsControlInsideTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    const QSize menu(160, 60);
    const struct {
        const char* what;
        QRect control;
        QPoint at;
    } cases[] = {
        {"room below: under the control, left edges aligned", QRect(500, 300, 22, 25),
         QPoint(500, 325)},
        {"no room below: above it", QRect(500, 760, 22, 25), QPoint(500, 700)},
        {"exactly room below", QRect(500, 715, 22, 25), QPoint(500, 740)},
        {"at the right edge: moved left onto the screen", QRect(1270, 300, 10, 25),
         QPoint(1120, 325)},
        {"left of the screen: moved right onto it", QRect(-30, 300, 22, 25), QPoint(0, 325)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::besideControl(menu, c.control, screen), c.at);
    }
    // A screen with room neither below nor above: the menu keeps inside it.
    const QRect low(0, 0, 1280, 100);
    const QPoint at = WindowPlacement::besideControl(QSize(160, 90), QRect(10, 40, 22, 25), low);
    EXPECT_TRUE(low.contains(QRect(at, QSize(160, 90)))) << at.x() << "," << at.y();
}

}  // namespace
