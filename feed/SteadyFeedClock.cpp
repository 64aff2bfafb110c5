#include "feed/SteadyFeedClock.h"

void SteadyFeedClock::sleepFor(std::chrono::milliseconds interval, const std::atomic<bool>& stop) {
    std::unique_lock lock(mMutex);
    mWake.wait_for(lock, interval, [&stop] { return stop.load(); });
}

void SteadyFeedClock::wakeAll() {
    // Taking the mutex orders the caller's stop flag before a sleeper's check of it, so a sleeper
    // that is about to wait cannot miss the wake-up.
    { std::lock_guard lock(mMutex); }
    mWake.notify_all();
}
