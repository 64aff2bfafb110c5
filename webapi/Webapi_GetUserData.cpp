/*
 * Looks a member up by name or query: GetRequestPara builds the form from mPara,
 * ParseUserDataReply fills mUserData, and OnResponse delivers the query kind together with a copy
 * of the profile.
 */
#include "webapi/Webapi_GetUserData.h"

#include "core/FormEncoding.h"
#include "webapi/UserDataReply.h"

Webapi_GetUserData::Webapi_GetUserData(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetUserData::GetRequestPara() {
    return FormPost(ServiceUrl::GetUserData,
                    QStringLiteral("token=") +
                        QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
                        QStringLiteral("&username=") + FormEncoding::encode(mPara.username) +
                        QStringLiteral("&qtype=") + QString::number(mPara.qtype));
}

qint32 Webapi_GetUserData::ParseResponse(const QString& reply) {
    return ParseUserDataReply(reply, mUserData);
}

void Webapi_GetUserData::OnResponse(qint32 status) {
    // value carries mPara.qtype so the receiver can tell the two kinds of question apart.
    Deliver(REQ_GET_USER_DATA, status, [this](TDataCallback_tag& data) {
        data.value = mPara.qtype;
        data.userData = mUserData;
    });
}
