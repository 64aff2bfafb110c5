// Where a control's menu opens: beside the control, inside the screen.
#include "gui/widgets/MenuAtControl.h"

#include <gtest/gtest.h>

TEST(MenuAtControlTest, TheMenuOpensBesideItsControlInsideTheScreen) {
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
        EXPECT_EQ(MenuAtControl::place(menu, c.control, screen), c.at);
    }
    // A screen with room neither below nor above: the menu keeps inside it.
    const QRect low(0, 0, 1280, 100);
    const QPoint at = MenuAtControl::place(QSize(160, 90), QRect(10, 40, 22, 25), low);
    EXPECT_TRUE(low.contains(QRect(at, QSize(160, 90)))) << at.x() << "," << at.y();
}
