#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

class FeedClock;

// One of the feed's threads: made idle, started once, and stopped by asking it to terminate and
// waiting for it. Execute runs on the thread and returns once Terminated() turns true; it waits
// only through Sleep, which a stop request cuts short.
//
// A subclass calls Stop() in its own destructor, before its members go away.
class FeedThread {
public:
    explicit FeedThread(FeedClock& clock);
    virtual ~FeedThread();
    FeedThread(const FeedThread&) = delete;
    FeedThread& operator=(const FeedThread&) = delete;

    // Starts the thread; later calls do nothing (also after Stop: a stopped thread stays stopped).
    void Start();
    // Asks the thread to end and wakes it; returns at once.
    virtual void Terminate();
    // Waits until the thread has ended (at once when it never started).
    void WaitFor();
    // Terminate, then WaitFor.
    void Stop();

    bool IsStarted() const { return mStarted.load(); }
    bool Terminated() const { return mTerminated.load(); }
    // The thread's id; the default id while it does not run.
    std::thread::id ThreadId() const;

protected:
    virtual void Execute() = 0;
    // Waits `interval` on the clock, or less when the thread is asked to terminate.
    void Sleep(std::chrono::milliseconds interval);

    FeedClock& mClock;

private:
    std::atomic<bool> mStarted{false};
    std::atomic<bool> mTerminated{false};
    mutable std::mutex mThreadLock;  // guards mThread
    std::thread mThread;
};
