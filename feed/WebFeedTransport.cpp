/*
 * Runs one feed request on the calling thread. It builds a Webapi_getData_New from the request
 * parameters, using the process-wide globals and URL table wherever none were given, runs it
 * through the set exchange and returns the one result it delivered. Abort reaches the request in
 * flight through mRunning under mLock, and mAborted is never cleared, so every later Run aborts
 * its request before running it.
 */
#include "feed/WebFeedTransport.h"

#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"

namespace {

// Keeps the one result a request delivers.
class ResultCollector : public WebAPI_Callback {
public:
    void OnCallback(TDataCallback_tag data) override {
        result = std::move(data);
        delivered = true;
    }

    TDataCallback_tag result;
    bool delivered = false;
};

}  // namespace

WebFeedTransport::WebFeedTransport(GlobalValUtil* globals, ServiceUrlTable* urlTable)
    : mGlobals(globals), mUrlTable(urlTable) {}

WebFeedTransport::~WebFeedTransport() = default;

TDataCallback_tag WebFeedTransport::Run(const FeedRequestPara& para) {
    ResultCollector collector;
    Webapi_getData_New request(&collector, para.apiType);
    request.globals = mGlobals ? mGlobals : GlobalValUtil::instance();
    request.urlTable = mUrlTable ? mUrlTable : static_cast<ServiceUrlTable*>(MiscUtil::instance());
    request.today = mToday;
    request.dataBuf = para.dataBuf;
    request.matchBuf = para.matchBuf;
    request.SetPara(para.body, para.offset, para.msgType);
    {
        // The abort check and the registration share one lock, so an Abort racing this Run either
        // flags the request here or finds it in mRunning.
        std::lock_guard guard(mLock);
        if (mAborted)
            request.Abort();
        mRunning = &request;
    }
    request.RunWith(mExchange);
    {
        std::lock_guard guard(mLock);
        mRunning = nullptr;
    }
    if (!collector.delivered) {
        TDataCallback_tag failed;
        failed.type = para.apiType;
        failed.code = ERR_NO_REPLY;
        failed.dataBuf = para.dataBuf;
        failed.matchBuf = para.matchBuf;
        return failed;
    }
    return collector.result;
}

void WebFeedTransport::Abort() {
    std::lock_guard guard(mLock);
    mAborted = true;
    if (mRunning)
        mRunning->Abort();
}

void WebFeedTransport::SetExchange(Webapi_getData_New::Exchange exchange) {
    mExchange = std::move(exchange);
}

void WebFeedTransport::SetToday(const QString& today) {
    mToday = today;
}
