/*
 * Carries out blocking HTTPS requests for one client object. The Get and Post variants choose
 * where the body goes and funnel into Exchange, which checks the stop flag and the address, builds
 * the header lines and the ExchangeRequest from the object's settings, and hands both to
 * CurlExchange::run. Each exchange first clears the previous reply's state and then fills the
 * status, byte count, elapsed time and response headers. GetLocation, GetGMTDate and GetCookie
 * read those headers, so they must be called after an exchange and before the next one. Text
 * replies are decoded from the code page the caller names, or from the one a meta charset tag in
 * the body declares.
 */
#include "winhttp/THTTP.h"

#include "core/Log.h"
#include "platform/DebugOutput.h"
#include "winhttp/CurlExchange.h"
#include "winhttp/RequestHeaders.h"
#include "winhttp/TMultipartData.h"
#include "winhttp/TUrlEncodedData.h"
#include "winhttp/TrustStore.h"

#include <QFile>
#include <QIODevice>
#include <QUrl>

#include <curl/curl.h>

#include <climits>
#include <mutex>

const QString THTTP::DefaultUserAgent =
    QStringLiteral("Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1)");
const QString THTTP::DefaultContentType = QStringLiteral("application/x-www-form-urlencoded");

namespace {

// The scheme, host and port of an address: everything before the first "/" after "//".
QString domainOf(const QString& url) {
    const qsizetype slashes = url.indexOf(QStringLiteral("//"));
    if (slashes < 0)
        return url;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), slashes + 2);
    return slash < 0 ? url : url.left(slash);
}

TCodePage charsetOf(const QByteArray& body) {
    const QByteArray lower = body.toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0)
        return cpNone;
    // Only a charset inside a meta tag counts: the nearest "<" before it must open "meta", so a
    // "charset=" in another tag is ignored. A "charset=" with no "<" before it is accepted.
    const qsizetype bracket = lower.lastIndexOf('<', at);
    if (bracket >= 0 && lower.mid(bracket + 1, 4) != "meta")
        return cpNone;
    // An opening quote is skipped, and seven characters cover the longest name, "gb18030". For
    // <meta charset="gbk"> the value read is gbk"> and yields cpGBK.
    qsizetype value = at + 8;
    if (value < lower.size() && (lower.at(value) == '"' || lower.at(value) == '\''))
        ++value;
    const QByteArray charset = lower.mid(value, 7);
    if (charset.startsWith("gbk") || charset.startsWith("gb2312") || charset.startsWith("gb18030"))
        return cpGBK;
    if (charset.startsWith("utf-8"))
        return cpUTF8;
    if (charset.startsWith("big5"))
        return cpBig5;
    return cpNone;
}

}  // namespace

void THTTP::globalInit() {
    static std::once_flag once;
    // curl_global_init must run once before any other libcurl use and is not thread-safe itself;
    // call_once makes concurrent first calls wait for a single initialisation.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool THTTP::setExtraCaFile(const QString& path) {
    globalInit();
    return TrustStore::setExtraFile(path);
}

QString THTTP::extraCaFile() {
    return TrustStore::extraFile();
}

void THTTP::setSystemCaBundle(const QString& path) {
    globalInit();
    TrustStore::setSystemBundle(path);
}

THTTP::THTTP(const QString& proxy, const QString& proxyUser, const QString& proxyPass,
             const QString& userAgent)
    : FUserAgent(userAgent.isEmpty() ? DefaultUserAgent : userAgent) {
    globalInit();
    if (!proxy.isEmpty()) {
        FUseProxy = true;
        FProxy = proxy;
        FProxyUser = proxyUser;
        FProxyPass = proxyPass;
    }
}

THTTP::~THTTP() {
    FStop = true;
}

bool THTTP::SetTimeouts(qint32 nResolveTimeout, qint32 nConnectTimeout, qint32 nSendTimeout,
                        qint32 nReceiveTimeout) {
    // Any value below -1 rejects the whole call and keeps the old limits; -1 and 0 both mean no
    // limit. (-1, 5000, 0, 30000) stores 0, 5000, 0, 30000.
    if (nResolveTimeout < -1 || nConnectTimeout < -1 || nSendTimeout < -1 || nReceiveTimeout < -1)
        return false;
    mResolveTimeout = qMax(nResolveTimeout, 0);
    mConnectTimeout = qMax(nConnectTimeout, 0);
    mSendTimeout = qMax(nSendTimeout, 0);
    mReceiveTimeout = qMax(nReceiveTimeout, 0);
    return true;
}

