#pragma once

#include "platform/MessageRouter.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <chrono>
#include <functional>

// Stands in for the main window in chat tests: registers with the message router and keeps every
// window message it receives, in order, with its wParam, payload and lParam.
class ChatWindowRecorder : public QObject {
public:
    struct Received {
        uint message = 0;
        quintptr wParam = 0;
        QVariant payload;
        qintptr lParam = 0;
    };

    ChatWindowRecorder();
    ~ChatWindowRecorder() override;

    WindowHandle handle() const { return mHandle; }
    // Delivers what was already posted to this object, then counts / lists.
    int count(uint message);
    QList<Received> of(uint message);
    QList<uint> numbers();
    void clear() { mReceived.clear(); }
    // Spins the event loop until `count(message)` reaches n; false after the time-out.
    bool waitForCount(uint message, int n,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

    bool event(QEvent* event) override;

    // Called with each message as it arrives (UI thread), as a window's handler would be.
    std::function<void(const Received&)> onReceive;

private:
    WindowHandle mHandle = 0;
    QList<Received> mReceived;
};
