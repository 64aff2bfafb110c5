/*
 * Checks that the board's row painter lays out, measures and colours rows as the two grids need.
 * Each test gets a list grid and a search grid, each 1000 by 640, in a 16-pixel 宋体 font, shown on
 * screen, and a proxy bound to both grids and to an adapter whose views only this fixture fills.
 * loadList and loadSearch put sample rows into the adapter's list view or search view and tell the
 * grid how many rows it has. paint then draws the visible rows once into a throwaway image. Tests
 * read what that first paint leaves behind (row heights, the proxy's layout counters) or take a
 * screenshot after it, once the heights have settled.
 */
#include "gui/board/TDrawProxy.h"

#include "core/GlobalValUtil.h"
#include "core/LocalDataStore.h"
#include "feed/WebdataAdapter.h"
#include "gui/board/CustomText.h"
#include "gui/board/FontTextMeasure.h"
#include "gui/board/RowIcons.h"
#include "gui/board/TColor.h"
#include "tests/gui/BoardScreenshots.h"
#include "tests/gui/SampleRows.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>

namespace {

// The two grids painted by the painter from a feed engine whose threads don't run; the views
// are filled as page answers would fill them.
class TDrawProxyTest : public ::testing::Test {
protected:
    // The row count the list grid is told. It is far more than one page, so most grid rows have no
    // data in the view.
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
            // Column 1 is the text column that later tests read through CellRect and ColWidth. The
            // search grid passes 16 here where the list grid passes 0.
            grid->FillWidthWithColumn(1, grid == &search ? 16 : 0);
        }
        // Comes last because it needs the adapter just made and both grids already sized, styled
        // and shown.
        proxy.Init(&list, &search, adapter.get(), RowIcons::make());
    }

    void loadList(qint32 topRow) {
        // Only the kPageRows rows from topRow onward hold data, while the count says kTotal. So
        // loadList(29900) gives the grid 50000 rows, of which only that one page can be drawn.
        SampleRows::fillView(adapter->mListView, topRow, WebdataAdapter::kPageRows);
        adapter->mCount = kTotal;
        list.SetRowCount(kTotal);
    }

    // A search answer: the first `wanted` sample rows that match `keys` in the search view.
    void loadSearch(const QString& keys, qint32 wanted) {
        globals.SetKeys(keys);
        // Keys and the searching flag are set before matching, and MatchKeys reads the keys set
        // here.
        globals.mIsSearching = true;
        {
            std::lock_guard guard(adapter->mSearchView.lock);
            qint32 n = 0;
            // At most 2000 sample rows are scanned, so the answer can hold fewer than `wanted`
            // rows. Matches go into consecutive slots from 0.
            for (qint32 index = 0; n < wanted && index < 2000; ++index) {
                const postinfo2_tag row = SampleRows::row(index);
                if (globals.MatchKeys(row.showContent, 1))
                    *adapter->mSearchView.rowAt(n++) = row;
            }
            adapter->mSearchView.TopRow = 0;
            adapter->mSearchView.realCount = n;
            adapter->mSearchCount = n;
        }
        // Set after the lock is released, from the count written under it.
        search.SetRowCount(adapter->mSearchCount);
    }

    // Paints the grid's visible rows once, as the screen would.
    static void paint(DrawGrid& grid) {
        // The image is discarded. What matters is what paintRows leaves in the grid and the proxy.
        QImage image(grid.viewport()->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        grid.paintRows(painter);
    }

    GlobalValUtil globals;
    LocalDataStore settings{TestSupport::tempRoot() + QStringLiteral("/LocalData-draw")};
    std::unique_ptr<WebdataAdapter> adapter;
    DrawGrid list;
    DrawGrid search;
    // Declared after globals and settings, which it is built from, so those exist first and
    // outlive it.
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
    // A row is accepted only if it lies in both the window [TopRow, TopRow + realCount) and [0,
    // total). With TopRow 400 and realCount 200, rows 400 to 599 pass, while 399 and 650 fail. An
    // empty view, a total of 0, a negative row and a TopRow of -1 all fail.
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
    // Holds 200 rows. Each case sets only the window fields, under the view's own lock.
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
    // One text line plus padding above and below. A row of k lines must be exactly k times this,
    // so any other remainder means the padding was counted wrongly.
    const int lineHeight = QFontMetrics(list.font()).height() + 2 * settings.padding;
    int tall = 0;
    for (int row = 0; row < list.VisibleRowCount(); ++row) {
        EXPECT_EQ(list.RowHeight(row) % lineHeight, 0) << row;
        EXPECT_GE(list.RowHeight(row), lineHeight);
        // Adds one for each row taller than a single line.
        tall += list.RowHeight(row) > lineHeight;
    }
    EXPECT_GT(tall, 0);  // the long offers take two lines

    // A larger padding gives taller rows at the next paint.
    const int before = list.RowHeight(0);
    // Raises settings.padding. The proxy has to notice this at the next paint without being told.
    settings.SetPaddingIndex(6);
    paint(list);
    EXPECT_GT(list.RowHeight(0), before);
}

