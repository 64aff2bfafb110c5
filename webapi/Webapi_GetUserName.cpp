#include "webapi/Webapi_GetUserName.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/MiscUtil.h"

namespace {

constexpr int GetUserNameUrlIndex = 6;

}  // namespace

Webapi_GetUserName::Webapi_GetUserName(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetUserName::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    requestPara.setOrdinaryTimeouts();
    requestPara.url = util ? util->urls[GetUserNameUrlIndex] : QByteArray();
    requestPara.postData = QStringLiteral("token=") +
                           QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
                           QStringLiteral("&userid=") + QString::number(mPara.userid);
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_GetUserName::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status != 0)
        return envelope.status;
    // A name is a string (or digits); an object or array in its place is a broken reply.
    if (envelope.data.isObject() || envelope.data.isArray())
        throw ParseError("reply \"data\" is not a user name");
    mUserName = ReadText(envelope.object, Const::kReplyData);
    return envelope.status;
}

void Webapi_GetUserName::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_GET_USER_NAME;
    data.code = status;
    data.text = mUserName;
    if (callback)
        callback->OnCallback(data);
}
