#include "gui/widgets/DrawGrid.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <set>

namespace {

// A grid over a fake row source of 50,000 rows whose painter records the rows it was asked for.
class DrawGridTest : public ::testing::Test {
protected:
    static constexpr int kRows = 50000;

    void SetUp() override {
        grid.resize(600, 400);
        grid.SetRowCount(kRows);
        grid.setCellPainter([this](QPainter& painter, int col, int row, const QRect& rect,
                                   DrawGrid::DrawState state) {
            painted.insert(row);
            if (state.selected)
                selectedPainted = {col, row};
            painter.drawText(rect, QString::number(row));
            if (heightOf)
                grid.SetRowHeight(row, heightOf(row));
        });
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    // Paints the grid now, as the screen would.
    void paint() {
        painted.clear();
        QImage image(grid.viewport()->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        grid.paintRows(painter);
    }

    DrawGrid grid;
    std::set<int> painted;
    std::pair<int, int> selectedPainted{-1, -1};
    std::function<int(int)> heightOf;
};

TEST_F(DrawGridTest, StartsWithTheMessageGridShape) {
    DrawGrid fresh;
    EXPECT_EQ(fresh.ColCount(), 4);
    EXPECT_EQ(fresh.DefaultRowHeight(), 22);
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(fresh.ColWidth(col), 25);
    EXPECT_EQ(fresh.Row(), -1);
    EXPECT_EQ(fresh.TopRow(), 0);
    EXPECT_EQ(fresh.RowCount(), 0);
}

TEST_F(DrawGridTest, ScrollBarCountsRowsAndJumpLaysOutOnlyTheRowsSeen) {
    QScrollBar* bar = grid.verticalScrollBar();
    const int pitch = 22 + 1;
    const int perPage = grid.viewport()->height() / pitch;
    EXPECT_EQ(grid.VisibleRowCount(), perPage);
    EXPECT_EQ(bar->maximum(), kRows - perPage);
    EXPECT_EQ(bar->maximum(), grid.MaxTopRow());
    EXPECT_EQ(bar->pageStep(), perPage);

    QSignalSpy topLeft(&grid, &DrawGrid::topLeftChanged);
    bar->setValue(30000);
    EXPECT_EQ(grid.TopRow(), 30000);
    EXPECT_EQ(topLeft.count(), 1);

    paint();
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(*painted.begin(), 30000);
    EXPECT_LE(*painted.rbegin(), 30000 + perPage);  // the rows seen and a part row, no more
}

TEST_F(DrawGridTest, TopRowFromCodeIsClampedAndReported) {
    QSignalSpy topLeft(&grid, &DrawGrid::topLeftChanged);
    grid.SetTopRow(kRows + 100);
    EXPECT_EQ(grid.TopRow(), grid.MaxTopRow());
    EXPECT_EQ(grid.verticalScrollBar()->value(), grid.TopRow());
    grid.SetTopRow(-5);
    EXPECT_EQ(grid.TopRow(), 0);
    EXPECT_EQ(topLeft.count(), 2);
    grid.SetTopRow(0);  // no change, no event
    EXPECT_EQ(topLeft.count(), 2);

    // At the largest top row the last row is on screen in full.
    grid.SetTopRow(grid.MaxTopRow());
    EXPECT_FALSE(grid.CellRect(1, kRows - 1).isEmpty());
    EXPECT_LE(grid.CellRect(1, kRows - 1).bottom(), grid.viewport()->height());
}

TEST_F(DrawGridTest, PagingCommandsMoveTheTopRowByPages) {
    QSignalSpy topLeft(&grid, &DrawGrid::topLeftChanged);
    const int page = grid.VisibleRowCount();
    grid.Scroll(DrawGrid::ScrollPageDown);
    EXPECT_EQ(grid.TopRow(), page);
    grid.Scroll(DrawGrid::ScrollPageDown);
    grid.Scroll(DrawGrid::ScrollPageUp);
    EXPECT_EQ(grid.TopRow(), page);
    grid.Scroll(DrawGrid::ScrollBottom);
    EXPECT_EQ(grid.TopRow(), grid.MaxTopRow());
    grid.Scroll(DrawGrid::ScrollTop);
    EXPECT_EQ(grid.TopRow(), 0);
    EXPECT_EQ(topLeft.count(), 5);
}

TEST_F(DrawGridTest, RowsOfTheirOwnHeightAndHiddenRows) {
    grid.SetRowHeight(1, 60);
    grid.SetRowHeight(0, -1);  // hidden, as the list grid's first row before a login
    EXPECT_EQ(grid.RowHeight(1), 60);
    EXPECT_EQ(grid.RowHeight(2), 22);
    EXPECT_TRUE(grid.CellRect(1, 0).isEmpty());
    EXPECT_EQ(grid.CellRect(1, 1), QRect(26, 0, 25, 60));
    EXPECT_EQ(grid.CellRect(1, 2).top(), 61);
    paint();
    EXPECT_EQ(painted.count(0), 0u);

    // The largest top row follows the heights of the last rows.
    const int before = grid.MaxTopRow();
    grid.SetRowHeight(kRows - 1, 200);
    EXPECT_GT(grid.MaxTopRow(), before);
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), grid.MaxTopRow());

