// The toolbar at every width a main window may have, from 640 to 1920 pixels, on whatever screen
// and scale factor ctest gives this program (the member's 1280 x 800, the same at 1.5, an 856 x
// 640 screen): no control covers another or runs past the toolbar, a click in the middle of each
// reaches that control, and the search box keeps its usable width with its arrow.
#include "gui/main/MainToolbar.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QScreen>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

using TestSupport::waitFor;

namespace {

class ToolbarWidthTest : public MainWindowFixture {
protected:
    // What is wrong with the toolbar as it is laid out now; empty when nothing is.
    QStringList toolbarFaults() const {
        MainToolbar* bar = window->toolbar();
        QList<QWidget*> controls;
        for (QWidget* panel : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            for (QWidget* c : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (c->isVisible())
                    controls.append(c);
            }
        }
        const auto name = [](const QWidget* w) {
            return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                             : w->objectName();
        };
        const auto place = [bar](const QWidget* w) {
            return QRect(w->mapTo(bar, QPoint(0, 0)), w->size());
        };
        QStringList faults;
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const QWidget* c = controls[i];
            const QRect r = place(c);
            if (!bar->rect().contains(r))
                faults << name(c) + QStringLiteral(" runs past the toolbar");
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                if (r.intersects(place(controls[j])))
                    faults << name(c) + QStringLiteral(" and ") + name(controls[j]) +
                                  QStringLiteral(" overlap");
            }
            const QWidget* hit = window->childAt(c->mapTo(window.get(), c->rect().center()));
            if (hit != c && !c->isAncestorOf(hit))
                faults << QStringLiteral("a click on the middle of ") + name(c) +
                              QStringLiteral(" reaches ") +
                              (hit ? name(hit) : QStringLiteral("nothing"));
        }
        const QComboBox* box = bar->cboHisSearchList;
        if (!box->isVisible() || box->width() < bar->usableBoxWidth())
            faults << QStringLiteral("the search box is %1 pixels wide, less than %2")
                          .arg(box->width())
                          .arg(bar->usableBoxWidth());
        return faults;
    }
};

TEST_F(ToolbarWidthTest, NoControlCoversAnotherAtAnyWidth) {
    openWindow();
    const QScreen* screen = window->screen();
    SCOPED_TRACE("screen " + std::to_string(screen->geometry().width()) + " x " +
                 std::to_string(screen->geometry().height()) + " logical pixels at " +
                 std::to_string(screen->devicePixelRatio()));
    int faultyWidths = 0;
    for (int width = 640; width <= 1920; ++width) {
        window->resize(width, 600);
        const int expected = std::max(width, window->minimumWidth());
        // The layouts' requests only: painting a window this large 1281 times takes minutes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (window->width() != expected) {
            ASSERT_TRUE(waitFor([&] { return window->width() == expected; }))
                << "the window is " << window->width() << " wide, not " << expected;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        const QStringList faults = toolbarFaults();
        if (!faults.isEmpty() && ++faultyWidths <= 8)
            ADD_FAILURE() << "at " << window->width()
                          << " pixels: " << faults.join(QStringLiteral("; ")).toStdString();
    }
    EXPECT_EQ(faultyWidths, 0) << "widths with a fault in the toolbar";
}

}  // namespace
