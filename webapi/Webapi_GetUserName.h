#pragma once

#include "webapi/UserinfoPara.h"
#include "webapi/Webapi_base_New.h"

#include <QString>

// Fetches a member's user name by user id ("user/get_user_name", REQ_GET_USER_NAME), so a chat
// with a message's poster can be opened. The result's `text` is mUserName.
class Webapi_GetUserName : public Webapi_base_New {
public:
    explicit Webapi_GetUserName(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    QString mUserName;  // "data" of the last successful reply
    UserinfoPara mPara;
};
