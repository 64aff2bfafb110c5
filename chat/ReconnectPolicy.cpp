/*
 * Computes when the chat thread's next connection attempt is due, against an injected clock:
 * ended() sets the due time from how the attempt ended, remaining() counts down to it, and the
 * other calls mark steps in between.
 */
#include "chat/ReconnectPolicy.h"

#include <algorithm>
#include <utility>

ReconnectPolicy::ReconnectPolicy() : ReconnectPolicy(Schedule{}) {}

ReconnectPolicy::ReconnectPolicy(Schedule schedule, std::function<Clock::time_point()> now)
    : mSchedule(schedule), mNow(std::move(now)), mNextPause(schedule.first) {}

void ReconnectPolicy::attemptStarted() {
    mScheduled = false;
    mLoggedIn = false;
}

void ReconnectPolicy::loggedIn() {
    mLoggedIn = true;
}

ReconnectPolicy::Duration ReconnectPolicy::ended(ChatEnd how) {
    const Clock::time_point now = mNow();
    // Read and cleared together, so an ending with no loggedIn() since counts as failed.
    const bool goodSession = std::exchange(mLoggedIn, false);
    if (how == ChatEnd::Replaced) {
        // The member's other client took the address over: connecting again would push that
        // one out in turn, and the two would take the chat from each other for good.
        mScheduled = false;
        return Duration::zero();
    }
    Duration pause;
    if (how == ChatEnd::Refused) {
        pause = mSchedule.longest;
        mNextPause = mSchedule.longest;
    } else {
        if (goodSession)
            mNextPause = mSchedule.first;
        pause = mNextPause;
        // With the default schedule the pauses run 2000, 4000, 8000, 16000, 32000, then 60000 ms,
        // since 64000 is capped.
        mNextPause = std::min(mNextPause * 2, mSchedule.longest);
    }
    mScheduled = true;
    mDue = now + pause;
    return pause;
}

void ReconnectPolicy::startAfresh() {
    mLoggedIn = false;
    mScheduled = true;
    // Due at once, and mNextPause stays as it was.
    mDue = mNow();
}

ReconnectPolicy::Duration ReconnectPolicy::remaining() const {
    if (!mScheduled)
        return Duration::zero();
    // Rounded up to whole milliseconds and never negative: an overdue attempt reports zero.
    return std::max(Duration::zero(), std::chrono::ceil<Duration>(mDue - mNow()));
}

void ReconnectPolicy::reset() {
    mScheduled = false;
    mLoggedIn = false;
    mNextPause = mSchedule.first;
}
