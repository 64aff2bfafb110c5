/*
 * Registers itself with the MessageRouter on construction and records each MessageEvent delivered
 * to it as message, wParam and lParam under a lock. Readers first deliver this object's posted
 * message events, so the messages they see include posts from other threads; waitForCount keeps
 * calling count until enough arrive.
 */
#include "tests/feed/FeedWindowRecorder.h"

#include "platform/MessageEvent.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

FeedWindowRecorder::FeedWindowRecorder() {
    mHandle = MessageRouter::instance().registerReceiver(this);
}

FeedWindowRecorder::~FeedWindowRecorder() {
    MessageRouter::instance().unregisterReceiver(mHandle);
}

QList<FeedWindowRecorder::Message> FeedWindowRecorder::messages() {
    // Dispatches this object's pending posts on the calling thread, so they are recorded before
    // the copy is taken.
    QCoreApplication::sendPostedEvents(this, MessageEvent::eventType());
    std::lock_guard guard(mLock);
    return mMessages;
}

int FeedWindowRecorder::count(uint message, qintptr lParam) {
    int n = 0;
    for (const Message& m : messages()) {
        // An lParam of -1 matches any lParam.
        if (m.message == message && (lParam == -1 || m.lParam == lParam))
            ++n;
    }
    return n;
}

void FeedWindowRecorder::clear() {
    QCoreApplication::sendPostedEvents(this, MessageEvent::eventType());
    std::lock_guard guard(mLock);
    mMessages.clear();
}

bool FeedWindowRecorder::waitForCount(uint message, qintptr lParam, int n,
                                      std::chrono::milliseconds timeout) {
    return TestSupport::waitFor([&] { return count(message, lParam) >= n; }, timeout);
}

bool FeedWindowRecorder::event(QEvent* event) {
    if (MessageEvent* message = MessageEvent::cast(event)) {
        std::lock_guard guard(mLock);
        mMessages.append({message->message, message->wParam, message->lParam});
        // Returning true marks the message as handled; other events fall through to QObject.
        return true;
    }
    return QObject::event(event);
}
