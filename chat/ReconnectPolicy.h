#pragma once

#include "core/Messages.h"

#include <chrono>
#include <functional>

// When the chat thread connects again after its connection has ended: after a pause that starts
// short and doubles with every connection that ends without a good session, up to the longest
// pause; a good session starts the pauses short again. A session is good once it has logged in and
// works (the roster came and the presence went out, or the stream was resumed), however short it
// was: outages a minute apart each come back after the short pause. A login the server turned down
// waits the longest pause straight away: the same account tried again soon would only be turned
// down again, so the server is not hammered. A session that another login with the same address
// replaced is not taken up again: that would push the member's other client out, and the two would
// take turns for good; the next login starts anew. A connection ended on purpose to start a fresh
// stream (the server could not resume the one before) is followed at once and changes nothing of
// the schedule: the server is there.
//
// The owner (the chat thread) tells it when an attempt starts, when it has logged in and how it
// ended, and asks how long is left before the next one. No threads, no widgets, no waiting of its
// own: the clock is injected, so tests step time without sleeping.
class ReconnectPolicy {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    struct Schedule {
        Duration first{2000};
        Duration longest{60000};
    };

    ReconnectPolicy();
    explicit ReconnectPolicy(Schedule schedule,
                             std::function<Clock::time_point()> now = &Clock::now);

    // An attempt to connect starts now.
    void attemptStarted();
    // The attempt has logged in and its session works: a good session.
    void loggedIn();
    // The attempt, or its session, has ended: the next attempt is due after the returned pause
    // (none is scheduled, and zero returned, when another login replaced the session).
    Duration ended(ChatEnd how);
    // The attempt was ended on purpose so that a fresh stream starts at once: the next attempt is
    // due now, and the pauses neither grow nor start short.
    void startAfresh();
    // How long is left until the next attempt is due (zero when it is due, or none is scheduled).
    Duration remaining() const;
    // Whether an ended attempt waits for its successor (from ended() to attemptStarted()/reset()).
    bool scheduled() const { return mScheduled; }
    // The pause the next ordinary ending would get.
    Duration nextPause() const { return mNextPause; }
    // Nothing scheduled, and the pauses start short again (a new login).
    void reset();

private:
    Schedule mSchedule;
    std::function<Clock::time_point()> mNow;
    Duration mNextPause;
    bool mScheduled = false;
    bool mLoggedIn = false;
    Clock::time_point mDue{};
};
