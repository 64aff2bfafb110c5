/*
 * Checks the search history rules on plain string lists, then the windows built on a combo box's
 * history: HistoryBox, the TfrmReSearch pop-up and the TfrmSearchKeyManage dialog. The fixture
 * fills an editable combo box with five entries, with "钢材" twice. It routes MessageBoxService to a
 * sink that records each text and answers IdOk, so a test sees every box that would have shown
 * without any box opening. Two tests also save screenshots through BoardScreenshots.
 */
#include "gui/board/SearchHistory.h"

#include "core/GlobalValUtil.h"
#include "gui/board/HistoryBox.h"
#include "gui/board/TfrmReSearch.h"
#include "gui/board/TfrmSearchKeyManage.h"
#include "platform/MessageBoxService.h"
#include "tests/gui/BoardScreenshots.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(SearchHistoryRules, AddMovesAnEqualEntryToTheTopAndKeeps100) {
    QStringList entries = {"a", "b", "a", "c"};
    SearchHistory::Add(entries, "a");
    EXPECT_EQ(entries, (QStringList{"a", "b", "a", "c"}));  // only the first equal one moved
    // Adding "c" takes it from position 3 to the top and shifts the other entries down by one.
    SearchHistory::Add(entries, "c");
    EXPECT_EQ(entries, (QStringList{"c", "a", "b", "a"}));
    SearchHistory::Add(entries, "A");  // exact comparison: a new entry
    EXPECT_EQ(entries.first(), "A");
    EXPECT_EQ(entries.size(), 5);

    // Adds 0 to 100 in turn, each new entry going on top, so the cap leaves 100 entries running
    // from "100" down to "1".
    entries.clear();
    for (int i = 0; i < 101; ++i)
        SearchHistory::Add(entries, QString::number(i));
    EXPECT_EQ(entries.size(), 100);
    EXPECT_EQ(entries.first(), "100");
    EXPECT_EQ(entries.last(), "1");  // the oldest, "0", was dropped
}

TEST(SearchHistoryRules, RemoveFirstAndTheNextSelection) {
    QStringList entries = {"x", "y", "x"};
    // RemoveFirst returns the index it removed, here 0, and returns -1 when no entry equals the
    // text.
    EXPECT_EQ(SearchHistory::RemoveFirst(entries, "x"), 0);
    EXPECT_EQ(entries, (QStringList{"y", "x"}));
    EXPECT_EQ(SearchHistory::RemoveFirst(entries, "z"), -1);
    // With two entries left, a removal at 0 keeps row 0 selected, while 2 and -1 both give -1,
    // meaning nothing is selected.
    EXPECT_EQ(SearchHistory::NextAfterRemoval(0, 2), 0);
    EXPECT_EQ(SearchHistory::NextAfterRemoval(2, 2), -1);  // the last entry went
    EXPECT_EQ(SearchHistory::NextAfterRemoval(-1, 2), -1);
}

// The main window's search box with a history, and the message boxes recorded.
class HistoryWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.setEditable(true);
        HistoryBox::SetEntries(box, {QStringLiteral(u"上海 北京"), QStringLiteral(u"钢材"),
                                     QStringLiteral(u"冷链,重庆"), QStringLiteral(u"钢材"),
                                     QStringLiteral(u"拼箱 宁波 成都")});
        // The sink answers IdOk for every box, so code that waits on an answer goes on as if the
        // member had pressed OK.
        MessageBoxService::setSink([this](const MessageBoxRequest& request) {
            boxes.append(request.text);
            return int(MessageBoxService::IdOk);
        });
    }
    // Resets the sink so that no later test calls a lambda holding this destroyed fixture.
    void TearDown() override { MessageBoxService::setSink({}); }

    QComboBox box;
    QWidget bar;
    GlobalValUtil globals;
    QStringList boxes;
};

TEST_F(HistoryWindowsTest, HistoryBoxAddSelectsTheNewFirstEntry) {
    // "钢材" already sits at index 1. That first equal entry moves to the top, the second one at
    // index 3 stays, and the box selects index 0.
    HistoryBox::Add(box, QStringLiteral(u"钢材"));
    EXPECT_EQ(HistoryBox::Entries(box),
              (QStringList{QStringLiteral(u"钢材"), QStringLiteral(u"上海 北京"),
                           QStringLiteral(u"冷链,重庆"), QStringLiteral(u"钢材"),
                           QStringLiteral(u"拼箱 宁波 成都")}));
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.currentText(), QStringLiteral(u"钢材"));
}

