#include "webapi/Webapi_GetUserData.h"

#include "core/FormEncoding.h"
#include "core/MiscUtil.h"
#include "webapi/UserDataReply.h"

namespace {

constexpr int GetUserDataUrlIndex = 5;

}  // namespace

Webapi_GetUserData::Webapi_GetUserData(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetUserData::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    requestPara.setOrdinaryTimeouts();
    requestPara.url = util ? util->urls[GetUserDataUrlIndex] : QByteArray();
    requestPara.postData = QStringLiteral("token=") +
                           QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
                           QStringLiteral("&username=") + FormEncoding::encode(mPara.username) +
                           QStringLiteral("&qtype=") + QString::number(mPara.qtype);
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_GetUserData::ParseResponse(const QString& reply) {
    return ParseUserDataReply(reply, mUserData);
}

void Webapi_GetUserData::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_GET_USER_DATA;
    data.code = status;
    data.value = mPara.qtype;
    data.userData = mUserData;
    if (callback)
        callback->OnCallback(data);
}
