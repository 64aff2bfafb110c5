/*
 * Keeps a process-wide table of live queues plus the queues themselves. The constructor registers
 * each queue under a fresh id and the destructor unregisters it before closing, so postTo()
 * reaches a queue only while it exists. Every queue method runs under the queue's own mutex:
 * post() appends and wakes one waiter, the get() overloads wait on the condition variable, and
 * close() ends every wait.
 */
#include "platform/ThreadMessageQueue.h"

#include <QHash>

#include <algorithm>

namespace {

// Live queues by id. Lock order: this table, then a queue's own mutex.
struct QueueTable {
    std::mutex mutex;
    QHash<quint32, ThreadMessageQueue*> queues;
    quint32 lastId = 0;
};

QueueTable& queueTable() {
    // Never destroyed: a queue may outlive function statics during exit.
    static QueueTable* const table = new QueueTable;
    return *table;
}

}  // namespace

ThreadMessageQueue::ThreadMessageQueue() {
    QueueTable& table = queueTable();
    std::lock_guard lock(table.mutex);
    // Skips 0 and any id still registered: after lastId wraps from 4294967295 to 0, the next id is
    // 1, or 2 if 1 is still live.
    do {
        ++table.lastId;
    } while (table.lastId == 0 || table.queues.contains(table.lastId));
    m_id = table.lastId;
    table.queues.insert(m_id, this);
}

ThreadMessageQueue::~ThreadMessageQueue() {
    {
        QueueTable& table = queueTable();
        std::lock_guard lock(table.mutex);
        // Unregistered before closing, so from here postTo() can no longer reach this queue.
        table.queues.remove(m_id);
    }
    close();
}

bool ThreadMessageQueue::post(uint message, quintptr wParam, qintptr lParam, QVariant payload) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_messages.push_back(ThreadMessage{message, wParam, lParam, std::move(payload)});
    }
    // Notified after the mutex is released, so the woken getter does not block straight away on
    // it.
    m_wake.notify_one();
    return true;
}

bool ThreadMessageQueue::takeLocked(ThreadMessage& out) {
    if (m_closed || m_messages.empty())
        return false;
    out = std::move(m_messages.front());
    m_messages.pop_front();
    return true;
}

bool ThreadMessageQueue::get(ThreadMessage& out) {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_closed || !m_messages.empty(); });
    return takeLocked(out);
}

bool ThreadMessageQueue::get(ThreadMessage& out, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // A negative timeout is clamped to zero, which checks once without waiting; if time runs out
    // with nothing queued, takeLocked() returns false.
    m_wake.wait_for(lock, std::max(timeout, std::chrono::milliseconds(0)),
                    [this] { return m_closed || !m_messages.empty(); });
    return takeLocked(out);
}

bool ThreadMessageQueue::peek(ThreadMessage& out, bool remove) {
    std::lock_guard lock(m_mutex);
    if (m_closed || m_messages.empty())
        return false;
    if (remove)
        return takeLocked(out);
    out = m_messages.front();
    return true;
}

void ThreadMessageQueue::close() {
    std::deque<ThreadMessage> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_messages);
    }
    m_wake.notify_all();
    // `dropped` goes here, outside the lock: a payload's destructor may do anything.
}

bool ThreadMessageQueue::isClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

bool ThreadMessageQueue::postTo(quint32 id, uint message, quintptr wParam, qintptr lParam,
                                QVariant payload) {
    QueueTable& table = queueTable();
    std::lock_guard lock(table.mutex);
    ThreadMessageQueue* const queue = table.queues.value(id);
    // The table lock is held through post(), so the queue cannot be unregistered and destroyed
    // between the lookup and the post.
    return queue != nullptr && queue->post(message, wParam, lParam, std::move(payload));
}
