#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

// Asks again for a list's first page that failed (a dropped connection, a truncated or unreadable
// reply): without it the list has no newest id, so no new message can be asked for either, and
// the board would stay empty until the member reloads it. The first try again waits a second,
// each later one for the same list twice as long, up to a minute. Counted in the feed timer's
// ticks, so a test drives it tick by tick.
//
// Threads: the feed's timer thread only.
class FirstPageRetry {
public:
    static constexpr std::chrono::milliseconds kFirstWait{1000};
    static constexpr std::chrono::milliseconds kLongestWait{60000};

    explicit FirstPageRetry(std::chrono::milliseconds tick);

    // The first page of the list of `generation` failed: the next try waits.
    void failed(quint32 generation);
    // The list has its first page: nothing waits, and a later failure starts from a second again.
    void cancel();
    // One tick has passed: the generation whose first page is due now, if any (nothing waits
    // after that until the next failure).
    std::optional<quint32> tick();

    // Whether a try waits, and the ticks until it.
    bool waiting() const { return mWaiting; }
    qint32 ticksLeft() const { return mWaiting ? mLeft : 0; }
    // The length of the wait the last failure started, in ticks.
    qint32 waitTicks() const { return mWaitTicks; }

private:
    qint32 ticksOf(std::chrono::milliseconds wait) const;

    const std::chrono::milliseconds mTick;
    quint32 mGeneration = 0;
    qint32 mWaitTicks = 0;  // 0: no failure of mGeneration's first page yet
    qint32 mLeft = 0;
    bool mWaiting = false;
};
