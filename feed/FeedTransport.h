#pragma once

#include "webapi/TDataCallback_tag.h"

#include <QString>
#include <QtGlobal>

class BufQueue;

// One message-list request as the feed hands it to its transport.
struct FeedRequestPara {
    qint32 apiType = 0;            // REQ_GET_DATA, REQ_GET_NEW_DATA or REQ_SEARCH_DATA
    QString body;                  // the whole form body
    qint32 offset = 0;             // list index of the first row asked for
    qint32 msgType = 0;            // the view: view code - 1
    BufQueue* dataBuf = nullptr;   // receives the reply's rows; lent to the request
    BufQueue* matchBuf = nullptr;  // new messages: receives the rows matching the active search
};

// Carries the feed's requests out. The running program sends them to the service
// (WebFeedTransport); tests hand the feed a transport that answers from a script.
class FeedTransport {
public:
    virtual ~FeedTransport() = default;

    // Runs one request on the calling thread and returns its result record, whose dataBuf and
    // matchBuf are the ones given. A failed exchange is a result with a non-zero code; an exception
    // is left for unexpected failures only.
    virtual TDataCallback_tag Run(const FeedRequestPara& para) = 0;

    // Stops a request under way on another thread and fails every later one at once; for the
    // end of the feed, so its thread need not wait out a slow reply.
    virtual void Abort() {}
};
