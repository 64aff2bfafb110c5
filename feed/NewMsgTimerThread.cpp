/*
 * Polls for new messages once per interval on its own thread by queueing demands for the adapter's
 * timer thread to serve.
 */
#include "feed/NewMsgTimerThread.h"

#include "core/GlobalValUtil.h"
#include "feed/WebdataAdapter.h"

NewMsgTimerThread::NewMsgTimerThread(WebdataAdapter& adapter, FeedClock* clock,
                                     std::chrono::milliseconds interval)
    : FeedThread(clock), mAdapter(adapter), mInterval(interval) {}

NewMsgTimerThread::~NewMsgTimerThread() {
    stop();
}

void NewMsgTimerThread::RunOnce() {
    GlobalValUtil& globals = mAdapter.Globals();
    // A demand already waiting is not repeated, so slow rounds do not pile up demands; with
    // auto-scroll off nothing is queued.
    if (mAdapter.PendingNewDataCount() == 0 && globals.mAutoScroll.load())
        mAdapter.RequestNewData(globals.mCurType.load() - 1);
}

void NewMsgTimerThread::run() {
    while (!isStopRequested()) {
        RunOnce();
        Sleep(mInterval);
    }
}
