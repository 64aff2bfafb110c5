/*
 * Fetches a member's profile by user id: the token-and-user form goes out, ParseUserDataReply
 * fills mUserData, and OnResponse delivers a copy of it in userData.
 */
#include "webapi/Webapi_GetUserInfo.h"

#include "webapi/UserDataReply.h"

Webapi_GetUserInfo::Webapi_GetUserInfo(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_GetUserInfo::GetRequestPara() {
    return FormPost(ServiceUrl::GetUserInfo, mPara.tokenAndUserForm());
}

qint32 Webapi_GetUserInfo::ParseResponse(const QString& reply) {
    return ParseUserDataReply(reply, mUserData);
}

void Webapi_GetUserInfo::OnResponse(qint32 status) {
    Deliver(REQ_GET_USER_INFO, status,
            [this](TDataCallback_tag& data) { data.userData = mUserData; });
}
