/*
 * Logs a member in: SetPara stores the credentials, GetRequestPara posts them with the device id
 * and a machine description, ParseAccountReply reads the token into mToken, and OnResponse
 * delivers only type and status.
 */
#include "webapi/Webapi_accountLogin.h"

#include "core/FormEncoding.h"
#include "core/MiscUtil.h"
#include "webapi/AccountReply.h"

Webapi_accountLogin::Webapi_accountLogin(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_accountLogin::SetPara(const QString& username, const QByteArray& password,
                                  const QByteArray& deviceid) {
    mPara.username = username;
    mPara.password = password;
    mPara.deviceid = deviceid;
    // mUserName and mPassword keep copies beside mPara for the dialog that reads them after the
    // result.
    mUserName = username;
    mPassword = password;
}

CRequestPara* Webapi_accountLogin::GetRequestPara() {
    // Without a MiscUtil instance the body ends in an empty "&OS=".
    const MiscUtil* util = MiscUtil::instance();
    // The machine description is form-encoded already and starts with its own "&".
    return FormPost(
        ServiceUrl::Login,
        QStringLiteral("username=") + FormEncoding::encode(mPara.username) +
            QStringLiteral("&password=") +
            QString::fromLatin1(FormEncoding::encodeUtf8(mPara.password)) +
            QStringLiteral("&deviceid=") +
            QString::fromLatin1(FormEncoding::encodeUtf8(mPara.deviceid)) + QStringLiteral("&OS=") +
            (util ? FormEncoding::encode(util->osVersion) + util->machineInfo : QString()));
}

qint32 Webapi_accountLogin::ParseResponse(const QString& reply) {
    return ParseAccountReply(reply, mToken, REQ_LOGIN);
}

void Webapi_accountLogin::OnResponse(qint32 status) {
    Deliver(REQ_LOGIN, status);
}
