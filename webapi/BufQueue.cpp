#include "webapi/BufQueue.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/TextRoutines.h"

#include <algorithm>
#include <utility>

BufQueue::BufQueue(qint32 rowCount, qint32 number) : number(number), mRowCount(rowCount) {
    plist.reserve(rowCount);
    for (qint32 i = 0; i < rowCount; ++i)
        plist.append(new postinfo2_tag);
}

BufQueue::~BufQueue() {
    qDeleteAll(plist);
}

BufQueue::Window BufQueue::window() const {
    std::lock_guard guard(lock);
    return Window{TopRow, lastRow, realCount, newOnTop};
}

void BufQueue::Clear() {
    std::lock_guard guard(lock);
    realCount = 0;
    newOnTop = 0;
}

void BufQueue::CopyFrom(const BufQueue& source) {
    std::lock_guard guard(lock);
    const qint32 count = std::min(source.realCount, mRowCount);
    for (qint32 i = 0; i < count; ++i)
        *plist[i] = *source.plist[i];
    TopRow = source.TopRow;
    lastRow = source.lastRow;
    realCount = std::max(count, 0);
}

void BufQueue::PrependFrom(const BufQueue& source) {
    qint32 before = 0;
    qint32 after = 0;
    {
        std::lock_guard guard(lock);
        const qint32 count = std::clamp(source.realCount, 0, mRowCount);
        if (count == 0)
            return;
        newOnTop += count;
        if (TopRow != 0) {
            // The new rows lie above this window: the rows it holds now sit `count` places
            // further down the list. It copies none of the new rows, so it claims no more valid
            // rows than before.
            TopRow += count;
            lastRow += count;
            before = after = realCount;
        } else {
            // Reuse the last `count` row objects for the new rows: move them to the front in one
            // go and overwrite them; the older rows move down behind them, the oldest fall off.
            std::rotate(plist.begin(), plist.end() - count, plist.end());
            for (qint32 i = 0; i < count; ++i)
                *plist[i] = *source.plist[i];
            before = realCount + count;
            realCount = std::min(before, mRowCount);
            lastRow = TopRow + realCount - 1;
            after = realCount;
        }
    }
    writeLog(LogLevel::Debug, Const::kLogAdapter,
             QStringLiteral("before dest->realCount=%1").arg(before));
    writeLog(LogLevel::Debug, Const::kLogAdapter,
             QStringLiteral("after dest->realCount=%1").arg(after));
}

std::optional<postinfo2_tag> BufQueue::GetRow(qint32 listIndex) const {
    std::lock_guard guard(lock);
    return validRow(qint64(listIndex) - TopRow);
}

std::optional<postinfo2_tag> BufQueue::GetShownRow(qint32 shownRow) const {
    std::lock_guard guard(lock);
    return validRow(qint64(shownRow) + newOnTop - TopRow);
}

std::optional<postinfo2_tag> BufQueue::validRow(qint64 position) const {
    // Rows past the valid ones hold whatever an older fill left there: never hand them out.
    if (position < 0 || position >= realCount)
        return std::nullopt;
    return *plist[qsizetype(position)];
}

qint32 BufQueue::TakeNewOnTop() {
    std::lock_guard guard(lock);
    return std::exchange(newOnTop, 0);
}

bool BufQueue::UpdateRowById(qint32 kind, qint32 id, qint32 newType) {
    if (kind != UpdateDeal && kind != UpdateDelete && kind != UpdateType)
        return false;
    std::lock_guard guard(lock);
    for (qint32 i = 0; i < realCount; ++i) {
        postinfo2_tag* row = plist[i];
        if (row->id != id)
            continue;
        switch (kind) {
            case UpdateDeal:
                row->status = 1;
                break;
            case UpdateDelete:
                row->status = 2;
                break;
            default:
                row->type = newType;
                row->typeIcon = TextRoutines::MsgTypeToIndex(newType);
                break;
        }
        return true;
    }
    return false;
}

postinfo2_tag* BufQueue::rowAt(qint32 position) const {
    if (position < 0 || position >= plist.size())
        return nullptr;
    return plist[position];
}
