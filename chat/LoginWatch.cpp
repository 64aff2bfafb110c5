/*
 * Times each login step against one limit with an injected clock. started() and reached() restart
 * the step's clock and stop() ends watching; overdue() and untilDue() compare the clock with
 * mStepStart plus mStepLimit.
 */
#include "chat/LoginWatch.h"

#include <algorithm>
#include <utility>

LoginWatch::LoginWatch(Duration stepLimit, std::function<Clock::time_point()> now)
    : mStepLimit(stepLimit), mNow(std::move(now)) {}

void LoginWatch::started(const char* step) {
    mRunning = true;
    mStep = step;
    mStepStart = mNow();
}

void LoginWatch::reached(const char* step) {
    if (!mRunning)
        return;
    mStep = step;
    mStepStart = mNow();
}

void LoginWatch::stop() {
    mRunning = false;
}

bool LoginWatch::overdue() const {
    return mRunning && mNow() - mStepStart > mStepLimit;
}

std::optional<LoginWatch::Duration> LoginWatch::untilDue() const {
    if (!mRunning)
        return std::nullopt;
    const auto left = std::chrono::duration_cast<Duration>(mStepStart + mStepLimit - mNow());
    // Clamped: two seconds past the limit reads as zero, not minus 2000 ms.
    return std::max(left, Duration::zero());
}
