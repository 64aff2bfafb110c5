/*
 * Orders the repeated publication of a message as a JSON POST under REQ_REPEAT_POST.
 * GetRequestPara writes every field of mPara and puts mTimeouts on the request. ParseResponse
 * reads the reply's integer data into mRepeatId, where the caller reads it, since OnResponse
 * passes on only the status.
 */
#include "webapi/Webapi_repeatPost.h"

#include "core/JsonWriter.h"

Webapi_repeatPost::Webapi_repeatPost(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_repeatPost::OnResponse(qint32 status) {
    Deliver(REQ_REPEAT_POST, status);
}

CRequestPara* Webapi_repeatPost::GetRequestPara() {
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
    CRequestPara* request = JsonPost(ServiceUrl::PutRepeatUpload, json.toString());
    // Only the CTimeoutPara base of the request is overwritten, so the URL and body stay as
    // JsonPost set them.
    static_cast<CTimeoutPara&>(*request) = mTimeouts;
    return request;
}

qint32 Webapi_repeatPost::ParseResponse(const QString& reply) {
    return ParseIntData(reply, mRepeatId);
}
