#pragma once

#include "feed/FeedClock.h"

#include <condition_variable>
#include <mutex>

// Real time: a wait on the monotonic clock that a stop request cuts short.
class SteadyFeedClock : public FeedClock {
public:
    SteadyFeedClock() = default;
    SteadyFeedClock(const SteadyFeedClock&) = delete;
    SteadyFeedClock& operator=(const SteadyFeedClock&) = delete;

    void sleepFor(std::chrono::milliseconds interval, const std::atomic<bool>& stop) override;
    void wakeAll() override;

private:
    std::mutex mMutex;
    std::condition_variable mWake;
};
