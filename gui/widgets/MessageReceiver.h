#pragma once

#include "platform/MessageEvent.h"
#include "platform/MessageRouter.h"

#include <QHash>
#include <QObject>

#include <functional>

// Receives the window messages of one window. Created as a child of the window, it registers
// with the message router, calls the handler the window mapped to each message number, and
// unregisters when the window goes away, so a result for a closed window is dropped.
class MessageReceiver : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const MessageEvent& message)>;

    explicit MessageReceiver(QObject* owner);
    ~MessageReceiver() override;

    // The address requests and threads post this window's messages to.
    WindowHandle handle() const { return mHandle; }

    // Maps `message` to `handler`, replacing an earlier handler for the same number.
    MessageReceiver& on(uint message, Handler handler);

protected:
    bool event(QEvent* event) override;

private:
    WindowHandle mHandle = 0;
    QHash<uint, Handler> mHandlers;
};
