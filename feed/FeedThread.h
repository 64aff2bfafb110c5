#pragma once

#include "platform/WorkerThread.h"

#include <chrono>

class FeedClock;

// One of the feed's threads: a WorkerThread that sleeps between its rounds either in real time
// or on the clock the feed was given.
class FeedThread : public WorkerThread {
public:
    // `clock` may be null (real time); it must outlive the thread.
    explicit FeedThread(FeedClock* clock);

protected:
    // Waits `interval`, or less when a stop is requested.
    void Sleep(std::chrono::milliseconds interval);
    void onStopRequested() override;

private:
    FeedClock* const mClock;
};
