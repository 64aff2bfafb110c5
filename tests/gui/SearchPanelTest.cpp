/*
 * Drives a SearchPanel over a feed adapter whose threads don't run. The test writes SampleRows
 * into the adapter's search view and count, then calls OnSearchDataChanged as the feed would. It
 * checks the grid's row count, the labels, a counter that the hint sound increments, and the
 * messages the panel posts to a queue whose id the globals carry. Members are destroyed in reverse
 * order: the proxy goes first, then the panel and the adapter, and only then the queue, settings
 * and globals they were built on.
 */
#include "gui/board/SearchPanel.h"

#include "core/GlobalValUtil.h"
#include "core/LocalDataStore.h"
#include "core/Messages.h"
#include "feed/WebdataAdapter.h"
#include "gui/board/RowIcons.h"
#include "gui/board/TDrawProxy.h"
#include "platform/ThreadMessageQueue.h"
#include "tests/gui/BoardScreenshots.h"
#include "tests/gui/SampleRows.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The search panel over a feed engine whose threads don't run; the grid's top-row messages go
// to a queue of the test's own.
class SearchPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        adapter = SampleRows::quietAdapter(globals);
        // The panel posts its top-row messages to the thread id held in the globals. Setting that
        // id to feedQueue's lets the tests peek them.
        globals.mMsgThreadId = feedQueue.id();
        globals.mCurType = 3;
        panel = std::make_unique<SearchPanel>(*adapter, &settings);
        // Each hint sound now increments hints.
        panel->setHintSound([this] { ++hints; });
        panel->resize(1000, 420);
        proxy.Init(nullptr, panel->dgdSearchMessage, adapter.get(), RowIcons::make());
    }

    // A first search answer of `total` rows, the first 200 in the view.
    void answer(qint32 total) {
        SampleRows::fillView(adapter->mSearchView, 0, std::min(total, 200));
        adapter->mSearchCount = total;
    }

    GlobalValUtil globals;
    LocalDataStore settings{TestSupport::tempRoot() + QStringLiteral("/LocalData-panel")};
    ThreadMessageQueue feedQueue;
    std::unique_ptr<WebdataAdapter> adapter;
    std::unique_ptr<SearchPanel> panel;
    TDrawProxy proxy{&globals, &settings};
    int hints = 0;
};

TEST_F(SearchPanelTest, ANewSearchShowsAnEmptyPanelWithItsLabels) {
    panel->ShowSearchPanel();
    panel->ShowSearchLabels(3, 1, QStringLiteral(u"钢材 上海"));
    EXPECT_TRUE(panel->isVisible());
    // Before any answer, the grid has no rows and the count label reads "#". Hiding the panel
    // resets the grid to one row, clears the searching flag and empties the label.
    EXPECT_EQ(panel->dgdSearchMessage->RowCount(), 0);
    EXPECT_EQ(panel->lblSearchCount->text(), "#");
    EXPECT_EQ(panel->lbSearchMsg->text(), QStringLiteral(u"在【散货信息】中"));
    EXPECT_EQ(panel->lblSearchType->text(), QStringLiteral(u"【全组搜索】"));
    EXPECT_EQ(panel->lblSearchRight->text(), QStringLiteral(u"关键字 →【钢材 上海】"));

    panel->HideSearchPanel();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->dgdSearchMessage->RowCount(), 1);
    EXPECT_FALSE(globals.mIsSearching.load());
    EXPECT_TRUE(panel->lblSearchCount->text().isEmpty());
}

