/*
 * Logs the member out by posting the form itself rather than through the pooled path. DoRequest
 * builds the service URL and a body of the UTF-8-encoded token and keepRepeat as 1 or 0. It logs
 * both with secrets masked, then posts once through carry under mTimeouts and mOverallLimit. A
 * transport error reaches the second lambda, which logs it. ParseResponse reads only the envelope
 * status, and OnResponse delivers that status as REQ_LOGOUT.
 */
#include "webapi/Webapi_AccLogout.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/GuardedCall.h"
#include "core/Log.h"
#include "core/LogWriter.h"
#include "core/MiscUtil.h"
#include "winhttp/THTTP.h"

namespace {

// The URL is empty when MiscUtil has no instance.
QByteArray logoutUrl() {
    const MiscUtil* util = MiscUtil::instance();
    return util ? util->narrowUrl(ServiceUrl::Logout) : QByteArray();
}

}  // namespace

Webapi_AccLogout::Webapi_AccLogout(WebAPI_Callback* callback) : Webapi_base_New(callback) {}

qint32 Webapi_AccLogout::DoRequest() {
    const QByteArray url = logoutUrl();
    const QByteArray body = "token=" + FormEncoding::encodeUtf8(mPara.token) +
                            "&keepRepeat=" + (mPara.keepRepeat ? "1" : "0");
    writeLog(LogLevel::Debug, Const::kLogData,
             "url=" + url + ",post_data: " + LogWriter::maskSecrets(body));
    // Once aborted for the end of the program, carry sends nothing more.
    const bool ended = guardedCall(
        [&] {
            carry(mTimeouts, [&](THTTP& http) {
                http.setOverallLimit(mOverallLimit);
                return http.Post(QString::fromLatin1(url), body, cpUTF8);
            });
        },
        [](const QString& error) {
            writeLog(LogLevel::Error, Const::kLogData, QStringLiteral("logout failed: ") + error);
        });
    return ended ? 0 : -1;
}

CRequestPara* Webapi_AccLogout::GetRequestPara() {
    return FormPost(
        ServiceUrl::Logout,
        QStringLiteral("token=") + QString::fromLatin1(FormEncoding::encodeUtf8(mPara.token)));
}

qint32 Webapi_AccLogout::ParseResponse(const QString& reply) {
    return ParseEnvelope(reply).status;
}

void Webapi_AccLogout::OnResponse(qint32 status) {
    Deliver(REQ_LOGOUT, status);
}
