#pragma once

#include "webapi/BufQueue.h"

#include <QList>

#include <mutex>

// The pool of reply buffers the feed's requests borrow: all made at construction, numbered from
// 1, and lent out and given back for the rest of the run.
class BufQueueManager {
public:
    BufQueueManager(qint32 bufCount, qint32 rowCount);
    ~BufQueueManager();
    BufQueueManager(const BufQueueManager&) = delete;
    BufQueueManager& operator=(const BufQueueManager&) = delete;

    // Lends the idle buffer returned longest ago, emptied (realCount 0; TopRow and lastRow keep
    // their old values until it is filled). Null, with an ERROR line, when none is idle.
    BufQueue* GetBuf();
    // Gives a lent buffer back (it becomes the newest idle one). A buffer that is not lent out
    // (given back twice, or not of this pool) is refused with an ERROR line, so no buffer can be
    // lent to two requests at once.
    void ReleaseBuf(BufQueue* buf);

    qint32 IdleCount() const;
    qint32 BusyCount() const;
    qint32 BufCount() const { return mBufCount; }
    qint32 RowCount() const { return mRowCount; }

private:
    QList<BufQueue*> mBufList;      // every buffer, in creation order; owned
    QList<BufQueue*> mIdleBufList;  // free buffers, oldest-returned first
    QList<BufQueue*> mBusyBufList;  // lent buffers
    mutable std::mutex mLock;       // guards the idle and busy lists
    qint32 mBufCount = 0;
    qint32 mRowCount = 0;
};
