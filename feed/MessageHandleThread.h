#pragma once

#include "platform/ThreadMessageQueue.h"
#include "platform/WorkerThread.h"

#include <QtGlobal>

class WebdataAdapter;

// The feed's message thread. The main window posts grid scrolls to it (10033, 10034) and the
// chat thread posts pushes (10022, 10026, 10051, 10052, 10067); it turns them into demands and
// applies the update pushes to the views. Its queue exists from construction, so messages
// posted before the thread runs wait for it; a stop request closes the queue, which wakes the
// thread and drops what was still waiting.
class MessageHandleThread : public WorkerThread {
public:
    explicit MessageHandleThread(WebdataAdapter& adapter);
    ~MessageHandleThread() override;

    // The id under which ThreadMessageQueue::postTo reaches this thread.
    quint32 QueueId() const { return mQueue.id(); }
    ThreadMessageQueue& Queue() { return mQueue; }

    // Acts on one thread message; other numbers are ignored.
    void HandleMessage(const ThreadMessage& message);
    // Handles the messages queued so far on the calling thread (when the thread does not run).
    // Returns how many there were.
    int ProcessPending();
    // Applies the oldest waiting update push: one body per pushed-update message, so a burst of
    // pushes applies every one of them.
    void handlePostUpdate();

protected:
    void run() override;
    void onStopRequested() override;

private:
    WebdataAdapter& mAdapter;
    ThreadMessageQueue mQueue;
};
