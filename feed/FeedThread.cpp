/*
 * Sleeps between rounds on the given clock, or with WorkerThread::waitFor when there is none, and
 * cuts the sleep short on a stop request.
 */
#include "feed/FeedThread.h"

#include "feed/FeedClock.h"

FeedThread::FeedThread(FeedClock* clock) : mClock(clock) {}

void FeedThread::Sleep(std::chrono::milliseconds interval) {
    // A stop already requested skips the wait entirely.
    if (isStopRequested())
        return;
    if (mClock)
        mClock->sleepFor(interval, [this] { return isStopRequested(); });
    else
        waitFor(interval);
}

void FeedThread::onStopRequested() {
    if (mClock)
        mClock->wakeAll();
}
