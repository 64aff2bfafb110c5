#pragma once

#include "webapi/Webapi_base_New.h"

#include <QByteArray>
#include <QString>

// Parameters of a password login. The password and the device id are UTF-8 text.
struct AccountLoginPara {
    QString username;
    QByteArray password;
    QByteArray deviceid;
};

// Logs a member in with user name and password ("user/login", REQ_LOGIN) on a pool worker. A
// successful reply fills the current member record and mToken; the login dialog then reads
// mToken, mUserName and mPassword.
class Webapi_accountLogin : public Webapi_base_New {
public:
    explicit Webapi_accountLogin(WebAPI_Callback* callback);

    // Parameters of the next run; also what the login dialog reads back after the result.
    void SetPara(const QString& username, const QByteArray& password, const QByteArray& deviceid);

    void OnResponse(qint32 status) override;
    CRequestPara* GetRequestPara() override;
    qint32 ParseResponse(const QString& reply) override;

    QString mToken;        // token of the last successful login; never cleared
    QString mUserName;     // user name of the last started login
    QByteArray mPassword;  // password of the last started login
    AccountLoginPara mPara;
};
