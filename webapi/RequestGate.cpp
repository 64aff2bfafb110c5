/*
 * Keeps each request kind to one run at a time, using a hold count and a queue of pending starts
 * per kind, all under one mutex. submit, acquire and release move a kind between free and held.
 * When the last hold is released, the oldest queued start is popped and run, and it takes a new
 * hold. Receipts release through a weak reference, so a release after the gate is gone does
 * nothing. close empties every queue and refuses later starts.
 */
#include "webapi/RequestGate.h"

// A non-positive count gives no slots, so every kind is invalid and every submit is refused.
RequestGate::RequestGate(int kindCount) : m_slots(size_t(kindCount > 0 ? kindCount : 0)) {}

bool RequestGate::submit(int kind, Start start) {
    std::lock_guard guard(m_mutex);
    if (m_closed || !validKind(kind))
        return false;
    Slot& slot = m_slots[size_t(kind)];
    // Also checking the queue keeps arrival order: a new start never overtakes starts already
    // waiting.
    if (slot.holds > 0 || !slot.queued.empty()) {
        slot.queued.push_back(std::move(start));
        return true;
    }
    // The hold is taken before the start runs, so anything the start triggers sees the kind as
    // held.
    slot.holds = 1;
    if (start)
        start();
    return true;
}

void RequestGate::acquire(int kind) {
    std::lock_guard guard(m_mutex);
    if (validKind(kind))
        ++m_slots[size_t(kind)].holds;
}

void RequestGate::release(int kind) {
    Start dropped;
    {
        std::lock_guard guard(m_mutex);
        if (!validKind(kind))
            return;
        Slot& slot = m_slots[size_t(kind)];
        if (slot.holds > 0)
            --slot.holds;
        // With holds left, or with the gate closed, nothing is started and the kind simply stays
        // as it is.
        if (slot.holds > 0 || slot.queued.empty() || m_closed)
            return;
        Start next = std::move(slot.queued.front());
        slot.queued.pop_front();
        // The hold passes straight to the next run, so the kind is never free between two queued
        // runs.
        slot.holds = 1;
        if (next)
            next();
        // The start's captured parameters are freed outside the lock.
        dropped = std::move(next);
    }
}

DeliveryReceipt RequestGate::receipt(int kind) {
    // The hold must exist before handOver, which only wraps the release of a hold the caller
    // already has.
    acquire(kind);
    return handOver(kind);
}

DeliveryReceipt RequestGate::handOver(int kind) {
    // This only yields a live pointer when the gate is owned by a shared_ptr; otherwise the
    // receipt's release does nothing.
    std::weak_ptr<RequestGate> gate = weak_from_this();
    return DeliveryReceipt([gate, kind] {
        if (const std::shared_ptr<RequestGate> alive = gate.lock())
            alive->release(kind);
    });
}

bool RequestGate::runIfIdle(int kind, const std::function<void()>& action) {
    std::lock_guard guard(m_mutex);
    if (!validKind(kind))
        return false;
    const Slot& slot = m_slots[size_t(kind)];
    if (slot.holds > 0 || !slot.queued.empty())
        return false;
    if (action)
        action();
    return true;
}

void RequestGate::close() {
    // The starts are moved out so that they are destroyed after the lock is released.
    std::deque<Start> dropped;
    {
        std::lock_guard guard(m_mutex);
        m_closed = true;
        for (Slot& slot : m_slots)
            dropped.insert(dropped.end(), std::make_move_iterator(slot.queued.begin()),
                           std::make_move_iterator(slot.queued.end()));
        for (Slot& slot : m_slots)
            slot.queued.clear();
    }
}

bool RequestGate::isOpen() const {
    std::lock_guard guard(m_mutex);
    return !m_closed;
}

int RequestGate::holds(int kind) const {
    std::lock_guard guard(m_mutex);
    return validKind(kind) ? m_slots[size_t(kind)].holds : 0;
}

int RequestGate::queued(int kind) const {
    std::lock_guard guard(m_mutex);
    return validKind(kind) ? int(m_slots[size_t(kind)].queued.size()) : 0;
}
