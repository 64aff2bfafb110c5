/*
 * Runs one HTTPS request through a libcurl easy handle and reports how it ended. run builds a
 * Transfer that points into the caller's ExchangeReply, sets the connection, request and callback
 * options, and then blocks in curl_easy_perform. While it blocks, libcurl calls onHeader, onBody
 * and onProgress, which share that Transfer to collect headers, pass body bytes to the sink, and
 * stop the transfer on an abort, a stall or the overall limit. A stop reason recorded by a
 * callback outranks libcurl's own error text when reportFailure writes the failure line.
 */
#include "winhttp/CurlExchange.h"

#include "platform/DebugOutput.h"
#include "winhttp/RequestHeaders.h"
#include "winhttp/TrustStore.h"

#include <QElapsedTimer>

#include <curl/curl.h>

#include <limits>

namespace {

// State the libcurl callbacks of one exchange share.
struct Transfer {
    // Why a callback ended the transfer; None when libcurl failed on its own or the exchange
    // succeeded.
    enum class Stop { None, Aborted, SendStall, ReceiveStall, OverallLimit, SinkFailed };

    CURL* handle = nullptr;
    // Pointers into the caller's ExchangeReply; they must stay valid until curl_easy_perform
    // returns.
    const std::atomic<bool>* stop = nullptr;
    const std::function<bool(const char*, size_t)>* sink = nullptr;
    quint32* total = nullptr;
    QList<QPair<QByteArray, QByteArray>>* headers = nullptr;
    // Limits in milliseconds, 0 for none, copied from the request.
    qint64 sendLimit = 0;
    qint64 receiveLimit = 0;
    qint64 overallLimit = 0;
    QElapsedTimer sinceStart;

    // Set on the first sign of an established connection; until then no stall is timed, so a slow
    // connect counts only against libcurl's connect limit and the overall limit.
    bool connected = false;
    QElapsedTimer sinceActivity;
    // The byte counts of the last progress call, compared with the next one to tell whether
    // anything moved.
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    Stop reason = Stop::None;

    // Marks the connection as standing and restarts the stall clock; called whenever header or
    // body bytes arrive.
    void activity() {
        connected = true;
        sinceActivity.restart();
    }
};

// libcurl treats any return value other than bytes as a write error, so returning 0 for a
// non-empty chunk ends the transfer; a zero-length chunk returns 0, which matches its size and is
// no failure.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (bytes == 0)
        return 0;
    if (t->stop->load()) {
        t->reason = Transfer::Stop::Aborted;
        return 0;
    }
    if (!(*t->sink)(data, bytes)) {
        t->reason = Transfer::Stop::SinkFailed;
        return 0;
    }
    // Adds in 64 bits and saturates at the quint32 maximum: 4294967000 stored plus 500 new bytes
    // gives 4294967295, not a wrapped small number.
    const quint64 sum = quint64(*t->total) + bytes;
    *t->total = quint32(qMin<quint64>(sum, std::numeric_limits<quint32>::max()));
    t->activity();
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Each call carries one header line with its line end; trimming drops the line end, and the
    // blank line that closes a header block matches neither branch.
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response (after an interim one): only the final response's headers count.
        t->headers->clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // Name and value are stored without surrounding blanks, in arrival order; repeated names
        // such as Set-Cookie each get an entry of their own.
        t->headers->append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    t->activity();
    return bytes;
}

