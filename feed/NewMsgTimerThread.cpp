#include "feed/NewMsgTimerThread.h"

#include "core/GlobalValUtil.h"
#include "feed/WebdataAdapter.h"

NewMsgTimerThread::NewMsgTimerThread(WebdataAdapter& adapter, FeedClock& clock,
                                     std::chrono::milliseconds interval)
    : FeedThread(clock), mAdapter(adapter), mInterval(interval) {}

NewMsgTimerThread::~NewMsgTimerThread() {
    Stop();
}

void NewMsgTimerThread::RunOnce() {
    GlobalValUtil& globals = mAdapter.Globals();
    if (mAdapter.PendingNewDataCount() == 0 && globals.mAutoScroll.load())
        mAdapter.RequestNewData(globals.mCurType.load() - 1);
}

void NewMsgTimerThread::Execute() {
    while (!Terminated()) {
        RunOnce();
        Sleep(mInterval);
    }
}
