#include "webapi/Webapi_GetPermission.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/MiscUtil.h"

namespace {

constexpr int GetPermissionUrlIndex = 7;

}  // namespace

Webapi_GetPermission::Webapi_GetPermission(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetPermission::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    requestPara.setOrdinaryTimeouts();
    requestPara.url = util ? util->urls[GetPermissionUrlIndex] : QByteArray();
    requestPara.postData = QStringLiteral("token=") +
                           QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
                           QStringLiteral("&userid=") + QString::number(mPara.userid);
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_GetPermission::ParseResponse(const QString& reply) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    if (envelope.status == 0)
        mResult = ReadInt(envelope.object, Const::kReplyData);
    return envelope.status;
}

void Webapi_GetPermission::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_GET_PERMISSION;
    data.code = status;
    data.value = mResult;
    if (callback)
        callback->OnCallback(data);
}
