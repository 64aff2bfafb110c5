#pragma once

// A descriptor that another thread can make readable, so that a thread blocked in poll() on a
// socket also wakes for its command queue and its stop (an eventfd). notify() from any thread;
// the waiting thread clear()s it before it looks at what woke it, so no notification is lost.
class WakeupSignal {
public:
    WakeupSignal();
    ~WakeupSignal();
    WakeupSignal(const WakeupSignal&) = delete;
    WakeupSignal& operator=(const WakeupSignal&) = delete;

    // Readable from the first notify() until the next clear(); -1 when none could be made.
    int fd() const { return mFd; }
    // Makes fd() readable (any thread; never blocks).
    void notify();
    // Makes fd() unreadable again (the waiting thread; never blocks).
    void clear();

private:
    int mFd;
};
