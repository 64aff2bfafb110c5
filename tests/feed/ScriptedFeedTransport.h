#pragma once

#include "feed/FeedTransport.h"
#include "webapi/postinfo2_tag.h"

#include <QList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// A transport for feed tests that answers from a script instead of the service: it records
// every request, fills the lent buffers with the scripted rows and returns the result record
// the real request would. A test can act in the middle of a request (as the member would while
// it is under way), hold requests until released, or make one throw.
class ScriptedFeedTransport : public FeedTransport {
public:
    struct Reply {
        qint32 code = 0;
        qint32 count = 0;  // list and search pages: the total; new messages: the new rows
        // Default: the first row's id for new messages and pages at offset 0, otherwise 0.
        std::optional<qint32> maxId;
        QList<postinfo2_tag> rows;
        QList<postinfo2_tag> matches;  // new messages: the rows matching the active search
        bool raise = false;            // throw instead of answering
    };

    struct Call {
        qint32 apiType = 0;
        QString body;
        qint32 offset = 0;
        qint32 msgType = 0;
    };

    // A row whose fields follow from its id.
    static postinfo2_tag row(qint32 id, qint32 type = 1, qint32 userid = 500);
    // Rows firstId, firstId - 1, ... (newest first).
    static QList<postinfo2_tag> rows(qint32 firstId, qint32 count, qint32 type = 1);

    // Replies queued are used in order; with none queued the responder answers, and without
    // one a request gets status 0 and no rows.
    void queue(Reply reply);
    void setResponder(std::function<Reply(const FeedRequestPara&)> responder);
    // Runs on the requesting thread while a request is under way, before it is answered.
    void setDuringRequest(std::function<void(const FeedRequestPara&)> hook);

    // While held, requests wait (counted as running) until release() or Abort().
    void hold();
    void release();
    // Waits until `n` requests have started; false after the time-out.
    bool waitForCalls(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    QList<Call> calls() const;
    QList<Call> callsOf(qint32 apiType) const;
    void clearCalls();

    TDataCallback_tag Run(const FeedRequestPara& para) override;
    void Abort() override;
    bool aborted() const;

private:
    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    QList<Reply> mQueued;
    std::function<Reply(const FeedRequestPara&)> mResponder;
    std::function<void(const FeedRequestPara&)> mDuringRequest;
    QList<Call> mCalls;
    bool mHeld = false;
    bool mAborted = false;
};
