#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <mutex>
#include <vector>

class GetWebDataThread_New;
class Webapi_base_New;

// A fixed pool of workers that run requests off the caller's thread, at most one request per
// worker. A request finds the worker idle longest, or waits in arrival order until a worker
// finishes; the caller never waits beyond the pool's lock.
//
// Stop (also run by the destructor) ends the pool for the end of the program: requests still
// waiting are dropped without a result (they have not begun, and no new exchange should start
// while the program closes), running exchanges are aborted and deliver their failure as usual,
// and every worker is joined. Later starts are logged and dropped.
class ThreadPoolManager_New {
public:
    explicit ThreadPoolManager_New(int n);
    ~ThreadPoolManager_New();
    ThreadPoolManager_New(const ThreadPoolManager_New&) = delete;
    ThreadPoolManager_New& operator=(const ThreadPoolManager_New&) = delete;

    // Hands a request to the pool and returns at once. The request object must not be handed
    // out again before its result has been delivered.
    void StartRequest(Webapi_base_New* request);
    // Called by a worker whose request has run: the next waiting request for it, or nullptr
    // after the worker has been put back on the idle list.
    Webapi_base_New* ReleaseThread(GetWebDataThread_New* worker);

    void Stop();

    // Snapshots for diagnostics.
    int threadCount() const { return mThreadCount; }
    int idleCount() const;
    int busyCount() const;
    int waitingCount() const;

    const QByteArray mName = "ThreadPoolManager_New";

private:
    // With mThreadLock held: the worker idle longest, moved to the busy list; nullptr when none.
    GetWebDataThread_New* GetIdleThread();

    mutable std::mutex mThreadLock;
    std::vector<std::unique_ptr<GetWebDataThread_New>> mThreadList;
    QList<GetWebDataThread_New*> mIdleThreadList;
    QList<GetWebDataThread_New*> mBusyThreadList;
    QList<Webapi_base_New*> mWaitList;
    const int mThreadCount;
    bool mStopped = false;
};
