#pragma once

#include "webapi/Webapi_base_New.h"

#include <QString>
#include <QtGlobal>

// Parameters of the user-name check: only the name (the check needs no login).
struct UsernamePara {
    QString username;
};

// Asks whether a user name is still free ("user/check_username", REQ_CHECK_USER), for the
// registration form. The result's `value` is mResult: 0 free, anything else taken.
class Webapi_CheckUser : public Webapi_base_New {
public:
    explicit Webapi_CheckUser(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    qint32 mResult = 0;  // "data" of the last successful reply
    UsernamePara mPara;
};