    // A new default height replaces the rows' own heights.
    grid.SetDefaultRowHeight(30);
    EXPECT_EQ(grid.RowHeight(1), 30);
    EXPECT_EQ(grid.RowHeight(0), 30);
}

TEST_F(DrawGridTest, HeightsSetWhilePaintingAreLaidOutAfterThePaint) {
    heightOf = [](int) { return 45; };
    grid.SetTopRow(30000);
    paint();
    EXPECT_EQ(grid.RowHeight(30000), 45);
    EXPECT_EQ(grid.VisibleRowCount(), grid.viewport()->height() / 46);
    // The screen paints again with the new heights, then settles.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.CellRect(1, 30001).top() == 46; }, 5000));
}

// Rows are measured only when they are painted: one command to the bottom still ends with the
// last row on screen in full, whether the rows turn out taller or shorter than the default, and
// the grid stays there until the top row is moved otherwise.
TEST_F(DrawGridTest, OneCommandToTheBottomShowsTheLastRowWhateverItsHeight) {
    const struct {
        const char* name;
        std::function<int(int)> height;
    } cases[] = {
        {"taller", [](int) { return 45; }},
        {"shorter", [](int) { return 12; }},
        {"mixed", [](int row) { return row % 3 == 0 ? 70 : 30; }},
        {"last row tallest", [](int row) { return row == kRows - 1 ? 300 : 22; }},
    };
    const int last = kRows - 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid.Scroll(DrawGrid::ScrollTop);
        grid.SetDefaultRowHeight(23);  // forgets the heights of the case before
        grid.SetDefaultRowHeight(22);
        heightOf = c.height;

        grid.Scroll(DrawGrid::ScrollBottom);
        const auto settled = [&] {
            for (int row = grid.TopRow(); row < kRows; ++row) {
                if (grid.RowHeight(row) != c.height(row))
                    return false;
            }
            const QRect cell = grid.CellRect(1, last);
            return grid.TopRow() == grid.MaxTopRow() && !cell.isEmpty() &&
                   cell.bottom() < grid.viewport()->height();
        };
        EXPECT_TRUE(QTest::qWaitFor(settled, 5000))
            << "top row " << grid.TopRow() << ", largest " << grid.MaxTopRow();
    }

    // Moved away, the grid no longer follows the bottom.
    grid.Scroll(DrawGrid::ScrollPageUp);
    const int top = grid.TopRow();
    grid.SetRowHeight(last, 22);
    EXPECT_EQ(grid.TopRow(), top);
}

TEST_F(DrawGridTest, ClickRaisesSelectCellBeforeTheSelectionMoves) {
    int rowDuringEvent = -2;
    std::pair<int, int> event{-1, -1};
    QObject::connect(&grid, &DrawGrid::selectCell, [&](int col, int row) {
        event = {col, row};
        rowDuringEvent = grid.Row();
    });
    grid.SetTopRow(30000);
    const QRect cell = grid.CellRect(1, 30002);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(event, std::make_pair(1, 30002));
    EXPECT_EQ(rowDuringEvent, -1);
    EXPECT_EQ(grid.Row(), 30002);
    EXPECT_EQ(grid.Col(), 1);
    paint();
    EXPECT_EQ(selectedPainted, std::make_pair(1, 30002));

    QSignalSpy doubleClicks(&grid, &DrawGrid::cellDoubleClicked);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(3, 30003).center());
    ASSERT_EQ(doubleClicks.count(), 1);
    EXPECT_EQ(doubleClicks.at(0).at(0).toInt(), 3);
    EXPECT_EQ(doubleClicks.at(0).at(1).toInt(), 30003);
}

TEST_F(DrawGridTest, SelectionFromCodeRaisesNothingAndKeysScroll) {
    QSignalSpy selects(&grid, &DrawGrid::selectCell);
    grid.SetSelection(1, 10);
    EXPECT_EQ(grid.Row(), 10);
    EXPECT_EQ(selects.count(), 0);
    grid.ClearSelection();
    EXPECT_EQ(grid.Row(), -1);

    grid.SetSelection(1, grid.VisibleRowCount() - 1);
    grid.setFocus();
    QSignalSpy topLeft(&grid, &DrawGrid::topLeftChanged);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.Row(), grid.VisibleRowCount());
    EXPECT_EQ(selects.count(), 1);
    EXPECT_EQ(grid.TopRow(), 1);  // the new row came into view
    EXPECT_EQ(topLeft.count(), 1);
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(grid.Row(), kRows - 1);
    EXPECT_EQ(grid.TopRow(), grid.MaxTopRow());
}

