#pragma once

#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

struct ThreadMessage {
    uint message = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
    QVariant payload;
};

// The message queue of one worker thread: any thread posts, the owning thread takes messages in
// the order they were posted. close() is the worker's stop path: it wakes a waiting get(), which
// then returns false, and drops what was still queued.
//
// Destroy a queue only after its owning thread has stopped waiting on it.
//
// Each queue has an id, unique while the process runs, under which postTo() reaches it for as
// long as the queue exists.
class ThreadMessageQueue {
public:
    ThreadMessageQueue();
    ~ThreadMessageQueue();
    Q_DISABLE_COPY_MOVE(ThreadMessageQueue)

    quint32 id() const { return m_id; }

    // False when the queue is closed.
    bool post(uint message, quintptr wParam = 0, qintptr lParam = 0, QVariant payload = {});

    // Waits for the next message. False when the queue is closed (or closes while waiting).
    bool get(ThreadMessage& out);
    // As get(), waiting at most `timeout`; false also when the time runs out.
    bool get(ThreadMessage& out, std::chrono::milliseconds timeout);
    // Returns the next message without waiting, if there is one; `remove` takes it off the queue.
    bool peek(ThreadMessage& out, bool remove);

    void close();
    bool isClosed() const;

    // Posts to the queue with that id; false when there is no such queue or it is closed.
    static bool postTo(quint32 id, uint message, quintptr wParam = 0, qintptr lParam = 0,
                       QVariant payload = {});

private:
    bool takeLocked(ThreadMessage& out);

    quint32 m_id = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<ThreadMessage> m_messages;
    bool m_closed = false;
};
