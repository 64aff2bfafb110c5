#include "webapi/Webapi_accountLogin.h"

#include "core/FormEncoding.h"
#include "core/MiscUtil.h"
#include "webapi/AccountReply.h"

namespace {

constexpr int LoginUrlIndex = 9;
constexpr CTimeoutPara LoginTimeouts{0, 15000, 15000, 15000};

}  // namespace

Webapi_accountLogin::Webapi_accountLogin(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

void Webapi_accountLogin::SetPara(const QString& username, const QByteArray& password,
                                  const QByteArray& deviceid) {
    mPara.username = username;
    mPara.password = password;
    mPara.deviceid = deviceid;
    mUserName = username;
    mPassword = password;
}

CRequestPara* Webapi_accountLogin::GetRequestPara() {
    const MiscUtil* util = MiscUtil::instance();
    static_cast<CTimeoutPara&>(requestPara) = LoginTimeouts;
    requestPara.url = util ? util->urls[LoginUrlIndex] : QByteArray();
    // The machine description is form-encoded already and starts with its own "&".
    requestPara.postData =
        QStringLiteral("username=") + FormEncoding::encode(mPara.username) +
        QStringLiteral("&password=") +
        QString::fromLatin1(FormEncoding::encodeUtf8(mPara.password)) +
        QStringLiteral("&deviceid=") +
        QString::fromLatin1(FormEncoding::encodeUtf8(mPara.deviceid)) + QStringLiteral("&OS=") +
        (util ? FormEncoding::encode(util->osVersion) + util->machineInfo : QString());
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_accountLogin::ParseResponse(const QString& reply) {
    return ParseAccountReply(reply, mToken, REQ_LOGIN);
}

void Webapi_accountLogin::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_LOGIN;
    data.code = status;
    if (callback)
        callback->OnCallback(data);
}
