/*
 * Implements a grid whose scroll bar counts rows rather than pixels. Every layout question (the
 * largest top row, the rows on screen, a cell's rectangle, the cell under a point) is answered by
 * walking rows outward from the top row or up from the last row with rowPixels. That walk means
 * only rows near the screen are ever measured. Setters that change heights or the viewport size
 * share one sequence: updateScrollBar, then followBottom while mAtBottom is set, then a repaint.
 * Each cell is drawn by the cell painter. Heights it changes during a paint are held in
 * mHeightsChanged and laid out once the painter is gone. Clicks and keys go through
 * moveSelectionTo, which raises selectCell, moves the selection and scrolls the row into view.
 */
#include "gui/widgets/DrawGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {
// The starting number of columns, each kDefaultColWidth wide; SetColCount changes it.
constexpr int kColumns = 4;
constexpr int kWheelRows = 3;  // rows moved per wheel notch
}  // namespace

DrawGrid::DrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    mColWidths = QList<int>(kColumns, kDefaultColWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always on, so the viewport width that FillWidthWithColumn reads does not change as rows come
    // and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    // paintRows fills the whole viewport with mColor first, so Qt need not erase it beforehand.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The bar's value is the top row, so one arrow step moves one row.
    verticalScrollBar()->setSingleStep(1);
    updateScrollBar();
}

void DrawGrid::setCellPainter(CellPainter painter) {
    mCellPainter = std::move(painter);
    viewport()->update();
}

void DrawGrid::SetRowCount(int count) {
    count = std::max(0, count);
    if (count == mRowCount)
        return;
    const int old = mRowCount;
    mRowCount = count;
    // Row 0 keeps its height with no rows at all, so the list grid's first row can be hidden
    // before any row arrives.
    if (count < old && !mRowHeights.isEmpty()) {
        for (auto it = mRowHeights.begin(); it != mRowHeights.end();) {
            if (it.key() >= std::max(count, 1))
                it = mRowHeights.erase(it);
            else
                ++it;
        }
    }
    // A selection past the end moves to the new last row, or to -1 when no rows are left.
    if (mSelRow >= count)
        mSelRow = count - 1;
    const int top = mAtBottom ? MaxTopRow() : std::clamp(mTopRow, 0, MaxTopRow());
    // The bar's range takes the larger of MaxTopRow and the old top row, so the old value stays
    // valid until moveTopRow moves it.
    updateScrollBar();
    if (top != mTopRow)
        moveTopRow(top);
    viewport()->update();
}

void DrawGrid::SetColCount(int count) {
    // There is always at least one column. Added columns get the default width, and resizing down
    // drops the widths past the end.
    count = std::max(1, count);
    mColWidths.resize(count, kDefaultColWidth);
    mSelCol = std::min(mSelCol, count - 1);
    viewport()->update();
}

// An out-of-range column reads as 0 wide.
int DrawGrid::ColWidth(int col) const {
    return col >= 0 && col < mColWidths.size() ? mColWidths.at(col) : 0;
}

void DrawGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= mColWidths.size())
        return;
    // Column widths do not touch the vertical layout, so only a repaint is needed.
    width = std::max(0, width);
    if (mColWidths.at(col) == width)
        return;
    mColWidths[col] = width;
    viewport()->update();
}

void DrawGrid::SetDefaultRowHeight(int height) {
    // Clearing the hash also drops hidden rows, so every row is shown again at the new default.
    height = std::max(1, height);
    if (height == mDefaultRowHeight)
        return;
    mDefaultRowHeight = height;
    // Like the rows that never had their own height, the ones given one go back to the default.
    mRowHeights.clear();
    updateScrollBar();
    // At the bottom, new heights change which top row shows the last row.
    followBottom();
    viewport()->update();
}

void DrawGrid::SetGridLineWidth(int width) {
    // The line width is added to each shown row's pixels, so MaxTopRow and the page step move with
    // it.
    mGridLineWidth = std::max(0, width);
    updateScrollBar();
    followBottom();
    viewport()->update();
}

int DrawGrid::RowHeight(int row) const {
    // A row with no entry in the hash has the default height; a stored 0 or less hides it.
    return mRowHeights.value(row, mDefaultRowHeight);
}

void DrawGrid::SetRowHeight(int row, int height) {
    // Row 0 is accepted even with no rows. An unchanged height returns before any relayout.
    if (row < 0 || row >= std::max(mRowCount, 1) || RowHeight(row) == height)
        return;
    // Storing the default removes the entry, so the hash holds only exceptions.
    if (height == mDefaultRowHeight)
        mRowHeights.remove(row);
    else
        mRowHeights.insert(row, height);
    // Inside a paint the grid lays out again once the paint is over.
    if (viewport()->paintingActive()) {
        mHeightsChanged = true;
        return;
    }
    updateScrollBar();
    followBottom();
    viewport()->update();
}

