#include "platform/MessageEvent.h"

#include "platform/ThreadHandOver.h"

MessageEvent::MessageEvent(uint message, quintptr wParam, qintptr lParam, QVariant payload)
    : QEvent(eventType()),
      message(message),
      wParam(wParam),
      lParam(lParam),
      payload(std::move(payload)) {}

MessageEvent::~MessageEvent() {
    ThreadHandOver::acquire(this);
}

QEvent::Type MessageEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

MessageEvent* MessageEvent::cast(QEvent* event) {
    if (event == nullptr)
        return nullptr;
    // The receiving thread takes the message (and its payload) from the sender here; for any
    // other event this marks nothing.
    ThreadHandOver::acquire(event);
    if (event->type() != eventType())
        return nullptr;
    return static_cast<MessageEvent*>(event);
}
