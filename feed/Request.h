#pragma once

#include "webapi/AbstractRequest.h"

#include <QString>
#include <QtGlobal>

class BufQueueManager;
class FeedTransport;
class WebAPI_Callback;

// One message-list request of the feed, run synchronously on the feed's timer thread: it borrows
// reply buffers from the pool, runs the request through the transport, hands the result to the
// callback and gives the buffers back, whatever happened.
class Request : public TP::AbstractRequest {
public:
    Request(qint32 apiType, const QString& body, qint32 offset, qint32 msgType,
            WebAPI_Callback* callback, BufQueueManager* bufManager, FeedTransport* transport);
    ~Request() override;

    // 0 when the request ran (whatever its status); -1 when it could not run or failed with an
    // exception. The callback receives exactly one result in every case: a request that could
    // not run reports ERR_REQUEST_FAILED, so the feed never waits for an answer that won't come.
    qint32 Execute() override;

    qint32 mApiType;
    QString mBody;
    qint32 mOffset;
    qint32 mMsgType;
    WebAPI_Callback* mCallback;
    BufQueueManager* mBufManager;
    FeedTransport* mTransport;
};