TEST_F(HistoryWindowsTest, PopupListsTheHistoryAndAPickStartsASearch) {
    bar.setGeometry(0, 100, 800, 28);
    globals.mSearchMode = 1;
    // The pop-up gets the history box, the bar and the globals. The mode 1 set just above is what
    // the pick later reports.
    auto* popup = new TfrmReSearch(&box, &bar, &globals);
    QSignalSpy picked(popup, &TfrmReSearch::searchPicked);
    popup->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_EQ(TfrmReSearch::find(), popup);
    EXPECT_EQ(popup->size(), QSize(313, 209));
    ASSERT_EQ(popup->ListBox1->count(), 5);
    EXPECT_EQ(popup->ListBox1->item(2)->text(), QStringLiteral(u"冷链,重庆"));
    // The mouse over the second entry frames it.
    QTest::mouseMove(popup->ListBox1->viewport(),
                     popup->ListBox1->visualItemRect(popup->ListBox1->item(1)).center());
    // The screenshot is taken while the second entry is under the mouse.
    EXPECT_FALSE(BoardScreenshots::save(*popup, QStringLiteral("board-history-popup")).isEmpty());

    // The QPointer turns null once the pop-up is deleted, so the test can see that it was freed
    // without touching a dangling pointer.
    QPointer<TfrmReSearch> guard(popup);
    const QRect third = popup->ListBox1->visualItemRect(popup->ListBox1->item(2));
    QTest::mouseClick(popup->ListBox1->viewport(), Qt::LeftButton, {}, third.center());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), QStringLiteral(u"冷链,重庆"));
    EXPECT_EQ(picked.at(0).at(1).toInt(), 1);  // the main window's current mode
    // The picked text, split at its comma, becomes the globals' key list.
    EXPECT_EQ(globals.KeyList(), (QStringList{QStringLiteral(u"冷链"), QStringLiteral(u"重庆")}));
    // Closed and freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only deferred deletes were processed, so the pop-up being gone here shows that the pick
    // queued it with deleteLater; find() no longer returns it.
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(TfrmReSearch::find(), nullptr);
}

TEST_F(HistoryWindowsTest, EmptyHistoryGivesEmptyWindows) {
    QComboBox empty;
    // With an empty history, both windows list nothing. Delete with nothing to delete shows no
    // box, unlike an empty selection over a filled list.
    TfrmReSearch popup(&empty, nullptr, &globals);
    EXPECT_EQ(popup.ListBox1->count(), 0);
    TfrmSearchKeyManage manager(&empty);
    EXPECT_EQ(manager.lstMain->count(), 0);
    manager.btnDeleteClick();
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(HistoryWindowsTest, ManagerDeletesTheFirstEqualEntryAndSelectsTheNext) {
    TfrmSearchKeyManage manager(&box);
    manager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
    EXPECT_EQ(manager.windowTitle(), QStringLiteral(u"搜索关键字管理"));
    EXPECT_EQ(manager.size(), QSize(568, 386));
    ASSERT_EQ(manager.lstMain->count(), 5);
    // Row 1 is selected only for the screenshot.
    manager.lstMain->setCurrentRow(1);
    EXPECT_FALSE(
        BoardScreenshots::save(manager, QStringLiteral("board-keyword-manager")).isEmpty());

    // The fourth entry is the second "钢材": the first one leaves the history, and the dialog
    // keeps showing the history.
    manager.lstMain->setCurrentRow(3, QItemSelectionModel::ClearAndSelect);
    // Row 3 holds the second "钢材", but the removal takes the first equal entry, at index 1. Row 3
    // stays current and now holds "拼箱 宁波 成都".
    manager.btnDeleteClick();
    const QStringList expected = {QStringLiteral(u"上海 北京"), QStringLiteral(u"冷链,重庆"),
                                  QStringLiteral(u"钢材"), QStringLiteral(u"拼箱 宁波 成都")};
    EXPECT_EQ(HistoryBox::Entries(box), expected);
    QStringList shown;
    for (int i = 0; i < manager.lstMain->count(); ++i)
        shown.append(manager.lstMain->item(i)->text());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(manager.lstMain->currentRow(), 3);
    EXPECT_TRUE(manager.lstMain->currentItem()->isSelected());

    // Repeated presses delete consecutive entries; at the end nothing more is selected.
    manager.btnDeleteClick();
    // The second press removes the entry at row 3, going from four entries to three, again without
    // a box.
    EXPECT_EQ(HistoryBox::Entries(box).size(), 3);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(HistoryWindowsTest, ManagerAsksForASelection) {
    TfrmSearchKeyManage manager(&box);
    // NoUpdate makes row 2 current without selecting it, and clearSelection leaves nothing
    // selected, so Delete finds a current row but no selection.
    manager.lstMain->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    manager.lstMain->clearSelection();
    manager.btnDeleteClick();
    EXPECT_EQ(boxes, QStringList{QStringLiteral(u"您必须选择一条信息")});
    EXPECT_EQ(HistoryBox::Entries(box).size(), 5);
}

TEST_F(HistoryWindowsTest, ManagerClearsAllAndDoubleClickOnlyFillsTheBox) {
    {
        // Scoped so that the first dialog is destroyed before the second one opens on the same
        // box.
        TfrmSearchKeyManage manager(&box);
        manager.lstMain->setCurrentRow(2);
        // Double-clicking row 2 copies its text into the box and hides the dialog.
        manager.lstMainDblClick();
        EXPECT_EQ(box.currentText(), QStringLiteral(u"冷链,重庆"));
        EXPECT_FALSE(manager.isVisible());
    }
    TfrmSearchKeyManage manager(&box);
    // Clear empties the dialog's list and the combo box together, with no confirming box.
    manager.btnClearClick();
    EXPECT_EQ(manager.lstMain->count(), 0);
    EXPECT_EQ(box.count(), 0);
    EXPECT_TRUE(boxes.isEmpty());
}

}  // namespace
