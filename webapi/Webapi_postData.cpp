/*
 * Publishes one message as a JSON POST and reports it under REQ_POST_DATA. GetRequestPara copies
 * the content and kind into mContent and mType before it builds the body, so the delivered values
 * are the ones sent even if mPara changes later. ParseResponse reads the new id into mNewMsgId,
 * and OnResponse copies all three into the callback data.
 */
#include "webapi/Webapi_postData.h"

#include "core/Constants.h"
#include "core/JsonWriter.h"

Webapi_postData::Webapi_postData(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

// Only these four codes count as unanswered; 0 and every other status return false.
bool Webapi_postData::IsUnanswered(qint32 status) {
    switch (status) {
        case ERR_NO_REPLY:
        case ERR_REQUEST_FAILED:
        case ERR_OTHER_STATUS:
        case ERR_PARSE_REPLY:
            return true;
        default:
            return false;
    }
}

CRequestPara* Webapi_postData::GetRequestPara() {
    mContent = mPara.content;
    mType = mPara.type;

    JsonWriter body;
    body.beginObject()
        .member("token", QString::fromUtf8(mPara.token))
        .member("userid", QString::number(mPara.userid))
        .member("type", QString::number(mPara.type))
        .member("content", mPara.content)
        .endObject();
    CRequestPara* request = JsonPost(ServiceUrl::MsgUpload, body.toString());
    // Assigns through the CTimeoutPara base, so only the limits are replaced and the URL and body
    // JsonPost set stay.
    static_cast<CTimeoutPara&>(*request) = mTimeouts;
    return request;
}

qint32 Webapi_postData::ParseResponse(const QString& reply) {
    return ParseIntData(reply, mNewMsgId);
}

void Webapi_postData::OnResponse(qint32 status) {
    Deliver(REQ_POST_DATA, status, [this](TDataCallback_tag& data) {
        data.value = mType;
        data.newId = mNewMsgId;
        data.text = mContent;
    });
}