TEST_F(TDrawProxyTest, EachGridReadsOnlyItsOwnView) {
    loadList(0);
    // Fifty rows, but an empty view: none may be laid out, so the heights stay at the default.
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
    // Above the new top row, so nothing painted it.
    EXPECT_EQ(list.RowHeight(29999), DrawGrid::kDefaultRowHeight);  // never laid out
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_FALSE(BoardScreenshots::save(list, QStringLiteral("board-list-row-30000")).isEmpty());
}

// Counts the pixels of a colour in an image (text strokes keep their pen colour at the core).
int countColour(const QImage& image, const QColor& colour) {
    int count = 0;
    // Compares exact RGB, so anti-aliased edge pixels of another shade are not counted.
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
    // loadList sets no keys, so the list page must show no keyword colour at all.
    EXPECT_EQ(countColour(listImage, TColor::toQColor(settings.uiConfig.KeyWordColor)), 0);

    // The search page: matching rows with the keywords in their colour.
    loadSearch(QStringLiteral(u"上海 钢材 13812345678"), 40);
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

TEST_F(TDrawProxyTest, RepaintsDrawKeptLayoutsAndAnyChangeLaysOutAgain) {
    loadList(0);
    paint(list);
    const int first = proxy.layoutsMade();
    const int rows = list.VisibleRowCount();
    // The first paint lays out at least every visible row.
    EXPECT_GE(first, rows);
    paint(list);
    EXPECT_EQ(proxy.layoutsMade(), first) << "a repaint measures nothing";

    // Whatever the layout depends on makes it again: a dealt message, the letter spacing, the
    // column width.
    {
        std::lock_guard guard(adapter->mListView.lock);
        // Changing one row's status must lay out that row alone, so the count rises by exactly
        // one.
        adapter->mListView.rowAt(0)->status = 1;
    }
    paint(list);
    EXPECT_EQ(proxy.layoutsMade(), first + 1);
    const int before = list.RowHeight(0);
    // The letter spacing touches every row, so at least `rows` more layouts are made.
    settings.SetWordSpaceIndex(5);
    paint(list);
    EXPECT_GE(proxy.layoutsMade(), first + 1 + rows);
    EXPECT_GT(list.RowHeight(0), before) << "wider letters wrap the first row further";
    const int afterSpacing = proxy.layoutsMade();
    list.SetColWidth(1, list.ColWidth(1) - 100);
    paint(list);
    EXPECT_GT(proxy.layoutsMade(), afterSpacing);

    // A resize passes through many widths: only the layouts of the present width stay kept, and
    // the search grid's layouts are not touched by the list's.
    loadSearch(QStringLiteral(u"上海"), 20);
    paint(search);
    const int searchKept = proxy.keptLayouts();
    // Thirty widths, each 3 pixels wider. Layouts of each width are made and then become stale.
    for (int step = 1; step <= 30; ++step) {
        list.SetColWidth(1, list.ColWidth(1) + 3);
        paint(list);
    }
    const int beforeLast = proxy.layoutsMade();
    list.SetColWidth(1, list.ColWidth(1) + 3);
    paint(list);
    const int madeLast = proxy.layoutsMade() - beforeLast;
    EXPECT_GT(madeLast, 0);
    // After the last width, the kept layouts may be at most the search grid's layouts plus those
    // just made for the present width.
    EXPECT_LE(proxy.keptLayouts(), searchKept + madeLast)
        << "layouts of earlier widths are never drawn again";
    const int beforeSearch = proxy.layoutsMade();
    paint(search);
    EXPECT_EQ(proxy.layoutsMade(), beforeSearch) << "the search grid kept its layouts";

    // Scrolling far away and back keeps the store bounded.
    for (qint32 top = 0; top < 30000; top += 200) {
        loadList(top);
        list.SetTopRow(top);
        paint(list);
    }
    EXPECT_LE(proxy.keptLayouts(), TDrawProxy::kMaxLayouts);
}

TEST_F(TDrawProxyTest, KeywordColourLandsOnTheKeywordRunsOnly) {
    loadSearch(QStringLiteral(u"钢材"), 20);
    paint(search);  // the heights settle first
    // A second paint, this time into an image that is kept for the pixel check below.
    QImage image(search.viewport()->size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        search.paintRows(painter);
    }
    // Where the layout put the keyword runs of the rows shown, in viewport coordinates.
    QList<QRect> keywordRects;
    CustomText text;
    const FontTextMeasure measure(search.font());
    // Mirrors the padding and colours the proxy uses, so this layout puts keyword runs where the
    // painted ones are.
    CustomText::Settings layoutSettings;
    layoutSettings.padding = settings.padding;
    layoutSettings.keyWordColor = settings.uiConfig.KeyWordColor;
    layoutSettings.phoneColor = settings.uiConfig.PhoneColor;
    const QFontMetrics metrics(search.font());
    // Stops at the first row whose cell is empty, which is the first row not shown in the
    // viewport.
    for (int row = 0; row < search.RowCount() && !search.CellRect(1, row).isEmpty(); ++row) {
        const QRect cell = search.CellRect(1, row);
        text.Prepare(*WebdataAdapter::GetRow(row, adapter->mSearchView), true, search.ColWidth(1),
                     measure, layoutSettings, 0, 0, SampleRows::kOwnUserId);
        text.Layout(&globals);
        for (const DrawItem& item : text.Items()) {
            if (item.color == layoutSettings.keyWordColor)
                keywordRects.append(QRect(cell.left() + item.x, cell.top() + item.y, item.width + 2,
                                          metrics.height()));
        }
    }
    ASSERT_FALSE(keywordRects.isEmpty());
    const QRgb keyword = TColor::toQColor(settings.uiConfig.KeyWordColor).rgb();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != keyword)
                continue;
            const bool hit = std::any_of(keywordRects.cbegin(), keywordRects.cend(),
                                         [&](const QRect& r) { return r.contains(x, y); });
            (hit ? inside : outside) += 1;
        }
    }
    // More than 10 keyword pixels per run on average means each run was actually drawn in colour.
    // No keyword pixel may fall outside every run.
    EXPECT_GT(inside, 10 * keywordRects.size()) << "every keyword run is coloured";
    EXPECT_EQ(outside, 0);
}

TEST(LetterSpacedRunTest, OneDrawCallLandsWhereCharacterByCharacterDrawingWould) {
    QFont base(QStringLiteral(u"宋体"));
    base.setPixelSize(16);
    // The font the rows are measured and painted in.
    const QFont font = FontTextMeasure::styledFont(base, 0);
    const QFontMetrics plain(font);
    for (const int space : {0, 2, 6, 20}) {
        QFont spaced(font);
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, space);
        const QFontMetrics metrics(spaced);
        const QString text = QStringLiteral(u"上海到北京，Steel 20吨，电话13812345678");
        int advance = 0;
        for (qsizetype k = 1; k <= text.size(); ++k) {
            // Expected prefix width: each character's plain advance plus `space`. With a space of
            // 6, three characters give the sum of their advances plus 18. Drawing the whole string
            // with letter spacing must land within 1 pixel of that.
            advance += plain.horizontalAdvance(text.at(k - 1)) + space;
            EXPECT_NEAR(metrics.horizontalAdvance(text.left(k)), advance, 1)
                << "spacing " << space << " after " << k << " characters";
        }
    }
}

}  // namespace