// Resets only the previous reply's results; FCustomHeader, the cookies and the settings stay.
void THTTP::ClearData() {
    FRawHeader.clear();
    FLocation.clear();
    FGMTDate.clear();
    FTotalSize = 0;
    FUseTime = 0;
    FCodePage = cpNone;
    mResponseHeaders.clear();
    FReceivedExcerpt.clear();
}

bool THTTP::Exchange(const QString& sUrl, bool post, const char* data, quint64 len,
                     const Sink& sink) {
    ClearData();
    FStartTime.start();
    QUrl url;
    bool ok = false;
    if (acceptRequest(sUrl, url)) {
        // Reads the request target from the custom block before the header lines are built;
        // addBlock later drops that request line from the headers.
        const QByteArray requestTarget = closeCustomHeader();
        const ExchangeRequest request = exchangeRequest(url, post, data, len, requestTarget);
        ExchangeReply reply{
            .stop = &FStop, .sink = &sink, .total = &FTotalSize, .headers = &mResponseHeaders};
        ok = CurlExchange::run(request, requestHeaders(post), reply);
        // FRawHeader keeps only the status code as text, for example "200"; it stays empty when no
        // response line came.
        if (reply.status > 0)
            FRawHeader = QString::number(reply.status);
    }
    // Measured whether or not the exchange succeeded, including a request refused before sending.
    FUseTime = quint32(FStartTime.elapsed());
    return ok;
}

bool THTTP::acceptRequest(const QString& sUrl, QUrl& url) {
    // An abort that came before the exchange started still counts: nothing goes out.
    if (FStop.load()) {
        CurlExchange::writeFailure(QStringLiteral("SendRequest Fail!"), 0,
                                   CurlExchange::abortedText());
        return false;
    }
    quint16 port = 0;
    // Fails for an address CrackUrl rejects; acceptRequest itself writes no failure line in that
    // case.
    if (!recordAddress(sUrl, port))
        return false;
    url = QUrl(sUrl.trimmed(), QUrl::TolerantMode);
    // Plain http is refused before anything is sent, and libcurl is limited to https as well.
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        CurlExchange::writeFailure(QStringLiteral("SendRequest Fail!"), 0,
                                   QStringLiteral("only https addresses are served"));
        return false;
    }
    return true;
}

bool THTTP::recordAddress(const QString& sUrl, quint16& port) {
    QString host;
    QString path;
    if (!CrackUrl(sUrl, host, path, port))
        return false;
    // FDomain is recorded only while FAutoRedirect is set; GetFullUrl builds on it.
    if (FAutoRedirect)
        FDomain = domainOf(sUrl);
    return true;
}

QByteArray THTTP::closeCustomHeader() {
    if (FCustomHeader.isEmpty())
        return QByteArray();
    if (!FCustomHeader.endsWith(QLatin1Char('\n')))
        FCustomHeader += QStringLiteral("\r\n");
    return RequestHeaders::requestTarget(FCustomHeader);
}

RequestHeaders THTTP::requestHeaders(bool post) const {
    RequestHeaders lines;
    lines.add("Accept: */*");
    lines.add("Accept-Language: zh-cn");
    const QString cookies = FCookieMgr.GetCookies();
    if (!cookies.isEmpty())
        lines.add("Cookie: " + singleLine(cookies).toUtf8());
    if (post) {
        const QString type = FReqContentType.isEmpty() ? DefaultContentType : FReqContentType;
        lines.add("Content-Type: " + singleLine(type).toUtf8());
    }
    if (!FAliveKeep)
        lines.add("Connection: close");
    // The body goes out at once, without waiting for a "100 Continue".
    lines.add("Expect:");
    lines.addBlock(FCustomHeader);
    return lines;
}

