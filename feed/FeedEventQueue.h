#pragma once

#include <QList>
#include <QtGlobal>

#include <functional>
#include <mutex>
#include <optional>

// A locked queue of the feed's demands of one kind, oldest first. Each queued event gets the
// next sequence number of its queue; the handler takes the newest and drops the older ones, so
// a burst of demands collapses into the last. `Event` has an `mIndex` member.
template <typename Event>
class FeedEventQueue {
public:
    FeedEventQueue() = default;
    FeedEventQueue(const FeedEventQueue&) = delete;
    FeedEventQueue& operator=(const FeedEventQueue&) = delete;

    // Numbers the event and appends it; returns its number.
    qint32 Push(Event event) {
        std::lock_guard guard(mLock);
        event.mIndex = ++mLastIndex;
        mEvents.append(event);
        return event.mIndex;
    }

    // Removes and returns the newest event; nothing when the queue is empty.
    std::optional<Event> TakeLast() {
        std::lock_guard guard(mLock);
        if (mEvents.isEmpty())
            return std::nullopt;
        return mEvents.takeLast();
    }

    // Removes every event numbered below `index` for which `drop` holds, oldest first, and
    // returns them (for the caller's log lines).
    QList<Event> DropOlder(qint32 index, const std::function<bool(const Event&)>& drop = {}) {
        std::lock_guard guard(mLock);
        QList<Event> dropped;
        for (auto it = mEvents.begin(); it != mEvents.end();) {
            if (it->mIndex < index && (!drop || drop(*it))) {
                dropped.append(*it);
                it = mEvents.erase(it);
            } else {
                ++it;
            }
        }
        return dropped;
    }

    qint32 Count() const {
        std::lock_guard guard(mLock);
        return qint32(mEvents.size());
    }

    // The last number given out.
    qint32 LastIndex() const {
        std::lock_guard guard(mLock);
        return mLastIndex;
    }

    // A copy of the queued events, oldest first.
    QList<Event> Snapshot() const {
        std::lock_guard guard(mLock);
        return mEvents;
    }

    void Clear() {
        std::lock_guard guard(mLock);
        mEvents.clear();
    }

private:
    mutable std::mutex mLock;  // guards mEvents and mLastIndex
    QList<Event> mEvents;
    qint32 mLastIndex = 0;
};
