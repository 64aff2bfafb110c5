#pragma once

#include <functional>
#include <vector>

// Holds back the result messages a request run sends while it ends, until the run has let go of
// its request kind. Without it a window woken by the message may handle it and start the next run
// of the kind while the worker still holds the kind: the start is then queued and has to wait
// for the worker to be scheduled again, which on a loaded machine adds a full scheduling delay to
// every request.
//
// One is open per thread at a time, on the stack of the code that ends a run (the dispatched
// request's OnResponse); what it holds is sent, in order, when it is destroyed. Sends made on a
// thread with none open go out at once.
class DeliveryAfterRun {
public:
    DeliveryAfterRun();
    ~DeliveryAfterRun();
    DeliveryAfterRun(const DeliveryAfterRun&) = delete;
    DeliveryAfterRun& operator=(const DeliveryAfterRun&) = delete;

    // Runs `send` when the one open on this thread closes, or at once when none is open.
    static void send(std::function<void()> send);

private:
    std::vector<std::function<void()>> m_held;
    DeliveryAfterRun* m_outer;
};
