#include "webapi/Webapi_repeatPost.h"

#include "core/JsonWriter.h"
#include "core/MiscUtil.h"

namespace {

constexpr int kUrlIndex = 15;

}  // namespace

Webapi_repeatPost::Webapi_repeatPost(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_repeatPost::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_REPEAT_POST;
    data.code = status;
    if (callback)
        callback->OnCallback(data);
}

CRequestPara* Webapi_repeatPost::GetRequestPara() {
    const MiscUtil* misc = MiscUtil::instance();
    requestPara.setOrdinaryTimeouts();
    requestPara.url = misc ? misc->urls[kUrlIndex] : QByteArray();
    // Every member is a JSON string, the numbers included.
    JsonWriter json;
    json.beginObject()
        .member("token", QString::fromUtf8(mPara.token))
        .member("parentid", QString::number(mPara.parentid))
        .member("userid", QString::number(mPara.userid))
        .member("type", QString::number(mPara.type))
        .member("content", mPara.content)
        .member("timeType", QString::number(mPara.timeType))
        .member("timeInterval", QString::number(mPara.timeInterval))
        .member("times", QString::number(mPara.times))
        .endObject();
    requestPara.postData = json.toString();
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType = QStringLiteral("application/json");
    return &requestPara;
}

qint32 Webapi_repeatPost::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status == 0)
        mRepeatId = ReadInt(envelope.object, QStringLiteral("data"));
    return envelope.status;
}
