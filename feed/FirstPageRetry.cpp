/*
 * Counts a failed first page's retry wait in timer ticks, doubling it per repeated failure of one
 * list.
 */
#include "feed/FirstPageRetry.h"

#include <algorithm>

FirstPageRetry::FirstPageRetry(std::chrono::milliseconds tick) : mTick(tick) {}

qint32 FirstPageRetry::ticksOf(std::chrono::milliseconds wait) const {
    if (mTick.count() <= 0)
        return 1;
    // With 200 ms ticks, kFirstWait is 1000 / 200 = 5 ticks and kLongestWait is 300, so successive
    // waits run 5, 10, 20, 40, 80, 160, then 300.
    return qint32(std::max<qint64>(1, wait.count() / mTick.count()));
}

void FirstPageRetry::failed(quint32 generation) {
    if (generation != mGeneration || mWaitTicks == 0) {
        // Another list than the one that failed before starts from the shortest wait.
        mGeneration = generation;
        mWaitTicks = ticksOf(kFirstWait);
    } else {
        mWaitTicks = std::min(mWaitTicks * 2, ticksOf(kLongestWait));
    }
    mLeft = mWaitTicks;
    mWaiting = true;
}

void FirstPageRetry::cancel() {
    mWaiting = false;
    mLeft = 0;
    mWaitTicks = 0;
}

std::optional<quint32> FirstPageRetry::tick() {
    if (!mWaiting)
        return std::nullopt;
    // With mLeft 5, the fifth tick after the failure returns the generation.
    if (--mLeft > 0)
        return std::nullopt;
    mWaiting = false;
    return mGeneration;
}
