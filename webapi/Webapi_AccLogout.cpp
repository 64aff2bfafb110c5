#include "webapi/Webapi_AccLogout.h"

#include "core/Constants.h"
#include "core/FormEncoding.h"
#include "core/Log.h"
#include "core/LogWriter.h"
#include "core/MiscUtil.h"
#include "winhttp/THTTP.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int LogoutUrlIndex = 12;

// Aborts an exchange that is still running when its time is up. The abort is repeated until the
// exchange ends, so one that had not quite started when the time ran out is stopped as well.
class ExchangeDeadline {
public:
    ExchangeDeadline(THTTP& http, qint32 limitMs) {
        if (limitMs <= 0)
            return;
        m_thread = std::thread([this, &http, limitMs] {
            std::unique_lock lock(m_mutex);
            if (m_changed.wait_for(lock, std::chrono::milliseconds(limitMs),
                                   [this] { return m_done; }))
                return;
            do {
                http.Abort();
            } while (!m_changed.wait_for(lock, std::chrono::milliseconds(50),
                                         [this] { return m_done; }));
        });
    }

    ~ExchangeDeadline() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    ExchangeDeadline(const ExchangeDeadline&) = delete;
    ExchangeDeadline& operator=(const ExchangeDeadline&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_thread;
};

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
    try {
        THTTP http;
        http.SetTimeouts(mTimeouts.resolveTimeout, mTimeouts.connectTimeout, mTimeouts.sendTimeout,
                         mTimeouts.receiveTimeout);
        TransportScope scope(*this, http);
        // Aborted for the end of the program: nothing more is sent.
        if (IsAborted())
            return 0;
        ExchangeDeadline deadline(http, mOverallLimit);
        http.Post(QString::fromLatin1(url), body, cpUTF8);
        return 0;
    } catch (...) {
        return -1;
    }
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
