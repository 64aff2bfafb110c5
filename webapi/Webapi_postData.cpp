#include "webapi/Webapi_postData.h"

#include "core/Constants.h"
#include "core/JsonWriter.h"
#include "core/MiscUtil.h"

namespace {

constexpr int UploadUrlIndex = 13;
constexpr CTimeoutPara UploadTimeouts{0, 15000, 15000, 15000};

}  // namespace

Webapi_postData::Webapi_postData(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_postData::GetRequestPara() {
    mContent = mPara.content;
    mType = mPara.type;

    const MiscUtil* util = MiscUtil::instance();
    static_cast<CTimeoutPara&>(requestPara) = UploadTimeouts;
    requestPara.url = util ? util->urls[UploadUrlIndex] : QByteArray();
    JsonWriter body;
    body.beginObject()
        .member("token", QString::fromUtf8(mPara.token))
        .member("userid", QString::number(mPara.userid))
        .member("type", QString::number(mPara.type))
        .member("content", mPara.content)
        .endObject();
    requestPara.postData = body.toString();
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType = QStringLiteral("application/json");
    return &requestPara;
}

qint32 Webapi_postData::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status == 0)
        mNewMsgId = ReadInt(envelope.object, Const::kReplyData);
    return envelope.status;
}

void Webapi_postData::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_POST_DATA;
    data.code = status;
    data.value = mType;
    data.newId = mNewMsgId;
    data.text = mContent;
    if (callback)
        callback->OnCallback(data);
}
