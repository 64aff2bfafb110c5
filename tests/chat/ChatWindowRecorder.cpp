/*
 * Records every MessageEvent that the message router delivers to this object, in arrival order,
 * and calls onReceive on each one. The constructor registers this object with the router and the
 * destructor unregisters it, so its handle is only valid while the recorder lives. Every query
 * first runs sendPostedEvents on this object, so messages that were posted but not yet processed
 * are counted too. waitForCount polls count until it reaches the goal or the time-out runs out.
 */
#include "tests/chat/ChatWindowRecorder.h"

#include "platform/MessageEvent.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

ChatWindowRecorder::ChatWindowRecorder() {
    mHandle = MessageRouter::instance().registerReceiver(this);
}

ChatWindowRecorder::~ChatWindowRecorder() {
    MessageRouter::instance().unregisterReceiver(mHandle);
}

bool ChatWindowRecorder::event(QEvent* event) {
    if (MessageEvent* message = MessageEvent::cast(event)) {
        mReceived.append({message->message, message->wParam, message->payload, message->lParam});
        if (onReceive)
            onReceive(mReceived.back());
        // Returning true marks the message as handled here; any other event goes on to
        // QObject::event.
        return true;
    }
    return QObject::event(event);
}

int ChatWindowRecorder::count(uint message) {
    return int(of(message).size());
}

QList<ChatWindowRecorder::Received> ChatWindowRecorder::of(uint message) {
    QCoreApplication::sendPostedEvents(this);
    QList<Received> matching;
    for (const Received& received : mReceived) {
        if (received.message == message)
            matching.append(received);
    }
    return matching;
}

QList<uint> ChatWindowRecorder::numbers() {
    QCoreApplication::sendPostedEvents(this);
    QList<uint> all;
    for (const Received& received : mReceived)
        all.append(received.message);
    return all;
}

bool ChatWindowRecorder::waitForCount(uint message, int n, std::chrono::milliseconds timeout) {
    return TestSupport::waitFor([&] { return count(message) >= n; }, timeout);
}
