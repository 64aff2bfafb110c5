#pragma once

#include <QtGlobal>

// The feed's outward operations: demands are queued from any thread and served on the feed's
// timer thread.
class AbstractAdapter {
public:
    virtual ~AbstractAdapter() = default;

    // Queues a list-page demand (isSearch false) or a search demand (isSearch true) for the rows
    // around `offset`; isInit starts the list or the search afresh.
    virtual void RequestUserData(qint32 offset, qint32 msgType, bool isInit, bool isSearch) = 0;
    // Queues a demand for the messages newer than the newest one known.
    virtual void RequestNewData(qint32 msgType) = 0;
    // Number of queued new-message demands.
    virtual qint32 PendingNewDataCount() = 0;
    // Serve the newest queued list-page, new-message and search demand (timer thread).
    virtual void onUserEventTimer() = 0;
    virtual void onNewEventTimer() = 0;
    virtual void onSearchEventTimer() = 0;
    // Tells the main window that the service asked for a reload.
    virtual void RequestInitData() = 0;
};
