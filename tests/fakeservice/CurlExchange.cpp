/*
 * Runs HTTPS requests through one libcurl easy handle and gathers what came back into a
 * CurlResult. perform() sets the transfer options anew on each call from the method, body, headers
 * and timeouts kept in the object, so the handle, and any connection libcurl keeps open on it, can
 * be reused across calls. During the transfer libcurl calls writeBody and writeHeader with the
 * CurlResult as user data, and calls readBody with the object itself when the body is sent
 * chunked. get() and post() wrap a one-shot object for the common cases.
 */
#include "tests/fakeservice/CurlExchange.h"

#include <algorithm>
#include <cstring>

// Returns the first header whose name matches case-insensitively, so with two X-Token lines the
// earlier one wins. An empty array means no match, which looks the same as a header present with
// an empty value.
QByteArray CurlResult::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

CurlExchange::CurlExchange(const QString& caFile)
    : m_curl(curl_easy_init()), m_caFile(caFile.toLocal8Bit()) {}

CurlExchange::~CurlExchange() {
    curl_easy_cleanup(m_curl);
}

// libcurl hands over size*count bytes. Returning that same count tells it every byte was taken;
// any other value makes it abort the transfer.
size_t CurlExchange::writeBody(char* data, size_t size, size_t count, void* user) {
    static_cast<CurlResult*>(user)->body.append(data, qsizetype(size * count));
    return size * count;
}

// Called once per header line, including the status line and the blank line that ends the block.
// Lines are trimmed of CR LF first, so the status line and the blank end, which have no colon past
// position 0, add no header.
size_t CurlExchange::writeHeader(char* data, size_t size, size_t count, void* user) {
    auto* result = static_cast<CurlResult*>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/"))
        result->headers.clear();  // a new reply (after 100 Continue) starts over
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        result->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return size * count;
}

// Copies the smallest of libcurl's buffer room, m_chunkSize and what is left of m_body after
// m_readPos. Example: a 10-byte body with chunk size 4 returns 4, 4, 2 and then 0, and the 0 ends
// the upload.
size_t CurlExchange::readBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<CurlExchange*>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype take =
        std::min({room, qsizetype(self->m_chunkSize), self->m_body.size() - self->m_readPos});
    memcpy(data, self->m_body.constData() + self->m_readPos, size_t(take));
    self->m_readPos += take;
    return size_t(take);
}

CurlResult CurlExchange::perform(const QString& url) {
    CurlResult result;
    // This buffer lives only in this call's stack frame, which is why the handle's ERRORBUFFER is
    // pointed back to null before returning.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();

    curl_easy_setopt(m_curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_caFile.constData());
    // Peer and host are checked against m_caFile, redirects are not followed, and only https is
    // allowed.
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, m_timeoutMs);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    // A negative value, the default -1, leaves libcurl's own wait for 100 Continue as it is.
    if (m_expectTimeoutMs >= 0)
        curl_easy_setopt(m_curl, CURLOPT_EXPECT_100_TIMEOUT_MS, m_expectTimeoutMs);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlExchange::writeBody);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &result);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &CurlExchange::writeHeader);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &result);

    curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);  // resets the method and body of a reused handle
    // HEAD asks for headers only. POST, or any method with a non-empty body, sends a POST body,
    // and a verb other than POST is swapped in below through CUSTOMREQUEST.
    if (m_method == "HEAD") {
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    } else if (m_method == "POST" || !m_body.isEmpty()) {
        curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
        // POSTFIELDS is cleared so libcurl pulls the body through readBody from position 0, and a
        // size of -1 leaves the length unknown.
        if (m_chunkSize > 0) {
            m_readPos = 0;
            curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &CurlExchange::readBody);
            curl_easy_setopt(m_curl, CURLOPT_READDATA, this);
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, nullptr);
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(-1));
        } else {
            // An explicit size lets a body with NUL bytes go out whole instead of stopping at the
            // first NUL. libcurl reads from m_body's buffer, so m_body must not change while
            // perform() runs.
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, m_body.constData());
        }
    }
    // A null pointer clears any custom verb left on the reused handle by an earlier call.
    curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST,
                     (m_method == "GET" || m_method == "POST" || m_method == "HEAD")
                         ? nullptr
                         : m_method.constData());

    curl_slist* headerList = nullptr;
    QList<QByteArray> lines = m_headerLines;
    // The chunked header goes into a copy, so it does not stick to m_headerLines for later calls.
    if (m_chunkSize > 0)
        lines.append("Transfer-Encoding: chunked");
    for (const QByteArray& line : lines)
        headerList = curl_slist_append(headerList, line.constData());
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headerList);

    result.code = curl_easy_perform(m_curl);
    result.error = QString::fromLocal8Bit(errorBuffer);
    // status stays 0 when no reply arrived. NUM_CONNECTS counts the connections newly made by this
    // transfer, which is 0 when a kept one was reused.
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &result.newConnections);

    // The header list and the error buffer end with this call, so the handle must stop pointing at
    // them before they are freed.
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headerList);
    return result;
}

// Each call uses a fresh handle, so no connection is shared with other calls.
CurlResult CurlExchange::get(const QString& url, const QString& caFile) {
    CurlExchange exchange(caFile);
    return exchange.perform(url);
}

CurlResult CurlExchange::post(const QString& url, const QString& caFile, const QByteArray& body,
                              const QList<QByteArray>& headerLines) {
    CurlExchange exchange(caFile);
    // The method is set explicitly, so an empty body still goes out as a POST.
    exchange.setMethod("POST");
    exchange.setBody(body);
    for (const QByteArray& line : headerLines)
        exchange.addHeader(line);
    return exchange.perform(url);
}