// Send and receive limits are stall limits: the time since a byte last moved, counted once the
// connection (TLS included) stands. Connecting has its own limit inside libcurl.
int onProgress(void* user, curl_off_t, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
    // Returning nonzero makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; the reason is set
    // first so the failure text names the cause.
    auto* t = static_cast<Transfer*>(user);
    if (t->stop->load()) {
        t->reason = Transfer::Stop::Aborted;
        return 1;
    }
    if (t->overallLimit > 0 && t->sinceStart.elapsed() >= t->overallLimit) {
        t->reason = Transfer::Stop::OverallLimit;
        return 1;
    }
    // The TLS handshake time stays 0 until the handshake completes, so either a moved byte or a
    // nonzero handshake time starts stall timing; the counts seen then become the baseline, so
    // earlier bytes do not count as fresh activity.
    if (!t->connected) {
        curl_off_t connectedAt = 0;
        if (downNow > 0 || upNow > 0 ||
            (curl_easy_getinfo(t->handle, CURLINFO_APPCONNECT_TIME_T, &connectedAt) == CURLE_OK &&
             connectedAt > 0)) {
            t->activity();
            t->lastDown = downNow;
            t->lastUp = upNow;
        }
        return 0;
    }
    // A change in either direction resets the stall clock.
    if (downNow != t->lastDown || upNow != t->lastUp) {
        t->lastDown = downNow;
        t->lastUp = upNow;
        t->sinceActivity.restart();
        return 0;
    }
    // Still sending while part of the upload is left: for a 1000-byte POST at 400 bytes the send
    // limit applies, and from 1000 bytes on the receive limit; a GET has upTotal 0 and always uses
    // the receive limit.
    const bool sending = upTotal > 0 && upNow < upTotal;
    const qint64 limit = sending ? t->sendLimit : t->receiveLimit;
    if (limit > 0 && t->sinceActivity.elapsed() >= limit) {
        t->reason = sending ? Transfer::Stop::SendStall : Transfer::Stop::ReceiveStall;
        return 1;
    }
    return 0;
}

// The failure detail for a callback's stop reason; empty for None, so reportFailure falls back to
// libcurl's text.
QString stopText(Transfer::Stop reason) {
    switch (reason) {
        case Transfer::Stop::None:
            break;
        case Transfer::Stop::Aborted:
            return QStringLiteral("aborted");
        case Transfer::Stop::SendStall:
            return QStringLiteral("send time-out");
        case Transfer::Stop::ReceiveStall:
            return QStringLiteral("receive time-out");
        case Transfer::Stop::OverallLimit:
            return QStringLiteral("overall time limit reached");
        case Transfer::Stop::SinkFailed:
            return QStringLiteral("the body could not be stored");
    }
    return QString();
}

// Only pointers are copied, so the Transfer writes straight into the caller's reply fields and
// reads the caller's stop flag.
void prepareTransfer(Transfer& transfer, CURL* handle, const ExchangeRequest& request,
                     const ExchangeReply& reply) {
    transfer.handle = handle;
    transfer.stop = reply.stop;
    transfer.sink = reply.sink;
    transfer.total = reply.total;
    transfer.headers = reply.headers;
    transfer.sendLimit = request.sendLimit;
    transfer.receiveLimit = request.receiveLimit;
    transfer.overallLimit = request.overallLimit;
}

// https only, no redirect followed, a fresh connection closed afterwards, the peer and its name
// always verified.
void setConnectionOptions(CURL* handle, const ExchangeRequest& request) {
    curl_easy_setopt(handle, CURLOPT_URL, request.url.constData());
    // Both the request and any redirect are limited to https; with FOLLOWLOCATION off no redirect
    // is followed, and a Location header is only reported.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which is needed when transfers run on
    // threads other than the main one.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Each exchange opens a new connection and closes it afterwards, so no connection state
    // carries over between requests.
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    // Covers name resolution and the TLS handshake; the stall limits take over once the connection
    // stands.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, request.connectLimit);
    if (request.useProxy) {
        curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy.constData());
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, request.proxyUser.constData());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, request.proxyPassword.constData());
    }
    TrustStore::applyTo(handle);
}

