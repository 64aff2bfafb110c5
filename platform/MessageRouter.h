#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QVariant>

#include <mutex>

// A receiver's address, as a window handle was: 0 means none, and a handle is never reused.
using WindowHandle = quintptr;

// Delivers numbered messages to registered receivers through their event queues, from any thread.
// A receiver gets MessageEvent events (see MessageEvent::cast) in the order they were posted.
// A message for a receiver that is gone is dropped; no sender ever waits for a receiver.
class MessageRouter {
public:
    static MessageRouter& instance();

    // Registers `receiver` and returns its handle (the same handle when it is registered already).
    // The entry goes away by itself when the object is destroyed. Returns 0 for nullptr.
    WindowHandle registerReceiver(QObject* receiver);
    void unregisterReceiver(WindowHandle handle);

    // Queues the message for the receiver and returns at once. False (and nothing is queued) for
    // handle 0, an unknown handle or a receiver that has been destroyed or unregistered.
    bool post(WindowHandle handle, uint message, quintptr wParam = 0, qintptr lParam = 0,
              QVariant payload = {});

    // The same delivery as post(): the receiver handles the message later on its own thread and
    // the sender does not wait for it.
    bool send(WindowHandle handle, uint message, quintptr wParam = 0, qintptr lParam = 0,
              QVariant payload = {});

    bool isAlive(WindowHandle handle) const;

private:
    MessageRouter() = default;
    Q_DISABLE_COPY_MOVE(MessageRouter)

    void receiverDestroyed(WindowHandle handle);

    struct Entry {
        QObject* receiver = nullptr;
        QMetaObject::Connection destroyedConnection;
    };

    // Guards the table, and is held while an event is posted so that a receiver cannot finish
    // being destroyed between the look-up and the post.
    mutable std::mutex m_mutex;
    QHash<WindowHandle, Entry> m_entries;
    QHash<QObject*, WindowHandle> m_handles;
    WindowHandle m_lastHandle = 0;
};
