#include "feed/FeedThread.h"

#include "feed/FeedClock.h"

FeedThread::FeedThread(FeedClock& clock) : mClock(clock) {}

FeedThread::~FeedThread() {
    // The subclass has stopped the thread already; this only catches a forgotten Stop() before
    // the std::thread destructor would end the process.
    Stop();
}

void FeedThread::Start() {
    std::lock_guard guard(mThreadLock);
    if (mTerminated.load() || mStarted.exchange(true))
        return;
    mThread = std::thread([this] { Execute(); });
}

void FeedThread::Terminate() {
    mTerminated = true;
    mClock.wakeAll();
}

void FeedThread::WaitFor() {
    std::thread finished;
    {
        std::lock_guard guard(mThreadLock);
        if (!mThread.joinable() || mThread.get_id() == std::this_thread::get_id())
            return;
        finished = std::move(mThread);
    }
    finished.join();
}

void FeedThread::Stop() {
    Terminate();
    WaitFor();
}

std::thread::id FeedThread::ThreadId() const {
    std::lock_guard guard(mThreadLock);
    return mThread.get_id();
}

void FeedThread::Sleep(std::chrono::milliseconds interval) {
    if (!mTerminated.load())
        mClock.sleepFor(interval, mTerminated);
}
