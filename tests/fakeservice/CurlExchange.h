#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <curl/curl.h>

// What one libcurl exchange gave back.
struct CurlResult {
    CURLcode code = CURLE_OK;
    QString error;    // libcurl's error text
    long status = 0;  // HTTP status, 0 when none arrived
    long newConnections = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // final reply's headers

    QByteArray header(const QByteArray& name) const;
};

// A libcurl easy handle set up the way the client's transport uses it (verified TLS against a
// given CA file, no redirects, no signals), kept across perform() calls so the connection can be
// reused. For tests of the fake service only.
class CurlExchange {
public:
    explicit CurlExchange(const QString& caFile);
    ~CurlExchange();
    CurlExchange(const CurlExchange&) = delete;
    CurlExchange& operator=(const CurlExchange&) = delete;

    // Method: "GET" (default), "POST", "HEAD" or any other verb.
    void setMethod(const QByteArray& method) { m_method = method; }
    void setBody(const QByteArray& body) { m_body = body; }
    // Sends the body with chunked transfer coding, chunkSize bytes per chunk.
    void setChunked(int chunkSize) { m_chunkSize = chunkSize; }
    void addHeader(const QByteArray& line) { m_headerLines.append(line); }
    void setTimeoutMs(long ms) { m_timeoutMs = ms; }
    void setExpectTimeoutMs(long ms) { m_expectTimeoutMs = ms; }

    CurlResult perform(const QString& url);

    // One GET or POST with default settings.
    static CurlResult get(const QString& url, const QString& caFile);
    static CurlResult post(const QString& url, const QString& caFile, const QByteArray& body,
                           const QList<QByteArray>& headerLines = {});

private:
    static size_t writeBody(char* data, size_t size, size_t count, void* user);
    static size_t writeHeader(char* data, size_t size, size_t count, void* user);
    static size_t readBody(char* data, size_t size, size_t count, void* user);

    CURL* m_curl;
    QByteArray m_caFile;
    QByteArray m_method = "GET";
    QByteArray m_body;
    int m_chunkSize = 0;
    qsizetype m_readPos = 0;
    QList<QByteArray> m_headerLines;
    long m_timeoutMs = 15000;
    long m_expectTimeoutMs = -1;
};
