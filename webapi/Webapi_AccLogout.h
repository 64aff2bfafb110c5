#pragma once

#include "webapi/TokenPara.h"
#include "webapi/Webapi_base_New.h"

// Parameters of a logout: the member's token and whether the service keeps re-posting the
// member's scheduled repeat posts while the member is offline (the setting "KeepRepeat").
struct LogoutPara : public TokenPara {
    bool keepRepeat = false;
};

// Logs the member out ("user/logout", REQ_LOGOUT). The dispatcher writes mPara and calls
// DoRequest directly on its own thread (the UI thread, also while the program closes) and drops
// the result, so DoRequest must come back within bounded time whatever the service does.
class Webapi_AccLogout : public Webapi_base_New {
public:
    explicit Webapi_AccLogout(WebAPI_Callback* callback);

    // One POST of "token" and "keepRepeat". 0 once the exchange has ended, however it ended (an
    // unreachable service, an error status and a refusal included); -1 when the transport
    // raised. The reply is not looked at.
    qint32 DoRequest() override;
    void OnResponse(qint32 status) override;
    // The pooled form (token only), which the dispatcher never runs.
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    LogoutPara mPara;

    // Limits of DoRequest's exchange. The per-phase limits are the transport's (connect, and how
    // long sending or receiving may stall); mOverallLimit (ms, 0 none) caps the whole exchange,
    // so a service that keeps trickling bytes cannot hold the caller either.
    CTimeoutPara mTimeouts = CTimeoutPara::ordinary();
    qint32 mOverallLimit = 45000;
};
