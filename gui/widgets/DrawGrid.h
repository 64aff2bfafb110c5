#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QRect>

#include <functional>

class QPainter;

// The owner-drawn grid behind the message lists: a fixed set of columns, any number of rows of
// their own height, no fixed rows or columns, a vertical scroll bar only. The grid paints
// nothing but its background and grid lines; every cell is drawn by the cell painter it is given.
//
// The scroll bar counts rows, not pixels: its value is the top row. Jumping to any row lays out
// only the rows that are seen from there, so the row count may be the whole list of a view (tens
// of thousands of rows) while the rows above the top are never measured.
//
// Row heights: every row has the default height unless it was given its own; a height of 0 or
// less hides the row. Heights are held sparsely, so a large row count costs nothing. A cell
// painter may change its row's height while it paints; the grid then lays out again.
//
// Selection: one cell or none (row -1). Set from code it raises nothing; a click or a key raises
// selectCell first (the slot records what it needs) and then moves the selection. Enter on the
// selected cell raises selectCell and cellDoubleClicked, as a double click on it does. Any change of
// the top row, from the scroll bar, a key, a paging command or code, raises topLeftChanged.
//
// The paging command to the bottom keeps the last row in view until the top row is moved
// otherwise: rows down there are measured as they are painted, so the grid follows as their
// heights, the row count or its own size change.
class DrawGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct DrawState {
        bool selected = false;  // the cell is the selected cell
        bool focused = false;   // the grid has the keyboard focus
    };
    using CellPainter =
        std::function<void(QPainter& painter, int col, int row, const QRect& rect, DrawState)>;

    // The vertical-scroll commands of the paging buttons.
    enum ScrollCommand { ScrollTop, ScrollPageUp, ScrollPageDown, ScrollBottom };

    static constexpr int kDefaultRowHeight = 22;
    static constexpr int kDefaultColWidth = 25;

    explicit DrawGrid(QWidget* parent = nullptr);

    void setCellPainter(CellPainter painter);

    int RowCount() const { return mRowCount; }
    void SetRowCount(int count);
    int ColCount() const { return mColWidths.size(); }
    void SetColCount(int count);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    int DefaultRowHeight() const { return mDefaultRowHeight; }
    void SetDefaultRowHeight(int height);
    int GridLineWidth() const { return mGridLineWidth; }
    void SetGridLineWidth(int width);

    // The height of a row as set (may be -1: hidden), and the pixels it takes on screen.
    int RowHeight(int row) const;
    void SetRowHeight(int row, int height);

    int TopRow() const { return mTopRow; }
    // Moves the top row (clamped to the rows that exist and to the last full page).
    void SetTopRow(int row);
    // The largest top row: the one that shows the last row at the bottom of the grid.
    int MaxTopRow() const;
    // Rows shown whole from the top row down.
    int VisibleRowCount() const;

    int Row() const { return mSelRow; }
    int Col() const { return mSelCol; }
    void SetSelection(int col, int row);
    void ClearSelection() { SetSelection(0, -1); }

    // Widens `col` to what the other columns and the grid lines leave of the client width, less
    // `less` pixels.
    void FillWidthWithColumn(int col, int less = 0);

    // The rectangle of a cell in viewport coordinates; empty when it is not on screen.
    QRect CellRect(int col, int row) const;
    // The cell under a viewport point; false when there is none.
    bool MouseToCell(const QPoint& point, int& col, int& row) const;

    void Scroll(ScrollCommand command);

    // The grid's background ("Color") and text colour; the font is the widget's font.
    QColor Color() const { return mColor; }
    void SetColor(const QColor& color);
    QColor FontColor() const { return mFontColor; }
    void SetFontColor(const QColor& color);

    // Paints the visible rows into `painter` as the grid does on screen (benchmarks, tests).
    void paintRows(QPainter& painter);

signals:
    void topLeftChanged();
    void selectCell(int col, int row);
    void cellDoubleClicked(int col, int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int rowPixels(int row) const;
    int colLeft(int col) const;
    void updateScrollBar();
    void moveSelectionTo(int col, int row);
    void ensureRowVisible(int row);
    // Moves the top row (clamped) without leaving the bottom.
    void moveTopRow(int row);
    // At the bottom: the top row that shows the last row with the heights known now.
    void followBottom();

    int mRowCount = 0;
    QList<int> mColWidths;
    int mDefaultRowHeight = kDefaultRowHeight;
    int mGridLineWidth = 1;
    QHash<int, int> mRowHeights;  // rows with their own height
    int mTopRow = 0;
    int mSelCol = 0;
    int mSelRow = -1;
    QColor mColor = Qt::white;
    QColor mFontColor = Qt::black;
    CellPainter mCellPainter;
    bool mHeightsChanged = false;  // a cell painter changed a row height during the last paint
    bool mSyncingScrollBar = false;
    bool mAtBottom = false;  // sent to the last row and not moved since
};