// The verb, its body and the header lines.
void setRequestOptions(CURL* handle, const ExchangeRequest& request, curl_slist* headerList) {
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList);
    if (!request.referer.isEmpty())
        curl_easy_setopt(handle, CURLOPT_REFERER, request.referer.constData());
    if (!request.requestTarget.isEmpty())
        curl_easy_setopt(handle, CURLOPT_REQUEST_TARGET, request.requestTarget.constData());
    if (request.post) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // libcurl does not copy POSTFIELDS, so request.data must outlive the blocking run call. An
        // empty string stands in for a null or empty body, so libcurl sends zero bytes instead of
        // reading a body through its default read callback.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.length));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS,
                         request.length > 0 && request.data ? request.data : "");
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
}

// The callbacks that take the reply and watch the limits and the stop flag.
void setTransferOptions(CURL* handle, Transfer& transfer, char* errorText) {
    // The buffer must hold CURL_ERROR_SIZE bytes; it starts zeroed, so an empty first byte means
    // libcurl wrote no message.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    // Progress callbacks are off by default; turning them on is what lets onProgress see the stop
    // flag and the limits while no data moves.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
}

// Names the step that failed: nothing sent, no response, or a response cut short.
void reportFailure(CURLcode rc, long status, long requestSize, Transfer::Stop reason,
                   const char* errorText) {
    // Detail priority: the callback's stop reason, then libcurl's error buffer, then the generic
    // text for the code.
    QString detail = stopText(reason);
    if (detail.isEmpty())
        detail =
            errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc));
    // No status and a request size of 0 means nothing went out; a status means a response line
    // arrived, so the failure lies in the body.
    if (status == 0 && requestSize == 0)
        CurlExchange::writeFailure(QStringLiteral("SendRequest Fail!"), rc, detail);
    else if (status == 0)
        CurlExchange::writeFailure(QStringLiteral("RecvReponse Fail!"), rc, detail);
    else
        CurlExchange::writeFailure(QStringLiteral("RecvContent Fail!"), rc, detail);
}

}  // namespace

bool CurlExchange::run(const ExchangeRequest& request, const RequestHeaders& headers,
                       ExchangeReply& reply) {
    CURL* handle = curl_easy_init();
    // toList returns null both when out of memory and when there are no lines, so an empty header
    // set also ends here.
    curl_slist* headerList = headers.toList();
    if (!handle || !headerList) {
        curl_slist_free_all(headerList);
        if (handle)
            curl_easy_cleanup(handle);
        writeFailure(QStringLiteral("SendRequest Fail!"), 0, QStringLiteral("out of resources"));
        return false;
    }

    // Transfer and errorText live on this stack frame and are handed to libcurl by address; both
    // outlive curl_easy_perform, which blocks until the exchange ends.
    Transfer transfer;
    prepareTransfer(transfer, handle, request, reply);
    char errorText[CURL_ERROR_SIZE] = {};
    setConnectionOptions(handle, request);
    setRequestOptions(handle, request, headerList);
    setTransferOptions(handle, transfer, errorText);

    // Started just before perform, so the overall limit counts from the start of the transfer and
    // leaves out option setup.
    transfer.sinceStart.start();
    const CURLcode rc = curl_easy_perform(handle);

    long status = 0;
    // Read before curl_easy_cleanup, after which the handle is gone; status stays 0 when no
    // response line arrived.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    long requestSize = 0;
    curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &requestSize);
    curl_easy_cleanup(handle);
    // Freed only after the handle is cleaned up, since the handle refers to the list until then.
    curl_slist_free_all(headerList);

    // Set even on failure, so a caller sees the status of a response whose body was cut short.
    reply.status = status;
    if (rc == CURLE_OK)
        return true;
    reportFailure(rc, status, requestSize, transfer.reason, errorText);
    return false;
}

// Example: step "RecvReponse Fail!", code 28 and detail "receive time-out" give "RecvReponse Fail!
// error:28 (receive time-out)".
void CurlExchange::writeFailure(const QString& step, int code, const QString& detail) {
    QString text = step;
    if (code != 0)
        text += QStringLiteral(" error:%1").arg(code);
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    DebugOutput::write(text);
}

QString CurlExchange::abortedText() {
    return stopText(Transfer::Stop::Aborted);
}