TEST_F(SearchPanelTest, AnswersFillTheGridAndSoundTheHint) {
    panel->ShowSearchPanel();
    globals.mIsSearching = true;
    answer(730);
    // Code 1, the first answer, takes the row count from mSearchCount, puts the cursor on row 0
    // and sounds the hint.
    panel->OnSearchDataChanged(1);
    EXPECT_EQ(panel->dgdSearchMessage->RowCount(), 730);
    EXPECT_EQ(panel->dgdSearchMessage->Row(), 0);
    EXPECT_EQ(panel->lblSearchCount->text(), QStringLiteral(u"共 730 条信息"));
    EXPECT_EQ(hints, 1);
    panel->OnSearchDataChanged(0);  // the reload after the first answer: no sound
    EXPECT_EQ(hints, 1);

    // New matches on top: the count grows, the feed is told the rows shown, the hint sounds.
    adapter->mSearchCount = 733;
    // Code 2 with three more matches: the grid grows to the new count and the panel posts its top
    // row to feedQueue.
    panel->OnSearchDataChanged(2);
    EXPECT_EQ(panel->dgdSearchMessage->RowCount(), 733);
    EXPECT_EQ(hints, 2);
    ThreadMessage message;
    // feedQueue holds the message the panel posted; the checks read its number and the code it
    // carries.
    ASSERT_TRUE(feedQueue.peek(message, true));
    EXPECT_EQ(message.message, MSG_SEARCH_TOP_ROW_CHANGED);
    EXPECT_EQ(message.wParam, 2u);  // the view code minus 1
}

TEST_F(SearchPanelTest, AnAnswerAfterClosingOnlyLogs) {
    // The panel was never shown and the searching flag was never set, so the answer leaves the
    // grid empty and sounds nothing.
    answer(10);
    panel->OnSearchDataChanged(1);
    EXPECT_EQ(hints, 0);
    EXPECT_EQ(panel->dgdSearchMessage->RowCount(), 0);
}

TEST_F(SearchPanelTest, ScrollingTellsTheFeedAndSelectingCopiesTheRow) {
    panel->ShowSearchPanel();
    globals.mIsSearching = true;
    answer(730);
    panel->OnSearchDataChanged(1);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    panel->dgdSearchMessage->FillWidthWithColumn(1, 16);
    // The next page moves the grid's top row down. The panel posts the new top row as lParam and
    // adds the number of rows above it to the label.
    panel->btnSearchGoNextPage->click();
    const int top = panel->dgdSearchMessage->TopRow();
    EXPECT_GT(top, 0);
    ThreadMessage message;
    ASSERT_TRUE(feedQueue.peek(message, true));
    EXPECT_EQ(message.message, MSG_SEARCH_TOP_ROW_CHANGED);
    EXPECT_EQ(message.lParam, top);
    EXPECT_EQ(panel->lblSearchCount->text(),
              QStringLiteral(u"共 730 条信息，当前显示内容的上面有 %1条信息").arg(top));

    QSignalSpy selected(panel.get(), &SearchPanel::rowSelected);
    // Back to the top; qWait(0) gives the event loop a turn before the cell's position is read.
    panel->dgdSearchMessage->SetTopRow(0);
    QTest::qWait(0);
    const QRect cell = panel->dgdSearchMessage->CellRect(1, 1);
    // Clicking the cell at (1, 1) selects row 1. The post it emits equals SampleRows::row(1)
    // because the view was filled from row 0.
    QTest::mouseClick(panel->dgdSearchMessage->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<postinfo2_tag>(), SampleRows::row(1));
    EXPECT_EQ(panel->mSearchSelRow, 1);
}

TEST_F(SearchPanelTest, ScreenshotOfAPanelWithResults) {
    // For the screenshot: 2000 matches with 200 rows in the view, and the keywords set both in the
    // globals and on the labels.
    globals.SetKeys(QStringLiteral(u"钢材 冷链"));
    panel->ShowSearchPanel();
    panel->ShowSearchLabels(1, 0, QStringLiteral(u"钢材 冷链"));
    globals.mIsSearching = true;
    answer(2000);
    panel->OnSearchDataChanged(1);
    panel->dgdSearchMessage->FillWidthWithColumn(1, 16);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    // A short wait lets the shown panel handle its events before it is captured.
    QTest::qWait(50);
    EXPECT_FALSE(BoardScreenshots::save(*panel, QStringLiteral("board-search-panel")).isEmpty());
}

}  // namespace
