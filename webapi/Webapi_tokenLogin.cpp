/*
 * Logs in with the saved token through a form POST whose body is the token, OS, user name,
 * password and device id, followed by the machine description. ParseResponse runs the reply
 * through ParseAccountReply as REQ_TOKEN_LOGIN, and OnResponse forwards the status.
 */
#include "webapi/Webapi_tokenLogin.h"

#include "core/FormEncoding.h"
#include "core/MiscUtil.h"
#include "webapi/AccountReply.h"

Webapi_tokenLogin::Webapi_tokenLogin(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_tokenLogin::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    // Without MiscUtil, "OS=" goes out empty and no machine description is appended.
    return FormPost(
        ServiceUrl::TokenLogin,
        QStringLiteral("token=") + QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
            QStringLiteral("&OS=") + (util ? FormEncoding::encode(util->osVersion) : QString()) +
            QStringLiteral("&username=") + FormEncoding::encode(mPara.username) +
            QStringLiteral("&password=") + FormEncoding::encode(mPara.password) +
            QStringLiteral("&deviceid=") + FormEncoding::encode(mPara.deviceid) +
            // Form-encoded already, with its own leading "&".
            (util ? util->machineInfo : QString()));
}

qint32 Webapi_tokenLogin::ParseResponse(const QString& reply) {
    // A token login never replaces the token the password login keeps.
    QString unusedToken;
    // The token the reply carries is written into this local and dropped when the method returns.
    return ParseAccountReply(reply, unusedToken, REQ_TOKEN_LOGIN);
}

void Webapi_tokenLogin::OnResponse(qint32 status) {
    Deliver(REQ_TOKEN_LOGIN, status);
}
