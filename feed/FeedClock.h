#pragma once

#include <atomic>
#include <chrono>

// How the feed's threads wait between their rounds. The running program uses SteadyFeedClock; a
// test or benchmark may hand the feed a clock of its own to drive time itself.
class FeedClock {
public:
    virtual ~FeedClock() = default;

    // Waits for `interval`, or returns earlier once `stop` is true and wakeAll() has been called.
    virtual void sleepFor(std::chrono::milliseconds interval, const std::atomic<bool>& stop) = 0;
    // Wakes every thread sleeping on this clock, so that each looks at its stop flag again.
    virtual void wakeAll() = 0;
};