// Enter acts on the selected cell as a double click on it; without a selected row it does
// nothing and goes on to the window.
TEST_F(DrawGridTest, EnterOnTheSelectedCellIsADoubleClick) {
    // A double click is a press on the cell, then the double click: both signals, in order.
    QStringList raised;
    QObject::connect(&grid, &DrawGrid::selectCell, [&](int col, int row) {
        raised.append(QStringLiteral("select %1,%2").arg(col).arg(row));
    });
    QObject::connect(&grid, &DrawGrid::cellDoubleClicked, [&](int col, int row) {
        raised.append(QStringLiteral("double %1,%2").arg(col).arg(row));
    });
    grid.setFocus();
    const struct {
        int col;
        int row;  // -1: nothing selected
        Qt::Key key;
    } cases[] = {{1, -1, Qt::Key_Return}, {1, 7, Qt::Key_Return}, {2, 8, Qt::Key_Enter}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        raised.clear();
        grid.SetSelection(c.col, c.row);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QCoreApplication::sendEvent(&grid, &press);
        EXPECT_EQ(press.isAccepted(), c.row >= 0);
        const QStringList expected =
            c.row < 0 ? QStringList()
                      : QStringList{QStringLiteral("select %1,%2").arg(c.col).arg(c.row),
                                    QStringLiteral("double %1,%2").arg(c.col).arg(c.row)};
        EXPECT_EQ(raised, expected);
    }
}

TEST_F(DrawGridTest, FewerRowsClampTopRowAndSelection) {
    grid.SetTopRow(40000);
    grid.SetSelection(1, 45000);
    QSignalSpy topLeft(&grid, &DrawGrid::topLeftChanged);
    grid.SetRowCount(100);
    EXPECT_EQ(grid.TopRow(), grid.MaxTopRow());
    EXPECT_EQ(grid.Row(), 99);
    EXPECT_EQ(topLeft.count(), 1);
    grid.SetRowHeight(0, -1);
    grid.SetRowHeight(50, 40);
    grid.SetRowCount(0);
    EXPECT_EQ(grid.TopRow(), 0);
    EXPECT_EQ(grid.Row(), -1);
    // Row 0 keeps its height without rows (the list grid's hidden first row); others go.
    EXPECT_EQ(grid.RowHeight(0), -1);
    grid.SetRowCount(100);
    EXPECT_EQ(grid.RowHeight(50), 22);
    EXPECT_EQ(grid.RowHeight(0), -1);
    grid.SetRowCount(0);
    paint();
    EXPECT_TRUE(painted.empty());
}

TEST_F(DrawGridTest, ColumnOneTakesTheRemainingWidth) {
    const int client = grid.viewport()->width();
    grid.FillWidthWithColumn(1);
    EXPECT_EQ(grid.ColWidth(1), client - 3 * 25 - 4 * 1);
    grid.FillWidthWithColumn(1, 16);  // the search grid's width
    EXPECT_EQ(grid.ColWidth(1), client - 3 * 25 - 4 * 1 - 16);
    grid.resize(900, 400);
    grid.FillWidthWithColumn(1);
    EXPECT_EQ(grid.ColWidth(1), grid.viewport()->width() - 79);
    EXPECT_EQ(grid.CellRect(3, 0).right(), grid.viewport()->width() - 2);
}

TEST_F(DrawGridTest, WheelScrollsThreeRowsANotch) {
    grid.SetTopRow(100);
    QWheelEvent down(QPointF(50, 50), grid.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &down);
    EXPECT_EQ(grid.TopRow(), 103);
}

// A screenful painted and a jump to row 30,000 stay far below a frame's time.
TEST_F(DrawGridTest, PaintingAScreenfulAndJumpingAreInstant) {
    grid.FillWidthWithColumn(1);
    QElapsedTimer timer;
    timer.start();
    constexpr int kRounds = 50;
    for (int i = 0; i < kRounds; ++i) {
        grid.SetTopRow(i % 2 ? 30000 : 100);
        paint();
    }
    const double perRound = double(timer.nsecsElapsed()) / kRounds / 1e6;
    RecordProperty("jump_and_paint_ms", QString::number(perRound, 'f', 3).toStdString());
    std::printf("jump and paint a screenful: %.3f ms\n", perRound);
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
    // Unoptimised or instrumented builds only prove the jump works; the time is not theirs.
    EXPECT_LT(perRound, 500.0);
#else
    EXPECT_LT(perRound, 16.0);
#endif
}

}  // namespace
