/*
 * Implements the scripted transport. The test thread sets replies, a responder, a hook or the held
 * flag, always under mLock. Run, on the requesting thread, records the call, runs the hook, and
 * waits on mChanged while held. It then takes the first queued reply, else asks the responder,
 * else keeps a default Reply with code 0 and no rows, and fills the lent buffers. mChanged is
 * notified on each recorded call, on release and on Abort, which wakes both waitForCalls and held
 * requests.
 */
#include "tests/feed/ScriptedFeedTransport.h"

#include "core/TextRoutines.h"
#include "webapi/BufQueue.h"
#include "webapi/RequestTypes.h"

#include <stdexcept>

// Every field follows from the id. The content ends in "13800" and the id zero-padded to six
// digits, so id 42 gives "...13800000042". isauth is id % 2, so odd ids are certified with
// authIcon 4 and even ids get 3.
postinfo2_tag ScriptedFeedTransport::row(qint32 id, qint32 type, qint32 userid) {
    postinfo2_tag r;
    r.id = id;
    r.userid = userid;
    r.status = 0;
    r.type = type;
    r.content = QStringLiteral("天津→广州 整车 13800%1").arg(id, 6, 10, QLatin1Char('0'));
    r.showContent = r.content;
    r.showDate = QStringLiteral("09:30");
    r.isauth = id % 2;
    r.typeIcon = TextRoutines::MsgTypeToIndex(type);
    r.sourceIcon = 7;
    r.authIcon = r.isauth == 1 ? 4 : 3;
    return r;
}

// Newest first: rows(9000, 3) gives ids 9000, 8999, 8998; a count of zero or less gives an empty
// list.
QList<postinfo2_tag> ScriptedFeedTransport::rows(qint32 firstId, qint32 count, qint32 type) {
    QList<postinfo2_tag> list;
    for (qint32 i = 0; i < count; ++i)
        list.append(row(firstId - i, type));
    return list;
}

void ScriptedFeedTransport::queue(Reply reply) {
    std::lock_guard guard(mLock);
    mQueued.append(std::move(reply));
}

void ScriptedFeedTransport::setResponder(std::function<Reply(const FeedRequestPara&)> responder) {
    std::lock_guard guard(mLock);
    mResponder = std::move(responder);
}

void ScriptedFeedTransport::setDuringRequest(std::function<void(const FeedRequestPara&)> hook) {
    std::lock_guard guard(mLock);
    mDuringRequest = std::move(hook);
}

void ScriptedFeedTransport::hold() {
    std::lock_guard guard(mLock);
    mHeld = true;
}

// The flag is cleared under the lock, but the notification is sent after it is dropped, so woken
// requests can take the lock at once.
void ScriptedFeedTransport::release() {
    {
        std::lock_guard guard(mLock);
        mHeld = false;
    }
    mChanged.notify_all();
}

bool ScriptedFeedTransport::waitForCalls(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mLock);
    // The predicate is rechecked after every wake-up; the result is false only when fewer than n
    // calls are recorded at the time-out.
    return mChanged.wait_for(lock, timeout, [&] { return mCalls.size() >= n; });
}

QList<ScriptedFeedTransport::Call> ScriptedFeedTransport::calls() const {
    // A copy of the elements, never a share of mCalls's array: a shared array is detached by
    // the reader without the lock while Run() appends, and Qt decides whether the writer may
    // move the elements out by a relaxed look at the share count, which orders nothing.
    std::lock_guard guard(mLock);
    return QList<Call>(mCalls.cbegin(), mCalls.cend());
}

// Filters the copy taken by calls(), so the lock is not held while filtering.
QList<ScriptedFeedTransport::Call> ScriptedFeedTransport::callsOf(qint32 apiType) const {
    QList<Call> of;
    for (const Call& call : calls()) {
        if (call.apiType == apiType)
            of.append(call);
    }
    return of;
}

void ScriptedFeedTransport::clearCalls() {
    std::lock_guard guard(mLock);
    mCalls.clear();
}

// Nothing clears mAborted, so every held request and every later one on this object returns
// ERR_NO_REPLY.
void ScriptedFeedTransport::Abort() {
    {
        std::lock_guard guard(mLock);
        mAborted = true;
    }
    mChanged.notify_all();
}

bool ScriptedFeedTransport::aborted() const {
    std::lock_guard guard(mLock);
    return mAborted;
}

TDataCallback_tag ScriptedFeedTransport::Run(const FeedRequestPara& para) {
    std::function<void(const FeedRequestPara&)> during;
    {
        std::lock_guard guard(mLock);
        // The call is recorded before the hook runs and before any hold, so waitForCalls also
        // counts requests that are still held.
        mCalls.append({para.apiType, para.body, para.offset, para.msgType});
        during = mDuringRequest;
    }
    mChanged.notify_all();
    // The hook runs without the lock, so it may call back into this transport or into the code
    // under test.
    if (during)
        during(para);

    TDataCallback_tag result;
    result.type = para.apiType;
    result.dataBuf = para.dataBuf;
    result.matchBuf = para.matchBuf;

    Reply reply;
    {
        std::unique_lock lock(mLock);
        // Abort wins over release: once aborted, a request returns ERR_NO_REPLY even when it was
        // also released.
        mChanged.wait(lock, [this] { return !mHeld || mAborted; });
        if (mAborted) {
            result.code = ERR_NO_REPLY;
            return result;
        }
        if (!mQueued.isEmpty()) {
            reply = mQueued.takeFirst();
        } else if (mResponder) {
            auto responder = mResponder;
            lock.unlock();
            reply = responder(para);
        }
    }
    // The throw comes after the call was recorded, so the throwing request still counts in
    // calls().
    if (reply.raise)
        throw std::runtime_error("scripted transport failure");

    result.code = reply.code;
    // A nonzero code returns before the buffers are touched; they keep whatever they held before.
    if (reply.code != 0)
        return result;

    const bool newMessages = para.apiType == REQ_GET_NEW_DATA;
    // Scripted rows beyond the lent buffer's capacity are dropped.
    const qint32 n = qint32(qMin<qsizetype>(reply.rows.size(), para.dataBuf->rowCount()));
    for (qint32 i = 0; i < n; ++i)
        *para.dataBuf->rowAt(i) = reply.rows.at(i);
    // The window starts at the request offset. With offset 400 and 200 rows, TopRow is 400,
    // lastRow 599 and realCount 200; with no rows, lastRow equals the offset.
    para.dataBuf->TopRow = para.offset;
    para.dataBuf->lastRow = para.offset + qMax(n - 1, 0);
    para.dataBuf->realCount = n;
    result.count = reply.count;
    // An explicit maxId in the Reply takes precedence. Otherwise the first row's id is used for
    // new messages or a page at offset 0, and every other case gives 0.
    result.maxId = reply.maxId.value_or(
        n > 0 && (newMessages || para.offset == 0) ? reply.rows.first().id : 0);

    // For new-message requests the result echoes msgType in value, and the matches fill matchBuf
    // from row 0. firstMatchId is the first match's id, or 0 with no matches.
    if (newMessages) {
        result.value = para.msgType;
        if (para.matchBuf) {
            const qint32 m = qint32(reply.matches.size());
            for (qint32 i = 0; i < m; ++i)
                *para.matchBuf->rowAt(i) = reply.matches.at(i);
            para.matchBuf->TopRow = 0;
            para.matchBuf->lastRow = qMax(m - 1, 0);
            para.matchBuf->realCount = m;
            result.matchCount = m;
            result.hasMatch = m > 0;
            result.firstMatchId = m > 0 ? reply.matches.first().id : 0;
        }
    }
    return result;
}
