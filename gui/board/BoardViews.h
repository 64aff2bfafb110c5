#pragma once

#include "webapi/postinfo2_tag.h"

#include <QDateTime>
#include <QString>

#include <optional>

class BufQueue;

// The rules of the main window's message views and grids that need no widget: the views and
// their texts, the count labels, what a double click on a column does, the selection's row copy,
// and the live-scroll timings.
class BoardViews {
public:
    // View codes (GlobalValUtil mCurType); requests carry the code minus 1.
    enum ViewCode : qint32 {
        ViewAll = 1,
        ViewBox = 2,
        ViewGoods = 3,
        ViewRailway = 4,
        ViewRecruit = 5,
        ViewBlankBox = 11,
        ViewSelf = 21,
        ViewBlankSelf = 22,
    };

    // What a double click on a grid column does.
    enum class CellAction { None, ShowDetail, Deal, Delete, ChatWithPoster, VerifiedNotice };

    static constexpr int kSelectionReach = 30;       // rows the selection may lie below the top
    static constexpr int kDefaultScrollMs = 300000;  // return-to-top delay without a setting

    // The view's name ("全部信息" ...), the caption of its toolbar button and menu entry; empty
    // for an unknown code.
    static QString ViewName(qint32 viewCode);
    // The list bar's centre text for the view.
    static QString DblClickText(qint32 viewCode);
    // The member's own messages (21, 22): the double click changes the message.
    static bool IsOwnView(qint32 viewCode);
    // "共 N 条信息", with the rows above the top row when the grid is scrolled.
    static QString CountLabel(qint32 total, qint32 topRow);
    static CellAction ActionFor(int col, qint32 viewCode);
    // The type and new type sent with a status change: 10 in the "飞箱" views, else 0 (none).
    static qint32 UpdateTypeFor(qint32 viewCode);
    // The question before a status change (1 deal, 2 delete).
    static QString ConfirmStatusText(int action);
    static QString StatusLockedText();
    static QString VerifiedNoticeText(qint32 isauth);
    // The copy the window keeps of the message under a grid row, taken under the view's lock;
    // nothing when the row lies outside the view's window. Grid rows are the rows the grid
    // shows: new rows on top that it has not taken in yet do not count (BufQueue::newOnTop).
    static std::optional<postinfo2_tag> RowForSelection(int row, const BufQueue& view);
    // The grid row of the message `id` in the view's valid rows; `fallback` when the view does
    // not hold it (new rows on top push a selected message down by their number).
    static int RowOfId(qint32 id, const BufQueue& view, int fallback);
    // A page arrived: the selection moves to the top row when it lies too far from it.
    static bool SelectionNeedsTopRow(int selectedRow, int topRow);
    // The return-to-top delay for the member's scrollTimeout in seconds.
    static int ScrollIntervalMs(qint32 scrollTimeout);
    // The status bar's note while the service does not answer, with the time of day since when.
    static QString ServiceSilentText(const QDateTime& since);
};
