/*
 * Runs the feed's timer rounds on this thread. Each tick first serves a first page whose retry
 * wait ran out, then the newest search demand, then the newest list demand. A new-message round
 * runs when the countdown reaches zero or a push asked for one.
 */
#include "feed/DataEventTimerThread.h"

#include "core/GlobalValUtil.h"
#include "feed/WebdataAdapter.h"

DataEventTimerThread::DataEventTimerThread(WebdataAdapter& adapter, FeedClock* clock,
                                           std::chrono::milliseconds interval)
    : FeedThread(clock), mAdapter(adapter), mInterval(interval) {}

DataEventTimerThread::~DataEventTimerThread() {
    stop();
}

void DataEventTimerThread::RunTick() {
    mAdapter.onFirstPageRetryTimer();
    mAdapter.onSearchEventTimer();
    mAdapter.onUserEventTimer();
    // The countdown starts at 0, so the first tick already runs a new-message round; a countdown
    // of 15 brings the next one 15 ticks later.
    if (mCountdown > 0)
        --mCountdown;
    // A pushed demand does not wait for the round: the push says there is something to fetch.
    if (mCountdown == 0 || mAdapter.TakePushedNewData()) {
        mAdapter.onNewEventTimer();
        mCountdown = NewEventTicks();
    }
}

qint32 DataEventTimerThread::NewEventTicks() {
    if (mTicks > 0)
        return mTicks;
    const qint32 refreshSeconds = mAdapter.Globals().mUserInfo.read(
        [](const userinfo_tag& user) { return user.refreshTime; });
    const qint64 intervalMs = mInterval.count();
    if (refreshSeconds > 0 && intervalMs > 0) {
        // Seconds become ticks, never fewer than one: refreshTime 3 with 200 ms ticks gives 3000 /
        // 200 = 15; 1 s with 2000 ms ticks gives 0, raised to 1.
        mTicks = qint32(qMax<qint64>(1, qint64(refreshSeconds) * 1000 / intervalMs));
        return mTicks;
    }
    return kDefaultNewEventTicks;
}

void DataEventTimerThread::run() {
    while (!isStopRequested()) {
        RunTick();
        Sleep(mInterval);
    }
}
