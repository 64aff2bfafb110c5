#pragma once

#include "webapi/UserinfoPara.h"
#include "webapi/Webapi_base_New.h"

#include "core/CUserData.h"

// Fetches a member's profile by user id ("user/get_user_info", REQ_GET_USER_INFO) for the member
// profile dialog, which reads mUserData after the result; the result record carries a copy.
class Webapi_GetUserInfo : public Webapi_base_New {
public:
    explicit Webapi_GetUserInfo(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    CUserData mUserData;  // of the last reply that parsed with status 0
    UserinfoPara mPara;
};