ExchangeRequest THTTP::exchangeRequest(const QUrl& url, bool post, const char* data, quint64 len,
                                       const QByteArray& requestTarget) const {
    ExchangeRequest request;
    request.url = url.toEncoded();
    request.post = post;
    request.data = data;
    request.length = len;
    request.userAgent = singleLine(FUserAgent).toUtf8();
    request.referer = singleLine(FReferer).toUtf8();
    request.requestTarget = requestTarget;
    request.useProxy = FUseProxy;
    request.proxy = FProxy.toUtf8();
    request.proxyUser = FProxyUser.toUtf8();
    request.proxyPassword = FProxyPass.toUtf8();
    // libcurl counts name resolution within the connect limit; 0 there means no limit, which
    // libcurl spells as a very long one.
    request.connectLimit = INT_MAX;
    // The resolve time is added to the connect limit: connect 5000 and resolve 2000 give 7000 ms.
    // With connect 0 the limit stays INT_MAX, whatever the resolve time.
    if (mConnectTimeout > 0)
        request.connectLimit = long(mConnectTimeout) + mResolveTimeout;
    request.sendLimit = mSendTimeout;
    request.receiveLimit = mReceiveTimeout;
    request.overallLimit = mOverallLimit;
    return request;
}

QByteArray THTTP::PostBytes(const QString& sUrl, const char* data, quint64 len,
                            const QString& contentType, TCodePage responseCodePage) {
    // Set only for this exchange and cleared afterwards, so one call's content type never reaches
    // the next; an empty one means DefaultContentType.
    FReqContentType = contentType;
    QByteArray body;
    const bool ok = Exchange(sUrl, true, data, len, [&body](const char* bytes, size_t count) {
        body.append(bytes, qsizetype(count));
        return true;
    });
    FReqContentType.clear();
    // A body cut short by a failed transfer is no reply.
    if (!ok)
        return QByteArray();
    // logExcerpt is given the raw body, before it is decoded.
    FReceivedExcerpt = logExcerpt(body);
    return ContentDecode(body, responseCodePage);
}

QByteArray THTTP::Post(const QString& sUrl, const QByteArray& sData, TCodePage responseCodePage) {
    return PostBytes(sUrl, sData.constData(), quint64(sData.size()), QString(), responseCodePage);
}

QByteArray THTTP::Post(const QString& sUrl, const QByteArray& sData, const QString& sContentType,
                       TCodePage responseCodePage) {
    return PostBytes(sUrl, sData.constData(), quint64(sData.size()), sContentType,
                     responseCodePage);
}

QByteArray THTTP::Post(const QString& sUrl, const char* lpData, quint32 dwLen,
                       TCodePage responseCodePage) {
    // A null pointer sends an empty body, whatever dwLen says.
    return PostBytes(sUrl, lpData, lpData ? dwLen : 0, QString(), responseCodePage);
}

QByteArray THTTP::Post(const QString& sUrl, const char* lpData, quint32 dwLen,
                       const QString& sContentType, TCodePage responseCodePage) {
    return PostBytes(sUrl, lpData, lpData ? dwLen : 0, sContentType, responseCodePage);
}

QByteArray THTTP::Post(const QString& sUrl, TMultipartData& aData, bool autoRedirect,
                       TCodePage responseCodePage) {
    const bool kept = FAutoRedirect;
    // The flag is swapped for this call and restored afterwards; here it decides whether
    // recordAddress records FDomain.
    FAutoRedirect = autoRedirect;
    const QByteArray body = aData.Data();
    const QByteArray reply = PostBytes(sUrl, body.constData(), quint64(body.size()),
                                       TMultipartData::ContentType, responseCodePage);
    FAutoRedirect = kept;
    return reply;
}

QByteArray THTTP::Post(const QString& sUrl, TUrlEncodedData& aData, bool autoRedirect,
                       TCodePage responseCodePage) {
    const bool kept = FAutoRedirect;
    FAutoRedirect = autoRedirect;
    const QByteArray body = aData.joined();
    const QByteArray reply =
        PostBytes(sUrl, body.constData(), quint64(body.size()), QString(), responseCodePage);
    FAutoRedirect = kept;
    return reply;
}

