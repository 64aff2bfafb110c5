#pragma once

#include "webapi/TokenPara.h"
#include "webapi/Webapi_base_New.h"

#include <QString>

// Parameters of a login with the saved token: the token, then the saved user name and password
// and the device id.
struct TokenLoginPara : public TokenPara {
    QString username;
    QString password;
    QString deviceid;
};

// Logs a member in with the saved token ("user/token_login", REQ_TOKEN_LOGIN) on a pool worker.
// A successful reply fills the current member record; the token is not taken from the reply.
// The dispatcher writes mPara before it queues the object.
class Webapi_tokenLogin : public Webapi_base_New {
public:
    explicit Webapi_tokenLogin(WebAPI_Callback* callback);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    TokenLoginPara mPara;
};
