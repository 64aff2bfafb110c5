#pragma once

#include "webapi/Webapi_base_New.h"

#include <QByteArray>
#include <QString>

#include <atomic>

// A request for tests of the base: posts `body` to `url` with the given time-outs, reads the
// envelope and, for status 0, an integer "data". Results are committed only when the whole reply
// parsed, as every request class does. With a method other than 1 it runs DoRequest instead,
// which returns `doRequestStatus`.
class ScriptedRequest : public Webapi_base_New {
public:
    // A type code no real request uses.
    static constexpr qint32 Type = 990;

    ScriptedRequest(WebAPI_Callback* callback, QByteArray url);

    QByteArray url;
    QString body;
    QString contentType;
    CTimeoutPara timeouts{0, 15000, 15000, 15000};
    qint32 method = CRequestPara::PostMethod;
    qint32 doRequestStatus = 0;
    std::atomic<int> doRequestCalls{0};

    // Results of the last reply that parsed.
    qint32 mData = 0;
    QString mMsg;

    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;
    qint32 DoRequest() override;
    void OnResponse(qint32 status) override;

    using Webapi_base_New::Exchange;
    using Webapi_base_New::ExchangeResult;
    using Webapi_base_New::PostVia;
};
