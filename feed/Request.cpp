/*
 * Runs one feed request synchronously. It borrows a reply buffer from the pool, plus a second one
 * for matches on new-message requests, runs the transport and delivers exactly one result to the
 * callback. Every early exit reports a record with ERR_REQUEST_FAILED instead.
 */
#include "feed/Request.h"

#include "core/Constants.h"
#include "core/GuardedCall.h"
#include "core/Log.h"
#include "feed/FeedTransport.h"
#include "webapi/BufQueueManager.h"
#include "webapi/RequestTypes.h"
#include "webapi/WebAPI_Callback.h"

#include <exception>

namespace {

void logFailure(const QString& what) {
    writeLog(LogLevel::Error, Const::kLogAdapter,
             QStringLiteral("!!! Request::Execute fail:") + what);
}

// Gives the borrowed buffers back when the request ends, however it ends.
class BorrowedBuffers {
public:
    // A null pool makes the destructor a no-op; otherwise each buffer that was obtained goes back
    // to it.
    explicit BorrowedBuffers(BufQueueManager* pool) : mPool(pool) {}
    ~BorrowedBuffers() {
        if (!mPool)
            return;
        if (data)
            mPool->ReleaseBuf(data);
        if (match)
            mPool->ReleaseBuf(match);
    }
    BorrowedBuffers(const BorrowedBuffers&) = delete;
    BorrowedBuffers& operator=(const BorrowedBuffers&) = delete;

    BufQueue* data = nullptr;
    BufQueue* match = nullptr;

private:
    BufQueueManager* mPool;
};

}  // namespace

Request::Request(qint32 apiType, const QString& body, qint32 offset, qint32 msgType,
                 WebAPI_Callback* callback, BufQueueManager* bufManager, FeedTransport* transport)
    : mApiType(apiType),
      mBody(body),
      mOffset(offset),
      mMsgType(msgType),
      mCallback(callback),
      mBufManager(bufManager),
      mTransport(transport) {}

Request::~Request() = default;

qint32 Request::Execute() {
    // Declared first so it is destroyed last: the buffers return only after the callback has
    // consumed a result that points into them, on every return path.
    BorrowedBuffers buffers(mBufManager);
    TDataCallback_tag failed;
    failed.type = mApiType;
    failed.code = ERR_REQUEST_FAILED;

    auto deliverFailure = [&] {
        if (mCallback)
            mCallback->OnCallback(failed);
    };

    if (!mBufManager || !mTransport) {
        logFailure(QStringLiteral("no transport"));
        deliverFailure();
        return -1;
    }
    buffers.data = mBufManager->GetBuf();
    // Only new-message requests need the match buffer.
    if (mApiType == REQ_GET_NEW_DATA)
        buffers.match = mBufManager->GetBuf();
    // If the data buffer was obtained but the match buffer was not, the destructor still returns
    // the data buffer.
    if (!buffers.data || (mApiType == REQ_GET_NEW_DATA && !buffers.match)) {
        logFailure(QStringLiteral("no idle reply buffer"));
        deliverFailure();
        return -1;
    }

    FeedRequestPara para;
    para.apiType = mApiType;
    para.body = mBody;
    para.offset = mOffset;
    para.msgType = mMsgType;
    para.dataBuf = buffers.data;
    para.matchBuf = buffers.match;

    TDataCallback_tag result;
    const auto fail = [](const QString& what) { logFailure(what); };
    // guardedCall returns false when the transport throws; the exception is logged and the
    // prepared failure record is delivered in place of any result.
    if (!guardedCall([&] { result = mTransport->Run(para); }, fail)) {
        deliverFailure();
        return -1;
    }

    // The result still points into the borrowed buffers: hand it over before they go back.
    const bool delivered = guardedCall(
        [&] {
            if (mCallback)
                mCallback->OnCallback(result);
        },
        fail);
    // A result with a non-zero code still returns 0 here; -1 means the callback itself threw, and
    // no second result is delivered then.
    return delivered ? 0 : -1;
}
