/*
 * Runs requests on a fixed set of workers owned by the pool, tracking each one as idle or busy in
 * two lists, with a wait list for requests that find no idle worker; all three lists are guarded
 * by mThreadLock. StartRequest takes the first idle worker and wakes it outside the lock. A worker
 * that finishes calls ReleaseThread, which either hands it the oldest waiting request, keeping it
 * busy, or puts it back on the idle list. Stop sets the flag, drops waiting requests, then
 * terminates, aborts and joins the workers in that order.
 */
#include "webapi/ThreadPoolManager_New.h"

#include "core/Log.h"
#include "webapi/GetWebDataThread_New.h"
#include "webapi/Webapi_base_New.h"

// A non-positive n gives a pool with no workers: every request waits until Stop drops it.
ThreadPoolManager_New::ThreadPoolManager_New(int n) : mThreadCount(n > 0 ? n : 0) {
    std::lock_guard<std::mutex> guard(mThreadLock);
    mThreadList.reserve(size_t(mThreadCount));
    for (int i = 0; i < mThreadCount; ++i) {
        mThreadList.push_back(std::make_unique<GetWebDataThread_New>(this));
        // Workers are appended at the tail and taken from the head, so the first idle worker is
        // the one idle longest.
        mIdleThreadList.append(mThreadList.back().get());
    }
}

ThreadPoolManager_New::~ThreadPoolManager_New() {
    Stop();
}

void ThreadPoolManager_New::StartRequest(Webapi_base_New* request) {
    if (!request)
        return;
    GetWebDataThread_New* worker = nullptr;
    {
        std::lock_guard<std::mutex> guard(mThreadLock);
        if (mStopped) {
            writeLog(LogLevel::Warn, mName, "pool stopped, request dropped");
            return;
        }
        worker = GetIdleThread();
        if (!worker) {
            writeLog(LogLevel::Warn, mName, "no used thread,wait...");
            mWaitList.append(request);
            return;
        }
    }
    // The worker is given its request and woken after the lock is released, so the pool's lock is
    // not held while it wakes.
    worker->SetRequest(request);
    worker->Resume();
}

GetWebDataThread_New* ThreadPoolManager_New::GetIdleThread() {
    if (mIdleThreadList.isEmpty())
        return nullptr;
    GetWebDataThread_New* worker = mIdleThreadList.takeFirst();
    if (!worker) {
        writeLog(LogLevel::Error, mName, "get idle thread fail");
        return nullptr;
    }
    mBusyThreadList.append(worker);
    return worker;
}

Webapi_base_New* ThreadPoolManager_New::ReleaseThread(GetWebDataThread_New* worker) {
    std::lock_guard<std::mutex> guard(mThreadLock);
    // The finishing worker takes the oldest waiting request itself, stays on the busy list, and
    // never passes through the idle list.
    if (!mWaitList.isEmpty())
        return mWaitList.takeFirst();
    if (!mBusyThreadList.removeOne(worker))
        writeLog(LogLevel::Error, mName, "remove fail from busylist");
    mIdleThreadList.append(worker);
    return nullptr;
}

void ThreadPoolManager_New::Stop() {
    {
        std::lock_guard<std::mutex> guard(mThreadLock);
        if (mStopped)
            return;
        mStopped = true;
        if (!mWaitList.isEmpty()) {
            writeLog(LogLevel::Warn, mName,
                     "stopping, " + QByteArray::number(mWaitList.size()) +
                         " waiting request(s) dropped");
            mWaitList.clear();
        }
    }
    for (const auto& worker : mThreadList)
        worker->Terminate();
    // An abort can slip in just before an exchange begins and be lost, so it is repeated until
    // the worker has ended.
    for (const auto& worker : mThreadList) {
        // Each failed wait repeats the abort on every worker, not only this one, until this worker
        // has ended.
        while (!worker->WaitForEnd(100)) {
            for (const auto& running : mThreadList)
                running->AbortRunning();
        }
    }
    // Joining starts only after every worker has ended.
    for (const auto& worker : mThreadList)
        worker->Join();
}

int ThreadPoolManager_New::idleCount() const {
    std::lock_guard<std::mutex> guard(mThreadLock);
    return int(mIdleThreadList.size());
}

int ThreadPoolManager_New::busyCount() const {
    std::lock_guard<std::mutex> guard(mThreadLock);
    return int(mBusyThreadList.size());
}

int ThreadPoolManager_New::waitingCount() const {
    std::lock_guard<std::mutex> guard(mThreadLock);
    return int(mWaitList.size());
}
