#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

class RequestHeaders;

// What one exchange sends, and how long it may take (milliseconds; 0 for no limit).
struct ExchangeRequest {
    QByteArray url;
    bool post = false;
    const char* data = nullptr;  // the body of a POST; null for none
    quint64 length = 0;
    QByteArray userAgent;
    QByteArray referer;        // none when empty
    QByteArray requestTarget;  // the address's own path when empty
    bool useProxy = false;
    QByteArray proxy;
    QByteArray proxyUser;
    QByteArray proxyPassword;
    long connectLimit = 0;  // name resolution and TLS handshake included; never 0 here
    qint64 sendLimit = 0;   // how long sending may stall
    qint64 receiveLimit = 0;
    qint64 overallLimit = 0;
};

// Where an exchange's reply goes, and the flag that stops it from another thread.
struct ExchangeReply {
    const std::atomic<bool>* stop = nullptr;
    const std::function<bool(const char*, size_t)>* sink = nullptr;  // false: stop, not stored
    quint32* total = nullptr;                                        // body bytes stored
    QList<QPair<QByteArray, QByteArray>>* headers = nullptr;         // the final response's
    long status = 0;  // the response's status code; 0 when none came
};

// One HTTPS exchange over libcurl, on a connection of its own that is closed afterwards. Used by
// THTTP only.
namespace CurlExchange {

// Sends the request with these header lines and hands the reply to `reply`. True when the whole
// response arrived; a failure is written to the debug output.
bool run(const ExchangeRequest& request, const RequestHeaders& headers, ExchangeReply& reply);

// The failure line of a step that did not get through: "<step> error:<code> (<detail>)", the
// code left out when 0 and the detail when empty.
void writeFailure(const QString& step, int code, const QString& detail);
// The detail of a failure for an exchange stopped by THTTP::Abort.
QString abortedText();

}  // namespace CurlExchange
