/*
 * Keeps a two-way table between handles and receivers under one mutex, and posts MessageEvent
 * objects into a receiver's event queue. An entry is removed either by unregisterReceiver() or,
 * through a directly connected destroyed() signal, when the receiver dies. post() holds the same
 * mutex, so nothing is queued for a receiver once its entry is gone. Handles come from a counter
 * that only grows, so a handle is never reused.
 */
#include "platform/MessageRouter.h"

#include "platform/MessageEvent.h"
#include "platform/ThreadHandOver.h"

#include <QCoreApplication>

MessageRouter& MessageRouter::instance() {
    // Never destroyed: a receiver may still be destroyed during exit, after function statics.
    static MessageRouter* const router = new MessageRouter;
    return *router;
}

WindowHandle MessageRouter::registerReceiver(QObject* receiver) {
    if (receiver == nullptr)
        return 0;
    std::lock_guard lock(m_mutex);
    // Registering the same object again returns its first handle and adds no second connection.
    if (const auto it = m_handles.constFind(receiver); it != m_handles.cend())
        return it.value();
    // The pre-increment makes the first handle 1, which leaves 0 meaning "none".
    const WindowHandle handle = ++m_lastHandle;
    Entry entry;
    entry.receiver = receiver;
    // Direct connection: runs in the destroying thread before QObject's destructor discards the
    // object's pending events, and it waits for a post() in progress to finish.
    entry.destroyedConnection = QObject::connect(receiver, &QObject::destroyed,
                                                 [this, handle] { receiverDestroyed(handle); });
    m_entries.insert(handle, entry);
    m_handles.insert(receiver, handle);
    return handle;
}

void MessageRouter::unregisterReceiver(WindowHandle handle) {
    QMetaObject::Connection connection;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(handle);
        if (it == m_entries.end())
            return;
        // The connection is copied out so that the disconnect happens after the lock is released.
        connection = it->destroyedConnection;
        m_handles.remove(it->receiver);
        m_entries.erase(it);
    }
    QObject::disconnect(connection);
}

// Runs from the destroyed() connection. unregisterReceiver() may already have removed the entry,
// which is why the look-up can come up empty.
void MessageRouter::receiverDestroyed(WindowHandle handle) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(handle);
    if (it == m_entries.end())
        return;
    m_handles.remove(it->receiver);
    m_entries.erase(it);
}

bool MessageRouter::post(WindowHandle handle, uint message, quintptr wParam, qintptr lParam,
                         QVariant payload) {
    if (handle == 0)
        return false;
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.constFind(handle);
    if (it == m_entries.cend())
        return false;
    auto* event = new MessageEvent(message, wParam, lParam, std::move(payload));
    // Marks the event as handed over. MessageEvent::cast() or its destructor acquires it on the
    // receiving side.
    ThreadHandOver::release(event);
    // postEvent() takes ownership of the event. The lock is still held here, so the receiver
    // cannot finish being destroyed before the event is queued.
    QCoreApplication::postEvent(it->receiver, event);
    return true;
}

bool MessageRouter::send(WindowHandle handle, uint message, quintptr wParam, qintptr lParam,
                         QVariant payload) {
    // Delegates to post(), so send() never waits for the receiver.
    return post(handle, message, wParam, lParam, std::move(payload));
}

bool MessageRouter::isAlive(WindowHandle handle) const {
    std::lock_guard lock(m_mutex);
    return m_entries.contains(handle);
}