int DrawGrid::rowPixels(int row) const {
    const int height = RowHeight(row);
    // With height 22 and a 1-pixel line, a row takes 23 pixels. A hidden row takes 0, grid line
    // included.
    return height > 0 ? height + mGridLineWidth : 0;
}

int DrawGrid::colLeft(int col) const {
    int x = 0;
    // For example, with widths 25 and 25 and a 1-pixel line, colLeft(2) is 52.
    for (int c = 0; c < col && c < mColWidths.size(); ++c)
        x += mColWidths.at(c) + mGridLineWidth;
    return x;
}

void DrawGrid::SetTopRow(int row) {
    // An explicit move ends following the bottom. Internal relayouts call moveTopRow directly so
    // that mode survives.
    mAtBottom = false;
    moveTopRow(row);
}

void DrawGrid::moveTopRow(int row) {
    row = std::clamp(row, 0, MaxTopRow());
    if (row == mTopRow)
        return;
    mTopRow = row;
    // The scroll bar range depends on mTopRow, so it is refreshed before topLeftChanged goes out.
    updateScrollBar();
    viewport()->update();
    emit topLeftChanged();
}

int DrawGrid::MaxTopRow() const {
    if (mRowCount <= 0)
        return 0;
    const int height = viewport()->height();
    int used = 0;
    int top = mRowCount - 1;
    // Walks up from the last row while the rows still fit. For example, with a 100-pixel viewport
    // and 10 rows of 23 pixels, rows 9 to 6 use 92 pixels and row 5 would need 115, so the result
    // is 6. A last row taller than the viewport alone gives mRowCount - 1. Hidden rows add nothing
    // and are passed over.
    for (int row = mRowCount - 1; row >= 0; --row) {
        const int pixels = rowPixels(row);
        if (used + pixels > height)
            break;
        used += pixels;
        top = row;
    }
    return top;
}

int DrawGrid::VisibleRowCount() const {
    const int height = viewport()->height();
    int y = 0;
    int count = 0;
    // Counts whole rows only: 23-pixel rows in 100 pixels give 4, because the fifth would end at
    // 115. Hidden rows are counted.
    for (int row = mTopRow; row < mRowCount; ++row) {
        y += rowPixels(row);
        if (y > height)
            break;
        ++count;
    }
    return count;
}

void DrawGrid::SetSelection(int col, int row) {
    // SetColCount keeps at least one column, so the column clamp has a valid range. With no rows
    // the row clamps to -1.
    col = std::clamp(col, 0, int(mColWidths.size()) - 1);
    row = std::clamp(row, -1, mRowCount - 1);
    if (col == mSelCol && row == mSelRow)
        return;
    mSelCol = col;
    mSelRow = row;
    viewport()->update();
}

void DrawGrid::FillWidthWithColumn(int col, int less) {
    if (col < 0 || col >= mColWidths.size())
        return;
    int others = 0;
    for (int c = 0; c < mColWidths.size(); ++c) {
        if (c != col)
            others += mColWidths.at(c);
    }
    // For example, a 300-pixel viewport with three other columns of 25 and a 1-pixel line over 4
    // columns gives 300 - 75 - 4 = 221. A negative result becomes 0 in SetColWidth.
    SetColWidth(col, viewport()->width() - others - int(mColWidths.size()) * mGridLineWidth - less);
}

QRect DrawGrid::CellRect(int col, int row) const {
    // Rows above the top row are not on screen, so they give an empty rectangle.
    if (col < 0 || col >= mColWidths.size() || row < mTopRow || row >= mRowCount)
        return {};
    const int height = viewport()->height();
    int y = 0;
    for (int r = mTopRow; r < row; ++r) {
        y += rowPixels(r);
        // Once the rows above reach the viewport height, this row starts below it. A row only
        // partly on screen still gets its full height.
        if (y >= height)
            return {};
    }
    const int rowHeight = RowHeight(row);
    if (rowHeight <= 0)
        return {};
    return QRect(colLeft(col), y, mColWidths.at(col), rowHeight);
}

bool DrawGrid::MouseToCell(const QPoint& point, int& col, int& row) const {
    if (point.x() < 0 || point.y() < 0)
        return false;
    int y = 0;
    row = -1;
    // Each row owns the grid line below it. Hidden rows span 0 pixels, so a point never lands on
    // them.
    for (int r = mTopRow; r < mRowCount && y <= point.y(); ++r) {
        const int pixels = rowPixels(r);
        if (point.y() < y + pixels) {
            row = r;
            break;
        }
        y += pixels;
    }
    if (row < 0)
        return false;
    int x = 0;
    // Each column owns the grid line to its right. A point past the last column finds no cell and
    // leaves col unchanged.
    for (int c = 0; c < mColWidths.size(); ++c) {
        const int pixels = mColWidths.at(c) + mGridLineWidth;
        if (point.x() < x + pixels) {
            col = c;
            return true;
        }
        x += pixels;
    }
    return false;
}

