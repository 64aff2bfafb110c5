/*
 * Keeps a per-thread stack of open holders through tOpen and each holder's m_outer link. send
 * appends to the innermost holder, and the destructor restores the outer one before it runs what
 * it held.
 */
#include "webapi/DeliveryAfterRun.h"

#include "core/Constants.h"
#include "core/GuardedCall.h"
#include "core/Log.h"

namespace {

thread_local DeliveryAfterRun* tOpen = nullptr;

}  // namespace

DeliveryAfterRun::DeliveryAfterRun() : m_outer(tOpen) {
    tOpen = this;
}

DeliveryAfterRun::~DeliveryAfterRun() {
    // Because the outer holder is restored first, a send made by a held action goes outward or out
    // at once, never into the vector being looped over.
    tOpen = m_outer;
    // A send that throws must not keep the ones after it from going out.
    for (std::function<void()>& held : m_held) {
        guardedCall([&held] { held(); },
                    [](const QString& why) {
                        writeLog(LogLevel::Error, Const::kLogAdapter,
                                 "sending a result failed: " + why.toUtf8());
                    });
    }
}

void DeliveryAfterRun::send(std::function<void()> send) {
    if (!send)
        return;
    if (tOpen)
        tOpen->m_held.push_back(std::move(send));
    else
        send();
}
