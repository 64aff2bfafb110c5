// The main window on whatever screen ctest gives this program: the member's 1280 x 800 and, in runs
// of their own, smaller ones (1152 x 864, 1024 x 768, 800 x 600). The toolbar's layout widths add
// up to more than a small screen holds; what gives way must leave the search box usable and every
// button reachable.
#include "gui/DialogHooks.h"
#include "gui/board/TfrmSearchKeyManage.h"
#include "gui/main/MainToolbar.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using TestSupport::waitFor;

namespace {

// Twelve characters of two place names and two goods.
const QString kKeyword = QStringLiteral("上海浦东宁波钢材冷链专线");

class SmallScreenTest : public MainWindowFixture {
protected:
    // The window as a first start shows it (maximized), with a member logged in.
    void openLoggedIn() {
        addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
        makeWindow();
        window->showStartUp();
        ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
        loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    }

    // The right edge (in the box's parent) of what shows of the search box: its own, or the
    // pixel before the first control that covers it.
    int searchBoxShowsUpTo() const {
        const QComboBox* box = window->toolbar()->cboHisSearchList;
        int right = box->geometry().right();
        for (const QWidget* other :
             box->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != box && other->isVisible() && other->x() >= box->x())
                right = std::min(right, other->x() - 1);
        }
        return right;
    }
};

TEST_F(SmallScreenTest, TheSearchBoxShowsTwelveCharactersAndItsArrow) {
    openLoggedIn();
    SCOPED_TRACE("screen " + std::to_string(window->screen()->geometry().width()));
    QComboBox* box = window->toolbar()->cboHisSearchList;
    // An editable box keeps the keyboard focus itself and hands the keys to its edit field.
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    ASSERT_EQ(MemberPath::focus(), box);
    MemberPath::typeText(kKeyword);
    ASSERT_EQ(box->currentText().toStdString(), kKeyword.toStdString());
    const int showsUpTo = searchBoxShowsUpTo();

    // The drop-down arrow of the search history.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = true;
    const QRect arrow =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    ASSERT_FALSE(arrow.isEmpty());
    EXPECT_LE(box->x() + arrow.right(), showsUpTo)
        << "the arrow ends at " << box->x() + arrow.right() << ", covered from " << showsUpTo + 1;

    // The text unscrolled: from its start to the cursor after it, all of it inside the edit
    // field and left of whatever covers the box. (The edit places its text when it paints.)
    QLineEdit* edit = box->lineEdit();
    MemberPath::pressKey(Qt::Key_Home);
    edit->grab();
    const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    MemberPath::pressKey(Qt::Key_End);
    edit->grab();
    const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    EXPECT_GE(end - start, edit->fontMetrics().horizontalAdvance(kKeyword))
        << "the edit field scrolls the text: it shows " << end - start << " pixels of it";
    const int endInPanel = edit->mapTo(box->parentWidget(), QPoint(end, 0)).x();
    EXPECT_LE(endInPanel, showsUpTo) << "the text's end is covered from " << showsUpTo + 1;
}

// Whatever the screen's width, "关键字管理" and "查询用户" are a click away: on the toolbar, or in
// the menu of "更多" when the toolbar is short of room.
TEST_F(SmallScreenTest, TheLessUsedButtonsStayReachable) {
    int keyManagerOpened = 0;
    int queryUserOpened = 0;
    DialogHooks::instance().queryUser = [&](QWidget*) { ++queryUserOpened; };
    openLoggedIn();
    QObject::connect(window->toolbar(), &MainToolbar::keyManagerChosen, window.get(),
                     [&] { ++keyManagerOpened; });
    const struct {
        const char* button;
        int entry;  // in the menu of "更多"
        const int* opened;
    } cases[] = {{"btnKeyManage", 0, &keyManagerOpened}, {"btnQuerUser", 1, &queryUserOpened}};
    auto* more = window->toolbar()->findChild<QPushButton*>(QStringLiteral("btnMore"));
    ASSERT_NE(more, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = window->toolbar()->findChild<QPushButton*>(QLatin1String(c.button));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->isVisible(), more->isVisible()) << "on the toolbar or in the menu";
        const int before = *c.opened;
        if (button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            // The menu opens on the click and runs until an entry is chosen: the keys come from
            // a timer, as a member's keyboard would while it is open.
            QTimer keys;
            int downs = c.entry + 1;
            keys.setInterval(10);
            QObject::connect(&keys, &QTimer::timeout, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                if (downs-- > 0) {
                    MemberPath::pressKey(Qt::Key_Down);
                    return;
                }
                keys.stop();
                MemberPath::pressKey(Qt::Key_Return);
            });
            keys.start();
            // Should the menu not show, the test must not wait for ever.
            QTimer::singleShot(10000, more, [] {
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
            });
            QTest::mouseClick(more, Qt::LeftButton);
        }
        EXPECT_TRUE(waitFor([&] { return *c.opened == before + 1; }));
        if (c.opened == &keyManagerOpened) {
            // The window's own keyword manager opens; it goes before the next case.
            TfrmSearchKeyManage* manager = nullptr;
            ASSERT_TRUE(waitFor([&] {
                manager = window->findChild<TfrmSearchKeyManage*>();
                return manager && manager->isVisible();
            }));
            manager->reject();
        }
    }
}

}  // namespace
