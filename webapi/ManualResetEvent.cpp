/*
 * A flag under a mutex with a condition variable. set wakes every waiter and the flag stays set
 * until reset, so any wait started after set returns at once.
 */
#include "webapi/ManualResetEvent.h"

ManualResetEvent::ManualResetEvent(bool initiallySet) : m_set(initiallySet) {}

void ManualResetEvent::set() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_set = true;
    }
    // Notifying after the lock is released lets the woken waiters take the lock at once.
    m_changed.notify_all();
}

void ManualResetEvent::reset() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_set = false;
}

bool ManualResetEvent::isSet() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_set;
}

bool ManualResetEvent::wait(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(m_mutex);
    return m_changed.wait_for(guard, timeout, [this] { return m_set; });
}
