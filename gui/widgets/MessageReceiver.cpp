/*
 * Binds a window's message numbers to handlers. The receiver registers with the router when built
 * and keeps the returned handle until its destructor unregisters it. Each arriving MessageEvent
 * goes to the handler mapped for its number.
 */
#include "gui/widgets/MessageReceiver.h"

#include "core/Constants.h"
#include "core/Log.h"

MessageReceiver::MessageReceiver(QObject* owner) : QObject(owner) {
    mHandle = MessageRouter::instance().registerReceiver(this);
}

MessageReceiver::~MessageReceiver() {
    MessageRouter::instance().unregisterReceiver(mHandle);
}

MessageReceiver& MessageReceiver::on(uint message, Handler handler) {
    mHandlers.insert(message, std::move(handler));
    return *this;
}

bool MessageReceiver::event(QEvent* event) {
    const MessageEvent* message = MessageEvent::cast(event);
    if (message == nullptr)
        return QObject::event(event);
    const auto found = mHandlers.constFind(message->message);
    // A message without a handler is only logged, yet still consumed: true is returned, so
    // QObject::event never sees it.
    if (found == mHandlers.constEnd()) {
        writeLog(LogLevel::Debug, Const::kLogUi,
                 QStringLiteral("message %1 has no handler here").arg(message->message));
        return true;
    }
    // A copy: the handler may replace itself (or close the window) while it runs.
    const Handler handler = found.value();
    handler(*message);
    return true;
}