quint32 THTTP::Get(const QString& sUrl, const QString& sSaveFile) {
    // Cleared before the file is opened, so a failed open also leaves no results from the previous
    // reply.
    ClearData();
    QFile file(sSaveFile);
    if (sSaveFile.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        DebugOutput::write(QStringLiteral("Get: cannot create ") + sSaveFile);
        return 0;
    }
    const bool ok = Exchange(sUrl, false, nullptr, 0, [&file](const char* bytes, size_t count) {
        // A short write returns false, which stops the transfer with "the body could not be
        // stored".
        return file.write(bytes, qint64(count)) == qint64(count);
    });
    const bool flushed = file.flush();
    file.close();
    if (ok && !flushed)
        DebugOutput::write(QStringLiteral("Get: cannot write ") + sSaveFile);
    // Returns the stored byte count, capped at the quint32 maximum, or 0 on any failure, a failed
    // flush included.
    return ok && flushed ? FTotalSize : 0;
}

quint32 THTTP::Get(const QString& sUrl, QIODevice* stream) {
    ClearData();
    if (!stream || !stream->isWritable())
        return 0;
    // A random-access device is written from its start; a sequential one receives the bytes
    // wherever it stands.
    if (!stream->isSequential())
        stream->seek(0);
    const bool ok = Exchange(sUrl, false, nullptr, 0, [stream](const char* bytes, size_t count) {
        return stream->write(bytes, qint64(count)) == qint64(count);
    });
    return ok ? FTotalSize : 0;
}

QByteArray THTTP::Get(const QString& sUrl, TCodePage responseCodePage) {
    QByteArray body;
    const bool ok = Exchange(sUrl, false, nullptr, 0, [&body](const char* bytes, size_t count) {
        body.append(bytes, qsizetype(count));
        return true;
    });
    if (!ok)
        return QByteArray();
    FReceivedExcerpt = logExcerpt(body);
    return ContentDecode(body, responseCodePage);
}

// Opens no connection: it clears the previous reply, checks the address, records the port, and
// returns whether the scheme is https.
bool THTTP::MakeConnect(const QString& sUrl) {
    ClearData();
    FStartTime.start();
    quint16 port = 0;
    if (!recordAddress(sUrl, port))
        return false;
    FPort = port;
    return QUrl(sUrl.trimmed()).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

void THTTP::Abort() {
    // Atomic, so another thread may call it; running callbacks see it on their next call, and an
    // exchange started while it is set is refused before sending.
    FStop = true;
}

QByteArray THTTP::ContentDecode(const QByteArray& data, TCodePage codePage) {
    // FCodePage records the page actually used; cpAuto with no meta charset in the body becomes
    // cpNone.
    FCodePage = codePage == cpAuto ? charsetOf(data) : codePage;
    return CodePageDec(data, FCodePage);
}

QString THTTP::GetFullUrl(const QString& aPath) const {
    if (aPath.contains(QStringLiteral("://")))
        return aPath;
    return FDomain + QLatin1Char('/') + aPath;
}

QByteArray THTTP::headerValue(const QByteArray& name) const {
    // The first match wins, with names compared without regard to case; the result is empty when
    // the header did not come.
    for (const auto& [key, value] : mResponseHeaders) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

void THTTP::GetLocation() {
    FLocation = QString::fromUtf8(headerValue("Location"));
}

void THTTP::GetGMTDate() {
    FGMTDate = QString::fromUtf8(headerValue("Date"));
}

void THTTP::GetCookie() {
    // Every Set-Cookie line of the final response is applied, in arrival order.
    for (const auto& [key, value] : mResponseHeaders) {
        if (key.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            FCookieMgr.AddCookieSrc(QString::fromUtf8(value));
    }
}

QDateTime THTTP::GetBJDate() const {
    return InternetTimeToBjTime(FGMTDate);
}

void THTTP::SetCookies(const QString& cookies) {
    // Replaces the whole list: earlier cookies are dropped before the text is applied.
    FCookieMgr.clear();
    FCookieMgr.AddCookieSrc(cookies);
}

void THTTP::SetUserAgent(const QString& value) {
    FUserAgent = value;
}

void THTTP::OutDebug(const QString& text, int errorCode) {
    // Writes the text with the code and no detail; the code is left out when it is 0.
    CurlExchange::writeFailure(text, errorCode, QString());
}
