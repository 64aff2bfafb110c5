#pragma once

#include "webapi/DeliveryReceipt.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Keeps the runs of each request kind apart. The dispatcher owns one request object per kind and
// reuses it, and a window reads the result from that object after its message has arrived; so a
// kind may start again only when its previous run has ended AND every message about its result
// has been handled. Each of these is a hold on the kind; a start made while the kind is held is
// queued (with copies of its parameters) and runs once the last hold is released.
//
// Thread-safe. Queued starts run on the thread that releases the last hold, under the gate's
// lock: a start only writes parameters and hands the object to the pool, and must not call back
// into the gate.
class RequestGate : public std::enable_shared_from_this<RequestGate> {
public:
    // Writes a run's parameters into the request object and hands it to the pool.
    using Start = std::function<void()>;

    explicit RequestGate(int kindCount);
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // Runs `start` at once, with a hold for the run, when the kind is free; otherwise queues it
    // behind the starts already waiting. False (and nothing runs) once the gate is closed.
    bool submit(int kind, Start start);

    // Holds the kind (a result being delivered), and lets go of it. The last release starts the
    // oldest queued run of the kind, unless the gate is closed.
    void acquire(int kind);
    void release(int kind);

    // A hold that lasts as long as the receipt or any copy of it; for the payload of a posted
    // message. Releasing it after the gate is gone does nothing.
    DeliveryReceipt receipt(int kind);
    // Turns a hold the caller has already taken into such a receipt: the kind stays held without
    // a gap, and the caller no longer releases that hold itself.
    DeliveryReceipt handOver(int kind);

    // Runs `action` under the gate's lock when the kind holds nothing and nothing is queued for
    // it; true when it ran. For writing into a request object from outside a start.
    bool runIfIdle(int kind, const std::function<void()>& action);

    // From now on nothing starts: queued starts are dropped and later submits refused.
    void close();
    bool isOpen() const;

    // Snapshots, for diagnostics and tests.
    int holds(int kind) const;
    int queued(int kind) const;

private:
    struct Slot {
        int holds = 0;
        std::deque<Start> queued;
    };

    bool validKind(int kind) const { return kind >= 0 && size_t(kind) < m_slots.size(); }

    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
    bool m_closed = false;
};
