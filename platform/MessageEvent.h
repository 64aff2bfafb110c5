#pragma once

#include <QEvent>
#include <QVariant>

// A window message delivered through the receiver's event queue. A value the receiver needs
// travels as a copy in `payload`, so the sender never has to outlive delivery.
class MessageEvent : public QEvent {
public:
    MessageEvent(uint message, quintptr wParam, qintptr lParam, QVariant payload = {});
    // Qt may drop an undelivered message on the receiver's thread without handing it over.
    ~MessageEvent() override;

    // The event type, registered with Qt on first use.
    static QEvent::Type eventType();

    // `event` as a MessageEvent, or nullptr when it is some other event.
    static MessageEvent* cast(QEvent* event);

    uint message;
    quintptr wParam;
    qintptr lParam;
    QVariant payload;
};
