#pragma once

#include "webapi/postinfo2_tag.h"

#include <QList>

#include <mutex>
#include <optional>

// A buffer of message rows: a window of the whole message list whose row 0 is row `TopRow` of
// the list and whose first `realCount` rows are valid. The feed keeps two of them as views (the
// list and the search) and lends others out to running requests (BufQueueManager).
//
// `lock` guards every field and the contents of every row. A view is shared between the feed's
// threads and the UI thread: use the locked operations below (or hold `lock`). A lent reply
// buffer belongs to the request that borrowed it and is filled without the lock.
//
// The row objects are made with the buffer and live as long as it does; the operations reorder
// them but never add or remove one, so no row is allocated while the program runs.
class BufQueue {
public:
    static constexpr qint32 kDefaultRows = 200;

    // Kinds of UpdateRowById (the push types that change a row).
    enum UpdateKind : qint32 { UpdateDeal = 2, UpdateDelete = 3, UpdateType = 4 };

    // `rowCount` fresh rows; `number` is the buffer's 1-based place in its pool (0 for a view).
    explicit BufQueue(qint32 rowCount = kDefaultRows, qint32 number = 0);
    ~BufQueue();
    BufQueue(const BufQueue&) = delete;
    BufQueue& operator=(const BufQueue&) = delete;

    // --- fields (guarded by `lock`) ------------------------------------------------------------
    mutable std::mutex lock;
    QList<postinfo2_tag*> plist;  // exactly rowCount() distinct rows, owned
    qint32 TopRow = 0;            // index in the whole list of plist[0]
    qint32 lastRow = 0;           // index in the whole list of the last row filled
    qint32 number = 0;            // 1-based number in the pool; 0 for a view
    qint32 realCount = 0;         // rows at the front of plist that are valid
    // Rows put on top by PrependFrom that the grid showing the view has not taken in yet. The
    // grid's row r is row r + newOnTop of the list until it takes them (TakeNewOnTop), so no row
    // moves under the member's pointer before the grid is redrawn with them.
    qint32 newOnTop = 0;

    qint32 rowCount() const { return mRowCount; }

    // --- locked operations, for views shared between threads ------------------------------------
    // Snapshot of the window, read under the lock.
    struct Window {
        qint32 topRow = 0;
        qint32 lastRow = 0;
        qint32 realCount = 0;
        qint32 newOnTop = 0;
    };
    Window window() const;

    // Empties the view (realCount 0, no new rows on top), e.g. on a view switch or a new search.
    void Clear();

    // Replaces this view's rows by the first realCount rows of `source` (copied field by field;
    // the view keeps its own row objects) and takes over its TopRow, lastRow and realCount.
    // `source` is a lent buffer that only the calling thread touches.
    void CopyFrom(const BufQueue& source);

    // Puts the valid rows of `source` (newer than every row here, newest first) in front of the
    // view and counts them in newOnTop. At the top of the list (TopRow 0) they are copied in front
    // and the oldest rows fall off the end (at most rowCount() stay valid). A view scrolled away
    // from the top copies nothing: its window only moves down by the number of new rows, and its
    // valid rows stay the ones it holds.
    void PrependFrom(const BufQueue& source);

    // A copy of the row at `listIndex` in the whole list; nothing when that row lies outside the
    // window's valid rows.
    std::optional<postinfo2_tag> GetRow(qint32 listIndex) const;
    // The same for row `shownRow` of the grid showing the view (see newOnTop).
    std::optional<postinfo2_tag> GetShownRow(qint32 shownRow) const;
    // The grid takes in the rows put on top since it last did: returns their number; from now
    // on its rows are the list's rows.
    qint32 TakeNewOnTop();

    // Changes the first valid row with this id: kind 2 marks it deal done (status 1), kind 3
    // deleted (status 2), kind 4 gives it `newType` and that type's icon. False, and nothing
    // changed, when no valid row has the id or the kind is none of these.
    bool UpdateRowById(qint32 kind, qint32 id, qint32 newType);

    // The row at position `position` of plist, or null outside 0 to rowCount()-1; for the thread
    // that holds the lock or owns the lent buffer.
    postinfo2_tag* rowAt(qint32 position) const;

private:
    // A copy of the valid row at `position` of plist, if there is one; the lock is held.
    std::optional<postinfo2_tag> validRow(qint64 position) const;

    qint32 mRowCount = 0;
};
