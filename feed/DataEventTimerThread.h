#pragma once

#include "feed/FeedThread.h"

#include <QtGlobal>

#include <chrono>

class WebdataAdapter;

// The feed's timer thread: every tick it serves the newest search demand, then the newest list
// demand, and every few ticks the newest new-message demand, each request synchronously on
// itself. A slow request holds the ticks up; afterwards only the newest demands are served.
class DataEventTimerThread : public FeedThread {
public:
    static constexpr qint32 kDefaultNewEventTicks = 15;  // 3 s of 200 ms ticks

    DataEventTimerThread(WebdataAdapter& adapter, FeedClock* clock,
                         std::chrono::milliseconds interval);
    ~DataEventTimerThread() override;

    // One tick, as a plain call: a first page whose wait ran out is queued again, then search,
    // list, and new messages when the countdown runs out.
    void RunTick();
    // Ticks between two new-message rounds: the member's "refreshTime" in ticks once it is known
    // (kept from then on), 15 before.
    qint32 NewEventTicks();

    qint32 Countdown() const { return mCountdown; }
    std::chrono::milliseconds Interval() const { return mInterval; }

protected:
    void run() override;

private:
    WebdataAdapter& mAdapter;
    const std::chrono::milliseconds mInterval;
    qint32 mCountdown = 0;  // this thread only
    qint32 mTicks = 0;      // this thread only; 0 until the member's value is known
};
