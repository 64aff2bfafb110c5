#pragma once

#include "core/Constants.h"
#include "core/GuardedCall.h"
#include "core/Log.h"
#include "webapi/CRequestPara.h"
#include "webapi/DeliveryAfterRun.h"
#include "webapi/RequestGate.h"
#include "webapi/RequestTypes.h"
#include "webapi/Webapi_base_New.h"

#include <QByteArray>

#include <utility>

// A request object as the dispatcher owns it: the request class itself, plus two guarantees the
// dispatcher's bookkeeping rests on.
// - Every run ends with a result: a run whose description or own exchange throws delivers
//   ERR_REQUEST_FAILED instead of vanishing in the worker, so its window is still answered.
// - When the run is over (its result delivered and OnResponse returned), the run's hold on the
//   kind is released, so the next run of the kind never overlaps the end of this one. The result
//   message goes out only after that release (DeliveryAfterRun), so the window that handles it
//   finds the kind free of this run and starts its next run on its own thread.
template <class Request>
class DispatchedRequest final : public Request {
public:
    template <class... Args>
    DispatchedRequest(RequestGate* gate, int kind, WebAPI_Callback* callback, Args&&... args)
        : Request(callback, std::forward<Args>(args)...), m_gate(gate), m_kind(kind) {}

    CRequestPara* GetRequestPara() override {
        CRequestPara* para = nullptr;
        guardedCall([&] { para = Request::GetRequestPara(); },
                    failureLog("describing the request failed: "));
        m_described = para != nullptr;
        if (m_described)
            return para;
        // Not a post, so Run asks DoRequest, which reports the failure.
        m_failedPara = CRequestPara();
        m_failedPara.method = 0;
        return &m_failedPara;
    }

    qint32 DoRequest() override {
        qint32 status = ERR_REQUEST_FAILED;
        if (m_described)
            guardedCall([&] { status = Request::DoRequest(); }, failureLog("request failed: "));
        return status;
    }

    void OnResponse(qint32 status) override {
        // Declared first: its messages are sent after the release below.
        DeliveryAfterRun held;
        guardedCall([&] { Request::OnResponse(status); },
                    failureLog("delivering the result failed: "));
        // Nothing of this object is touched after the release: the next run may start at once.
        RequestGate* gate = m_gate;
        const int kind = m_kind;
        if (gate)
            gate->release(kind);
    }

private:
    static auto failureLog(const char* what) {
        return [what](const QString& why) {
            writeLog(LogLevel::Error, Const::kLogAdapter, what + why.toUtf8());
        };
    }

    RequestGate* m_gate;
    const int m_kind;
    bool m_described = true;
    CRequestPara m_failedPara;
};
