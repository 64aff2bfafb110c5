#pragma once

#include "platform/MessageRouter.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <mutex>
#include <ostream>

// Stands in for the main window in feed tests: registers with the message router and keeps
// every window message it receives, in order.
class FeedWindowRecorder : public QObject {
public:
    struct Message {
        uint message = 0;
        quintptr wParam = 0;
        qintptr lParam = 0;

        bool operator==(const Message&) const = default;
        friend void PrintTo(const Message& m, std::ostream* os) {
            *os << "{" << m.message << ", " << m.wParam << ", " << m.lParam << "}";
        }
    };

    FeedWindowRecorder();
    ~FeedWindowRecorder() override;

    WindowHandle handle() const { return mHandle; }

    // Every message received so far; messages already posted to this object are delivered
    // first (call from the thread that made the recorder).
    QList<Message> messages();
    // How many of them have this number (and this lParam, when it is not -1).
    int count(uint message, qintptr lParam = -1);
    void clear();
    // Spins the event loop until `count(message, lParam)` reaches n; false after the time-out.
    bool waitForCount(uint message, qintptr lParam, int n,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

protected:
    bool event(QEvent* event) override;

private:
    WindowHandle mHandle = 0;
    mutable std::mutex mLock;
    QList<Message> mMessages;
};
