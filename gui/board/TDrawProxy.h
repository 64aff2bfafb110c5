#pragma once

#include "gui/board/CustomText.h"
#include "gui/board/FontTextMeasure.h"
#include "gui/widgets/DrawGrid.h"
#include "webapi/BufQueue.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <optional>

class GlobalValUtil;
class LocalDataStore;
class WebdataAdapter;

// Paints every cell of the two message grids: the list grid shows the list view of the feed
// engine, the search grid its search view. Column 0 is the type icon, 1 the text (CustomText),
// 2 the source icon, 3 the certification icon. A row is read as a copy taken under its view's
// lock, once per cell, and painting sets the row's height from its text.
//
// A row's layout is kept by everything it depends on (the row's id, status and texts, the grid,
// the column width, font, colours, padding, letter spacing, the member and the keywords), so a
// repaint or a scroll back draws the kept runs without measuring again. Each grid keeps only the
// layouts of its present settings: a change of width, font, spacing, colours, member or keywords
// empties its store, as the old layouts are never drawn again. A grid's store is also emptied
// when it reaches half of kMaxLayouts, so its memory stays flat however far the member scrolls.
//
// UI thread only. The process-wide instance lives until the end; tests make their own.
class TDrawProxy {
public:
    // `globals` gives the keywords and the member, `settings` the display settings; null: the
    // process-wide GlobalValUtil and MiscUtil.
    explicit TDrawProxy(GlobalValUtil* globals = nullptr, LocalDataStore* settings = nullptr);

    static TDrawProxy* instance();

    // Takes the two grids, the feed engine and the row icons (RowIcons::make) and becomes the
    // cell painter of both grids. Nothing is painted before.
    void Init(DrawGrid* listGrid, DrawGrid* searchGrid, WebdataAdapter* adapter,
              const QList<QPixmap>& imageList);

    // Paints one cell of the list grid (isSearch false) or the search grid (true).
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, DrawGrid::DrawState state,
                  bool isSearch);

    // Whether the grid row can be painted from the view: the view holds rows, the grid's total
    // covers the row and the row lies in the view's window. A refusal writes one log line.
    static bool CheckRow(int row, const BufQueue& view, qint32 total);

    // Twice the rows a view holds for each grid: a live board brings a new layout with every
    // message, and only the rows around the shown ones are ever drawn again.
    static constexpr int kMaxLayouts = 4 * BufQueue::kDefaultRows;
    // Layouts kept now, and layouts made since the start (tests, benchmarks).
    int keptLayouts() const { return int(mStores[0].layouts.size() + mStores[1].layouts.size()); }
    int layoutsMade() const { return mLayoutsMade; }

private:
    void DrawIcon(QPainter& painter, const QRect& rect, int index, const QColor& brush) const;
    void DrawText(QPainter& painter, DrawGrid& grid, int row, const QRect& rect,
                  const postinfo2_tag& post, bool isSearch);

    struct RowLayout {
        QList<DrawItem> items;
        int rowHeight = 0;
        int wordSpace = 0;
    };

    GlobalValUtil* mGlobals;
    LocalDataStore* mSettings;
    QPointer<DrawGrid> mListGrid;
    QPointer<DrawGrid> mSearchGrid;
    WebdataAdapter* mAdapt = nullptr;
    QList<QPixmap> mImageList;
    CustomText mText;
    // The measure of the font last painted with; made again when a grid's font changes.
    std::optional<FontTextMeasure> mMeasure;
    QFont mMeasureFont;
    QString mMeasureFontKey;
    // The layouts of one grid under its settings (`context`): list grid 0, search grid 1.
    struct LayoutStore {
        QString context;
        QHash<QString, RowLayout> layouts;
    };
    LayoutStore mStores[2];
    int mLayoutsMade = 0;
};
