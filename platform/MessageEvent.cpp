#include "platform/MessageEvent.h"

MessageEvent::MessageEvent(uint message, quintptr wParam, qintptr lParam, QVariant payload)
    : QEvent(eventType()),
      message(message),
      wParam(wParam),
      lParam(lParam),
      payload(std::move(payload)) {}

QEvent::Type MessageEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

MessageEvent* MessageEvent::cast(QEvent* event) {
    if (event == nullptr || event->type() != eventType())
        return nullptr;
    return static_cast<MessageEvent*>(event);
}
