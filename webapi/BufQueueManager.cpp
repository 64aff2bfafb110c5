/*
 * Keeps a fixed pool of reply buffers on three lists under one mutex. Every buffer stays on
 * mBufList, which owns it, and moves between the idle and busy lists as GetBuf lends it and
 * ReleaseBuf takes it back. The list sizes for the log line are read under the pool lock, but the
 * logging itself runs after the lock is released.
 */
#include "webapi/BufQueueManager.h"

#include "core/Constants.h"
#include "core/Log.h"

BufQueueManager::BufQueueManager(qint32 bufCount, qint32 rowCount)
    : mBufCount(bufCount), mRowCount(rowCount) {
    for (qint32 i = 0; i < bufCount; ++i) {
        // Numbers run from 1 to bufCount, which leaves 0 for the views.
        auto* buf = new BufQueue(rowCount, i + 1);
        mBufList.append(buf);
        mIdleBufList.append(buf);
    }
}

BufQueueManager::~BufQueueManager() {
    qDeleteAll(mBufList);
}

BufQueue* BufQueueManager::GetBuf() {
    BufQueue* buf = nullptr;
    qsizetype idle = 0;
    qsizetype busy = 0;
    {
        // The pool lock is dropped before the buffer's own lock is taken, so the two are never
        // held together.
        std::lock_guard guard(mLock);
        if (!mIdleBufList.isEmpty()) {
            buf = mIdleBufList.takeFirst();
            mBusyBufList.append(buf);
        }
        idle = mIdleBufList.size();
        busy = mBusyBufList.size();
    }
    if (!buf) {
        writeLog(LogLevel::Error, Const::kLogAdapter, QStringLiteral("!!! get buf null"));
        return nullptr;
    }
    writeLog(LogLevel::Trace, Const::kLogAdapter,
             QStringLiteral("mIdleBufList->Count=%1,mBusyBufList->Count=%2").arg(idle).arg(busy));
    std::lock_guard guard(buf->lock);
    buf->realCount = 0;
    return buf;
}

void BufQueueManager::ReleaseBuf(BufQueue* buf) {
    if (!buf)
        return;
    bool lent = false;
    {
        std::lock_guard guard(mLock);
        // Being on the busy list is the only test, so the idle list can never hold the same buffer
        // twice.
        lent = mBusyBufList.removeOne(buf);
        if (lent)
            mIdleBufList.append(buf);
    }
    if (!lent)
        writeLog(LogLevel::Error, Const::kLogAdapter,
                 QStringLiteral("release of a buffer that is not lent out"));
}

qint32 BufQueueManager::IdleCount() const {
    std::lock_guard guard(mLock);
    return qint32(mIdleBufList.size());
}

qint32 BufQueueManager::BusyCount() const {
    std::lock_guard guard(mLock);
    return qint32(mBusyBufList.size());
}
