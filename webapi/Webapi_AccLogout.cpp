#include "webapi/Webapi_AccLogout.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/GuardedCall.h"
#include "core/Log.h"
#include "core/LogWriter.h"
#include "core/MiscUtil.h"
#include "winhttp/THTTP.h"

namespace {

constexpr int LogoutUrlIndex = 12;

QByteArray logoutUrl() {
    const MiscUtil* util = MiscUtil::instance();
    return util ? util->urls[LogoutUrlIndex] : QByteArray();
}

}  // namespace

Webapi_AccLogout::Webapi_AccLogout(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

qint32 Webapi_AccLogout::DoRequest() {
    const QByteArray url = logoutUrl();
    const QByteArray body = "token=" + FormEncoding::encodeUtf8(mPara.token) +
                            "&keepRepeat=" + (mPara.keepRepeat ? "1" : "0");
    writeLog(LogLevel::Debug, Const::kLogData,
             "url=" + url + ",post_data: " + LogWriter::maskSecrets(body));
    const bool ended = guardedCall(
        [&] {
            THTTP http;
            http.SetTimeouts(mTimeouts.resolveTimeout, mTimeouts.connectTimeout,
                             mTimeouts.sendTimeout, mTimeouts.receiveTimeout);
            http.setOverallLimit(mOverallLimit);
            TransportScope scope(*this, http);
            // Aborted for the end of the program: nothing more is sent.
            if (!IsAborted())
                http.Post(QString::fromLatin1(url), body, cpUTF8);
        },
        [](const QString& error) {
            writeLog(LogLevel::Error, Const::kLogData, QStringLiteral("logout failed: ") + error);
        });
    return ended ? 0 : -1;
}

CRequestPara* Webapi_AccLogout::GetRequestPara() {
    static_cast<CTimeoutPara&>(requestPara) = CTimeoutPara{0, 15000, 15000, 15000};
    requestPara.url = logoutUrl();
    requestPara.postData =
        QStringLiteral("token=") + QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token));
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

qint32 Webapi_AccLogout::ParseResponse(const QString& reply) {
    return ParseEnvelope(reply).status;
}

void Webapi_AccLogout::OnResponse(qint32 status) {
    TDataCallback_tag data;
    data.type = REQ_LOGOUT;
    data.code = status;
    if (callback)
        callback->OnCallback(data);
}
