#pragma once

#include "feed/FeedTransport.h"
#include "feed/Webapi_getData_New.h"

#include <mutex>

class GlobalValUtil;
class ServiceUrlTable;

// The feed's requests sent to the service: one Webapi_getData_New per request, run on the
// calling thread.
class WebFeedTransport : public FeedTransport {
public:
    // `globals` and `urlTable`: where the request reads the session state and its address (the
    // process-wide instances when null).
    explicit WebFeedTransport(GlobalValUtil* globals = nullptr,
                              ServiceUrlTable* urlTable = nullptr);
    ~WebFeedTransport() override;

    TDataCallback_tag Run(const FeedRequestPara& para) override;
    void Abort() override;

    // Runs every request through `exchange` in place of the HTTPS one (benchmarks, tests of the
    // reply handling); an empty one restores HTTPS. Set it before the feed runs.
    void SetExchange(Webapi_getData_New::Exchange exchange);
    // The date rows are shortened against ("yyyy-MM-dd"); empty: today.
    void SetToday(const QString& today);

private:
    GlobalValUtil* mGlobals;
    ServiceUrlTable* mUrlTable;
    Webapi_getData_New::Exchange mExchange;
    QString mToday;

    std::mutex mLock;  // guards mRunning and mAborted
    Webapi_getData_New* mRunning = nullptr;
    bool mAborted = false;
};
