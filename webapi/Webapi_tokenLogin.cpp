#include "webapi/Webapi_tokenLogin.h"

#include "core/FormEncoding.h"
#include "core/MiscUtil.h"
#include "webapi/AccountReply.h"

namespace {

constexpr int TokenLoginUrlIndex = 11;
constexpr CTimeoutPara TokenLoginTimeouts{0, 15000, 15000, 15000};

}  // namespace

Webapi_tokenLogin::Webapi_tokenLogin(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

CRequestPara* Webapi_tokenLogin::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    static_cast<CTimeoutPara&>(requestPara) = TokenLoginTimeouts;
    requestPara.url = util ? util->urls[TokenLoginUrlIndex] : QByteArray();
    requestPara.postData =
        QStringLiteral("token=") + QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)) +
        QStringLiteral("&OS=") + (util ? FormEncoding::encode(util->osVersion) : QString()) +
        QStringLiteral("&username=") + FormEncoding::encode(mPara.username) +
        QStringLiteral("&password=") + FormEncoding::encode(mPara.password) +
        QStringLiteral("&deviceid=") + FormEncoding::encode(mPara.deviceid) +
        // Form-encoded already, with its own leading "&".
        (util ? util->machineInfo : QString());
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_tokenLogin::ParseResponse(const QString& reply) {
    // A token login never replaces the token the password login keeps.
    QString unusedToken;
    return ParseAccountReply(reply, unusedToken, REQ_TOKEN_LOGIN);
}

void Webapi_tokenLogin::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_TOKEN_LOGIN;
    data.code = status;
    if (callback)
        callback->OnCallback(data);
}
