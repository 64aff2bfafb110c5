/*
 * Serves base-class tests with a request whose url, body, method and time-outs are plain public
 * fields. GetRequestPara copies them into the base's parameters each time it is called.
 * ParseResponse keeps the previous data unless the status is 0. OnResponse reports each result
 * under the fixed test type code.
 */
#include "tests/webapi/ScriptedRequest.h"

ScriptedRequest::ScriptedRequest(WebAPI_Callback* callback, QByteArray url)
    : Webapi_base_New(callback), url(std::move(url)) {}

CRequestPara* ScriptedRequest::GetRequestPara() {
    // Assigns through a reference to the CTimeoutPara base, so only the time-out part of
    // requestPara is replaced and its other fields are left to the lines below.
    static_cast<CTimeoutPara&>(requestPara) = timeouts;
    requestPara.url = url;
    requestPara.postData = body;
    requestPara.method = method;
    requestPara.contentType = contentType;
    return &requestPara;
}

qint32 ScriptedRequest::ParseResponse(const QString& reply) {
    // Everything is read into locals first, so mData and mMsg are written only after every read
    // has returned.
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    qint32 data = mData;
    if (envelope.status == 0)
        data = ReadInt(envelope.object, QStringLiteral("data"));
    mData = data;
    mMsg = envelope.msg;
    return envelope.status;
}

qint32 ScriptedRequest::DoRequest() {
    ++doRequestCalls;
    return doRequestStatus;
}

void ScriptedRequest::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = Type;
    data.code = status;
    data.value = mData;
    if (callback)
        callback->OnCallback(data);
}
