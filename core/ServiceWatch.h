#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <mutex>

// Whether the service answers the client's requests, and since when it has not. The feed polls
// every few seconds, so its results say at once when the service has gone quiet; any request the
// service answers (a search, a message's details, a publish) says that it is back, also while the
// feed asks for nothing. A request that got no answer at all (no connection, a time-out, a
// dropped connection) makes it silent; any answer, a refusal or an error status included, makes
// it answering again. A slow reply that does arrive is an answer.
//
// Threads: the feed's timer thread and the dispatcher's workers report results; any thread reads
// the state (own lock).
class ServiceWatch {
public:
    struct State {
        bool answering = true;
        QDateTime silentSince;  // the first unanswered request of the silence; null while answering
    };

    // Notes the status of one request (0, the service's 101-999 or the client's 8001-8006) at
    // `at`; true when the state changed.
    bool noteResult(qint32 code, const QDateTime& at);
    State state() const;

private:
    mutable std::mutex mLock;
    State mState;
};
