#pragma once

#include <chrono>
#include <functional>

// A time of its own for the feed's threads, for a test or benchmark that drives time itself. The
// running program hands the feed none: its threads then wait in real time (WorkerThread::waitFor).
class FeedClock {
public:
    virtual ~FeedClock() = default;

    // Waits for `interval`, or returns earlier once `stopRequested()` holds and wakeAll() has
    // been called.
    virtual void sleepFor(std::chrono::milliseconds interval,
                          const std::function<bool()>& stopRequested) = 0;
    // Wakes every thread sleeping on this clock, so that each looks at its stop request again.
    virtual void wakeAll() = 0;
};
