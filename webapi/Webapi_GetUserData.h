#pragma once

#include "webapi/TokenPara.h"
#include "webapi/Webapi_base_New.h"

#include "core/CUserData.h"

#include <QString>
#include <QtGlobal>

// Parameters of a profile request by name: the member's own token, the text asked about and
// what it is (0 a user name, 1 a member-lookup query: user code, landline or mobile number).
struct UserDataPara : public TokenPara {
    QString username;
    qint32 qtype = 0;
};

// Fetches a member's profile by user name, or looks a member up ("user/get_user_data",
// REQ_GET_USER_DATA). The result's `value` is the query kind, so the dispatcher can tell the
// profile dialog's question from the lookup dialog's; both read mUserData.
class Webapi_GetUserData : public Webapi_base_New {
public:
    explicit Webapi_GetUserData(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    CUserData mUserData;  // of the last reply that parsed with status 0
    UserDataPara mPara;
};