void DrawGrid::Scroll(ScrollCommand command) {
    switch (command) {
        case ScrollTop:
            SetTopRow(0);
            break;
        case ScrollPageUp:
            // Pages by the rows fully shown, and by at least one, so a row taller than the
            // viewport still moves.
            SetTopRow(mTopRow - std::max(1, VisibleRowCount()));
            break;
        case ScrollPageDown:
            SetTopRow(mTopRow + std::max(1, VisibleRowCount()));
            break;
        case ScrollBottom:
            // The rows down there are usually measured only once they are painted: the grid
            // stays at the last row while their heights become known.
            SetTopRow(MaxTopRow());
            // Set after SetTopRow, because SetTopRow clears it.
            mAtBottom = true;
            break;
    }
}

void DrawGrid::SetColor(const QColor& color) {
    mColor = color;
    viewport()->update();
}

void DrawGrid::SetFontColor(const QColor& color) {
    mFontColor = color;
    viewport()->update();
}

void DrawGrid::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    // setValue can reach scrollContentsBy. The flag keeps that from calling SetTopRow, which would
    // clear mAtBottom.
    mSyncingScrollBar = true;
    bar->setRange(0, std::max(MaxTopRow(), mTopRow));
    bar->setPageStep(std::max(1, VisibleRowCount()));
    bar->setValue(mTopRow);
    mSyncingScrollBar = false;
}

void DrawGrid::scrollContentsBy(int, int) {
    // Only moves of the bar itself get here. They end bottom-following, like any explicit move.
    if (!mSyncingScrollBar)
        SetTopRow(verticalScrollBar()->value());
}

void DrawGrid::followBottom() {
    if (mAtBottom)
        moveTopRow(MaxTopRow());
}

void DrawGrid::paintEvent(QPaintEvent*) {
    {
        // The painter is destroyed at the end of this block, so painting on the viewport is over
        // before any relayout below.
        QPainter painter(viewport());
        paintRows(painter);
    }
    if (mHeightsChanged) {
        // A painter gave a row its height only now: lay out again with it.
        mHeightsChanged = false;
        updateScrollBar();
        followBottom();
        // The repaint is queued, so it is requested after this paint event returns.
        QMetaObject::invokeMethod(viewport(), qOverload<>(&QWidget::update), Qt::QueuedConnection);
    }
}

void DrawGrid::paintRows(QPainter& painter) {
    const QRect area = viewport()->rect();
    painter.fillRect(area, mColor);
    // On a light background the lines are a little darker; on a dark one they are lighter.
    const QColor lineColor = mColor.lightness() > 128 ? mColor.darker(112) : mColor.lighter(160);
    const bool focused = hasFocus();
    int y = 0;
    for (int row = mTopRow; row < mRowCount && y < area.height(); ++row) {
        const int rowHeight = RowHeight(row);
        // A hidden row gets no cells and no grid line.
        if (rowHeight <= 0)
            continue;
        int x = 0;
        // Columns starting past the right edge are not painted.
        for (int col = 0; col < mColWidths.size() && x < area.width(); ++col) {
            const QRect cell(x, y, mColWidths.at(col), rowHeight);
            const DrawState state{row == mSelRow && col == mSelCol, focused};
            // The clip, font and pen are reset around each cell, so a cell painter's changes stay
            // within its own cell.
            painter.save();
            painter.setClipRect(cell);
            // The highlight is filled before the cell painter runs, so the cell's content draws on
            // top of it.
            if (state.selected)
                painter.fillRect(cell, palette().color(QPalette::Highlight));
            painter.setFont(font());
            painter.setPen(mFontColor);
            if (mCellPainter)
                mCellPainter(painter, col, row, cell, state);
            painter.restore();
            // The dotted focus frame is drawn after the cell painter, over its output, and only
            // while the grid has focus.
            if (state.selected && focused) {
                painter.save();
                painter.setPen(QPen(mFontColor, 1, Qt::DotLine));
                painter.drawRect(cell.adjusted(0, 0, -1, -1));
                painter.restore();
            }
            x += cell.width() + mGridLineWidth;
        }
        y += rowHeight + mGridLineWidth;
        // Each row's grid line runs the full width beneath it.
        if (mGridLineWidth > 0)
            painter.fillRect(QRect(0, y - mGridLineWidth, area.width(), mGridLineWidth), lineColor);
    }
    // The vertical lines run down to the bottom of the last painted row, and no further than the
    // viewport.
    if (mGridLineWidth > 0) {
        int x = 0;
        for (int col = 0; col < mColWidths.size(); ++col) {
            x += mColWidths.at(col);
            painter.fillRect(QRect(x, 0, mGridLineWidth, std::min(y, area.height())), lineColor);
            x += mGridLineWidth;
        }
    }
}

void DrawGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // moveTopRow clamps to the new MaxTopRow, so a taller viewport can pull the top row up. At the
    // bottom, the grid follows the last row instead.
    const int top = std::clamp(mTopRow, 0, std::max(mTopRow, MaxTopRow()));
    updateScrollBar();
    moveTopRow(mAtBottom ? MaxTopRow() : top);
}

void DrawGrid::moveSelectionTo(int col, int row) {
    // With no rows there is no cell to select and nothing is raised.
    if (mRowCount <= 0)
        return;
    col = std::clamp(col, 0, int(mColWidths.size()) - 1);
    row = std::clamp(row, 0, mRowCount - 1);
    // selectCell is raised before the selection moves, so a slot still reads the old Row() and
    // Col(). It is raised even when the cell is unchanged.
    emit selectCell(col, row);
    SetSelection(col, row);
    ensureRowVisible(row);
}

void DrawGrid::ensureRowVisible(int row) {
    if (row < mTopRow) {
        SetTopRow(row);
        return;
    }
    const int height = viewport()->height();
    int y = 0;
    // Adds the rows from the top row down to this one. Passing the height means the row is at
    // least partly below the viewport.
    for (int r = mTopRow; r <= row; ++r) {
        y += rowPixels(r);
        if (y > height)
            break;
    }
    if (y <= height)
        return;
    // Put the row at the bottom: walk up from it while the rows still fit.
    int used = 0;
    int top = row;
    // For example, with 100 pixels of 23-pixel rows, row 20 becomes visible with top row 17: rows
    // 17 to 20 use 92 pixels. A row taller than the viewport becomes the top row itself.
    for (int r = row; r >= 0; --r) {
        const int pixels = rowPixels(r);
        if (used + pixels > height)
            break;
        used += pixels;
        top = r;
    }
    SetTopRow(top);
}

void DrawGrid::mousePressEvent(QMouseEvent* event) {
    // The grid takes focus even when the press hits no cell or uses another button.
    setFocus(Qt::MouseFocusReason);
    int col = 0;
    int row = 0;
    if (event->button() == Qt::LeftButton && MouseToCell(event->position().toPoint(), col, row))
        moveSelectionTo(col, row);
    event->accept();
}

void DrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    int col = 0;
    int row = 0;
    if (event->button() == Qt::LeftButton && MouseToCell(event->position().toPoint(), col, row))
        emit cellDoubleClicked(col, row);
    event->accept();
}

void DrawGrid::keyPressEvent(QKeyEvent* event) {
    // With no selection (-1), relative moves count from row 0. Every target is clamped in
    // moveSelectionTo, so Up from row 0 stays there.
    const int row = std::max(mSelRow, 0);
    switch (event->key()) {
        case Qt::Key_Up:
            moveSelectionTo(mSelCol, row - 1);
            break;
        case Qt::Key_Down:
            // Down with nothing selected selects the top row rather than row 1.
            moveSelectionTo(mSelCol, mSelRow < 0 ? mTopRow : row + 1);
            break;
        case Qt::Key_Left:
            moveSelectionTo(mSelCol - 1, row);
            break;
        case Qt::Key_Right:
            moveSelectionTo(mSelCol + 1, row);
            break;
        case Qt::Key_PageUp:
            moveSelectionTo(mSelCol, row - std::max(1, VisibleRowCount()));
            break;
        case Qt::Key_PageDown:
            moveSelectionTo(mSelCol, row + std::max(1, VisibleRowCount()));
            break;
        case Qt::Key_Home:
            moveSelectionTo(mSelCol, 0);
            break;
        case Qt::Key_End:
            moveSelectionTo(mSelCol, mRowCount - 1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter acts on the selected cell as a double click on it does: the press on the
            // cell first (a selection set from code raised nothing), then the double click.
            if (mSelRow < 0 || mSelRow >= mRowCount) {
                // With no selected row, Enter is left to the base class, unaccepted.
                QAbstractScrollArea::keyPressEvent(event);
                return;
            }
            moveSelectionTo(mSelCol, mSelRow);
            emit cellDoubleClicked(mSelCol, mSelRow);
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
}

void DrawGrid::wheelEvent(QWheelEvent* event) {
    // One wheel notch is 120 in angleDelta units. Smaller deltas round to 0 and are dropped. For
    // example, 240 gives 2 notches, which moves the view up 6 rows.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        SetTopRow(mTopRow - notches * kWheelRows);
    event->accept();
}
