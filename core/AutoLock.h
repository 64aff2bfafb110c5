#pragma once

#include <mutex>

// The core's critical section: recursive, so a thread that already holds it may take it again
// (the XMPP client re-enters its own lock).
using CriticalSection = std::recursive_mutex;

// Scoped lock: takes the given lock (if any) on construction and releases it on destruction.
// Works with any lockable type (CriticalSection, std::mutex, QMutex, ...).
class AutoLock {
public:
    AutoLock() = default;

    template <typename Lockable>
    explicit AutoLock(Lockable* lock) {
        if (!lock)
            return;
        lock->lock();
        mLock = lock;
        mUnlock = [](void* held) { static_cast<Lockable*>(held)->unlock(); };
    }

    ~AutoLock() { release(); }

    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

    // Leaves the section early; the destructor then does nothing.
    void release() {
        if (mLock)
            mUnlock(mLock);
        mLock = nullptr;
        mUnlock = nullptr;
    }

    bool holds() const { return mLock != nullptr; }

private:
    void* mLock = nullptr;
    void (*mUnlock)(void*) = nullptr;
};
