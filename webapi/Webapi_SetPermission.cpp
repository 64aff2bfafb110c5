#include "webapi/Webapi_SetPermission.h"

#include "core/FormEncoding.h"
#include "core/MiscUtil.h"

namespace {

constexpr int SetPermissionUrlIndex = 8;

}  // namespace

Webapi_SetPermission::Webapi_SetPermission(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_SetPermission::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    requestPara.setOrdinaryTimeouts();
    requestPara.url = util ? util->urls[SetPermissionUrlIndex] : QByteArray();
    requestPara.postData = QStringLiteral("token=") +
                           QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
                           QStringLiteral("&userid=") + QString::number(mPara.userid) +
                           QStringLiteral("&permission=") + QString::number(mPara.permission);
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_SetPermission::ParseResponse(const QString& reply) {
    return ParseEnvelope(reply).status;
}

void Webapi_SetPermission::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_SET_PERMISSION;
    data.code = status;
    if (callback)
        callback->OnCallback(data);
}
