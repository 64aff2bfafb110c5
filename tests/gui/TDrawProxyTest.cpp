#include "gui/board/TDrawProxy.h"

#include "core/GlobalValUtil.h"
#include "core/LocalDataStore.h"
#include "feed/WebdataAdapter.h"
#include "gui/board/RowIcons.h"
#include "gui/board/TColor.h"
#include "tests/gui/BoardScreenshots.h"
#include "tests/gui/SampleRows.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// The two grids painted by the painter from a feed engine whose threads don't run; the views
// are filled as page answers would fill them.
class TDrawProxyTest : public ::testing::Test {
protected:
    static constexpr qint32 kTotal = 50000;

    void SetUp() override {
        adapter = SampleRows::quietAdapter(globals);
        for (DrawGrid* grid : {&list, &search}) {
            grid->resize(1000, 640);
            QFont font(QStringLiteral(u"宋体"));
            font.setPixelSize(16);
            grid->setFont(font);
            grid->SetColor(TColor::toQColor(settings.uiConfig.BackgroundColor));
            grid->SetFontColor(TColor::toQColor(settings.uiConfig.FontColor));
            grid->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
            grid->FillWidthWithColumn(1, grid == &search ? 16 : 0);
        }
        proxy.Init(&list, &search, adapter.get(), RowIcons::make());
    }

    void loadList(qint32 topRow) {
        SampleRows::fillView(adapter->mListView, topRow, WebdataAdapter::kPageRows);
        adapter->mCount = kTotal;
        list.SetRowCount(kTotal);
    }

    // Paints the grid's visible rows once, as the screen would.
    static void paint(DrawGrid& grid) {
        QImage image(grid.viewport()->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        grid.paintRows(painter);
    }

    GlobalValUtil globals;
    LocalDataStore settings{TestSupport::tempRoot() + QStringLiteral("/LocalData-draw")};
    std::unique_ptr<WebdataAdapter> adapter;
    DrawGrid list;
    DrawGrid search;
    TDrawProxy proxy{&globals, &settings};
};

struct CheckCase {
    const char* what;
    qint32 realCount;
    qint32 topRow;
    qint32 total;
    int row;
    bool accepted;
};

TEST_F(TDrawProxyTest, CheckRowRefusesRowsTheViewDoesNotHold) {
    const CheckCase cases[] = {
        {"row in the window", 200, 400, 1000, 450, true},
        {"first row of the window", 200, 400, 1000, 400, true},
        {"last row object of the window", 200, 400, 1000, 599, true},
        {"empty view", 0, 0, 1000, 0, false},
        {"grid total 0", 200, 0, 0, 0, false},
        {"row past the total", 200, 0, 100, 100, false},
        {"negative row", 200, 0, 100, -1, false},
        {"row above the window", 200, 400, 1000, 399, false},
        {"row 250 below the window's top", 200, 400, 1000, 650, false},
        {"no window", 200, -1, 1000, 5, false},
    };
    BufQueue view(200);
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard guard(view.lock);
            view.realCount = c.realCount;
            view.TopRow = c.topRow;
        }
        EXPECT_EQ(TDrawProxy::CheckRow(c.row, view, c.total), c.accepted);
    }
}

TEST_F(TDrawProxyTest, PaintingSetsEachRowsHeightFromItsText) {
    loadList(0);
    paint(list);
    const int lineHeight = QFontMetrics(list.font()).height() + 2 * settings.padding;
    int tall = 0;
    for (int row = 0; row < list.VisibleRowCount(); ++row) {
        EXPECT_EQ(list.RowHeight(row) % lineHeight, 0) << row;
        EXPECT_GE(list.RowHeight(row), lineHeight);
        tall += list.RowHeight(row) > lineHeight;
    }
    EXPECT_GT(tall, 0);  // the long offers take two lines

    // A larger padding gives taller rows at the next paint.
    const int before = list.RowHeight(0);
    settings.SetPaddingIndex(6);
    paint(list);
    EXPECT_GT(list.RowHeight(0), before);
}

TEST_F(TDrawProxyTest, EachGridReadsOnlyItsOwnView) {
    loadList(0);
    search.SetRowCount(50);  // no search answer yet: the search view is empty
    paint(search);
    EXPECT_EQ(search.RowHeight(0), DrawGrid::kDefaultRowHeight);
    paint(list);
    EXPECT_NE(list.RowHeight(0), DrawGrid::kDefaultRowHeight);
}

TEST_F(TDrawProxyTest, JumpToRow30000PaintsTheRowsTheViewHoldsThere) {
    loadList(29900);  // the page the feed fetches around the new top row
    list.SetTopRow(30000);
    paint(list);
    EXPECT_NE(list.RowHeight(30000), DrawGrid::kDefaultRowHeight);
    EXPECT_EQ(list.RowHeight(29999), DrawGrid::kDefaultRowHeight);  // never laid out
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_FALSE(BoardScreenshots::save(list, QStringLiteral("board-list-row-30000")).isEmpty());
}

// Counts the pixels of a colour in an image (text strokes keep their pen colour at the core).
int countColour(const QImage& image, const QColor& colour) {
    int count = 0;
    const QRgb wanted = colour.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == wanted;
    }
    return count;
}

TEST_F(TDrawProxyTest, ScreenshotsOfTheListAndTheSearchPage) {
    loadList(0);
    list.SetSelection(1, 2);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    paint(list);  // heights first, then the screen shot of the settled page
    const QString listPath = BoardScreenshots::save(list, QStringLiteral("board-list-page"));
    ASSERT_FALSE(listPath.isEmpty());
    const QImage listImage(listPath);
    EXPECT_GT(countColour(listImage, TColor::toQColor(settings.uiConfig.PhoneColor)), 0);
    EXPECT_EQ(countColour(listImage, TColor::toQColor(settings.uiConfig.KeyWordColor)), 0);

    // The search page: matching rows with the keywords in their colour.
    globals.SetKeys(QStringLiteral(u"上海 钢材 13812345678"));
    globals.mIsSearching = true;
    {
        std::lock_guard guard(adapter->mSearchView.lock);
        qint32 n = 0;
        for (qint32 index = 0; n < 40 && index < 2000; ++index) {
            const postinfo2_tag row = SampleRows::row(index);
            if (globals.MatchKeys(row.showContent, 1))
                *adapter->mSearchView.rowAt(n++) = row;
        }
        adapter->mSearchView.TopRow = 0;
        adapter->mSearchView.realCount = n;
        adapter->mSearchCount = n;
    }
    search.SetRowCount(adapter->mSearchCount);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&search));
    paint(search);
    const QString searchPath = BoardScreenshots::save(search, QStringLiteral("board-search-page"));
    ASSERT_FALSE(searchPath.isEmpty());
    EXPECT_GT(countColour(QImage(searchPath), TColor::toQColor(settings.uiConfig.KeyWordColor)), 0);
}

TEST_F(TDrawProxyTest, ScreenshotOfTheBlackSchemeWithWideSpacing) {
    loadList(120);
    list.SetTopRow(120);
    list.SetColor(Qt::black);
    list.SetFontColor(Qt::white);
    settings.SetPaddingIndex(2);
    settings.SetWordSpaceIndex(2);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    paint(list);
    EXPECT_FALSE(
        BoardScreenshots::save(list, QStringLiteral("board-list-black-spacing")).isEmpty());
}

}  // namespace
