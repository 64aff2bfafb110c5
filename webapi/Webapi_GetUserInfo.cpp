#include "webapi/Webapi_GetUserInfo.h"

#include "core/FormEncoding.h"
#include "core/MiscUtil.h"
#include "webapi/UserDataReply.h"

namespace {

constexpr int GetUserInfoUrlIndex = 4;

}  // namespace

Webapi_GetUserInfo::Webapi_GetUserInfo(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetUserInfo::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    requestPara.setOrdinaryTimeouts();
    requestPara.url = util ? util->urls[GetUserInfoUrlIndex] : QByteArray();
    requestPara.postData = QStringLiteral("token=") +
                           QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
                           QStringLiteral("&userid=") + QString::number(mPara.userid);
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_GetUserInfo::ParseResponse(const QString& reply) {
    return ParseUserDataReply(reply, mUserData);
}

void Webapi_GetUserInfo::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_GET_USER_INFO;
    data.code = status;
    data.userData = mUserData;
    if (callback)
        callback->OnCallback(data);
}
