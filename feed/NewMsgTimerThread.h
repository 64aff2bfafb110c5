#pragma once

#include "feed/FeedThread.h"

#include <chrono>

class WebdataAdapter;

// The new-message poll: every 3 s it queues a new-message demand for the current view, unless
// one is waiting already or live scrolling is off. Made idle with the feed and started after the
// member's first successful login.
class NewMsgTimerThread : public FeedThread {
public:
    NewMsgTimerThread(WebdataAdapter& adapter, FeedClock* clock,
                      std::chrono::milliseconds interval);
    ~NewMsgTimerThread() override;

    // One round of the poll, as a plain call.
    void RunOnce();

protected:
    void run() override;

private:
    WebdataAdapter& mAdapter;
    const std::chrono::milliseconds mInterval;
};
