#include "winhttp/THTTP.h"

#include "platform/CodePageConverter.h"
#include "platform/DebugOutput.h"
#include "platform/UserFolders.h"
#include "winhttp/TMultipartData.h"
#include "winhttp/TUrlEncodedData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <mutex>

const QString THTTP::DefaultUserAgent =
    QStringLiteral("Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1)");
const QString THTTP::DefaultContentType = QStringLiteral("application/x-www-form-urlencoded");

namespace {

constexpr qsizetype kHostLimit = 256;
constexpr qsizetype kPathLimit = 2048;
// A CA file is a few kilobytes, a system bundle a few hundred; anything far larger is not one.
constexpr qint64 kCaFileLimit = 16 * 1024 * 1024;

// The trust setting shared by every exchange of the process: the roots are read and parsed once
// into one OpenSSL store, and every handshake takes a reference to that same store. A new store
// is built only when the setting (or the system bundle's path) changes; handshakes already under
// way keep the store they started with.
struct TrustStore {
    std::mutex mutex;  // a std::mutex, so the thread sanitizer sees it
    QString extraFile;
    QString systemBundle;  // bundle file or hashed directory; empty: libcurl's own
    X509_STORE* roots = nullptr;
};

TrustStore& trustStore() {
    static TrustStore store;
    return store;
}

bool rebuildTrust(TrustStore& store);

// The current store with a reference of the caller's own (release with X509_STORE_free), or null
// when none could be built.
X509_STORE* sharedRoots() {
    TrustStore& store = trustStore();
    std::lock_guard lock(store.mutex);
    if (!store.roots)
        rebuildTrust(store);
    if (store.roots && X509_STORE_up_ref(store.roots) != 1)
        return nullptr;
    return store.roots;
}

// The certificates of a PEM text, added to the store; the count added (duplicates count too).
int addCertificates(X509_STORE* roots, const QByteArray& pem) {
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    if (!bio)
        return 0;
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(roots, cert) == 1)
            ++added;
        X509_free(cert);
    }
    // The loop ends on the first block that is no certificate; that leaves an error queued.
    ERR_clear_error();
    BIO_free(bio);
    return added;
}

// The file's contents, at most kCaFileLimit bytes. Read in steps, so the buffer is as large as
// the file and not as the limit (a bundle is a few hundred kilobytes; the limit is 16 MB).
QByteArray readFileLimited(const QString& path) {
    QFile file(path);
    if (file.size() > kCaFileLimit || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    constexpr qint64 kStep = 64 * 1024;
    QByteArray contents;
    contents.reserve(qsizetype(std::min(file.size(), kCaFileLimit)));
    while (contents.size() < kCaFileLimit) {
        const QByteArray step = file.read(std::min(kStep, kCaFileLimit - contents.size()));
        if (step.isEmpty())
            break;
        contents += step;
    }
    return contents;
}

// One of libcurl's built-in trust locations: CURLINFO_CAINFO (the bundle file) or CURLINFO_CAPATH
// (the hashed directory).
QString libcurlCaLocation(CURLINFO which) {
    QString path;
    if (CURL* handle = curl_easy_init()) {
        char* value = nullptr;
        if (curl_easy_getinfo(handle, which, &value) == CURLE_OK && value)
            path = QFile::decodeName(value);
        curl_easy_cleanup(handle);
    }
    return path;
}

// A directory of trusted roots named by subject hash ("<hash>.0", as c_rehash and Debian's
// ca-certificates make them) lets a handshake load just the root its chain needs; parsing the
// whole bundle (a few hundred certificates) costs the first exchange tens of milliseconds. False,
// and nothing added, when `path` is no such directory.
bool addHashedDirectory(X509_STORE* roots, const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir() ||
        !QDirIterator(path, {QStringLiteral("????????.0")}, QDir::Files).hasNext())
        return false;
    X509_LOOKUP* byHash = X509_STORE_add_lookup(roots, X509_LOOKUP_hash_dir());
    const bool added = byHash && X509_LOOKUP_add_dir(byHash, QFile::encodeName(path).constData(),
                                                     X509_FILETYPE_PEM) == 1;
    ERR_clear_error();
    return added;
}

// Rebuilds the store from the system's roots (a hashed directory, else a bundle file) and the extra
// CA file; called with the store's lock held. False when the extra file holds no readable
// certificate (the system bundle alone is trusted then).
bool rebuildTrust(TrustStore& store) {
    X509_STORE* roots = X509_STORE_new();
    if (!roots) {
        DebugOutput::write(QStringLiteral("Trust store could not be made"));
        return false;
    }
    // As libcurl sets up its own store: the trusted roots are tried first, and a certificate in
    // the store may end a chain.
    X509_STORE_set_flags(roots, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    // The system's roots: the given bundle file or hashed directory, else libcurl's directory,
    // else libcurl's bundle.
    const QString system =
        store.systemBundle.isEmpty() ? libcurlCaLocation(CURLINFO_CAPATH) : store.systemBundle;
    if (!addHashedDirectory(roots, system)) {
        const QString bundle = system.isEmpty() || QFileInfo(system).isDir()
                                   ? libcurlCaLocation(CURLINFO_CAINFO)
                                   : system;
        if (bundle.isEmpty() || addCertificates(roots, readFileLimited(bundle)) == 0) {
            DebugOutput::write(QStringLiteral("System CA bundle not readable: ") + bundle);
            // OpenSSL's own default locations, looked up as needed.
            X509_STORE_set_default_paths(roots);
            ERR_clear_error();
        }
    }
    bool ok = true;
    if (!store.extraFile.isEmpty() &&
        addCertificates(roots, readFileLimited(store.extraFile)) == 0) {
        DebugOutput::write(QStringLiteral("CA file holds no readable certificate: ") +
                           store.extraFile);
        ok = false;
    }
    X509_STORE_free(store.roots);
    store.roots = roots;
    return ok;
}

// Hands the shared store to the TLS context libcurl made for this connection; the context takes
// its own reference. Peer and host checks stay libcurl's (VERIFYPEER, VERIFYHOST).
CURLcode onSslContext(CURL*, void* sslContext, void*) {
    X509_STORE* roots = sharedRoots();
    if (!roots)
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), roots);
    X509_STORE_free(roots);
    return CURLE_OK;
}

QString singleLine(const QString& text) {
    QString out = text;
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    return out;
}

// The scheme, host and port of an address: everything before the first "/" after "//".
QString domainOf(const QString& url) {
    const qsizetype slashes = url.indexOf(QStringLiteral("//"));
    if (slashes < 0)
        return url;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), slashes + 2);
    return slash < 0 ? url : url.left(slash);
}

// Request header lines by name; a later line of the same name replaces the earlier one in place.
class HeaderLines {
public:
    void add(const QByteArray& line) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return;
        const QByteArray name = line.left(colon).trimmed().toLower();
        for (auto& entry : mLines) {
            if (entry.first == name) {
                entry.second = line;
                return;
            }
        }
        mLines.append({name, line});
    }
    curl_slist* toList() const {
        curl_slist* list = nullptr;
        for (const auto& entry : mLines) {
            curl_slist* next = curl_slist_append(list, entry.second.constData());
            if (!next) {
                curl_slist_free_all(list);
                return nullptr;
            }
            list = next;
        }
        return list;
    }

private:
    QList<QPair<QByteArray, QByteArray>> mLines;
};

// State the libcurl callbacks of one exchange share.
struct Transfer {
    enum class Stop { None, Aborted, SendStall, ReceiveStall, OverallLimit, SinkFailed };

    CURL* handle = nullptr;
    const std::atomic<bool>* stop = nullptr;
    const std::function<bool(const char*, size_t)>* sink = nullptr;
    quint32* total = nullptr;
    QList<QPair<QByteArray, QByteArray>>* headers = nullptr;
    qint64 sendLimit = 0;
    qint64 receiveLimit = 0;
    qint64 overallLimit = 0;
    QElapsedTimer sinceStart;

    bool connected = false;
    QElapsedTimer sinceActivity;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    Stop reason = Stop::None;

    void activity() {
        connected = true;
        sinceActivity.restart();
    }
};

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
    const quint64 sum = quint64(*t->total) + bytes;
    *t->total = quint32(qMin<quint64>(sum, std::numeric_limits<quint32>::max()));
    t->activity();
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response (after an interim one): only the final response's headers count.
        t->headers->clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        t->headers->append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    t->activity();
    return bytes;
}

// Send and receive limits are stall limits: the time since a byte last moved, counted once the
// connection (TLS included) stands. Connecting has its own limit inside libcurl.
int onProgress(void* user, curl_off_t, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->stop->load()) {
        t->reason = Transfer::Stop::Aborted;
        return 1;
    }
    if (t->overallLimit > 0 && t->sinceStart.elapsed() >= t->overallLimit) {
        t->reason = Transfer::Stop::OverallLimit;
        return 1;
    }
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
    if (downNow != t->lastDown || upNow != t->lastUp) {
        t->lastDown = downNow;
        t->lastUp = upNow;
        t->sinceActivity.restart();
        return 0;
    }
    const bool sending = upTotal > 0 && upNow < upTotal;
    const qint64 limit = sending ? t->sendLimit : t->receiveLimit;
    if (limit > 0 && t->sinceActivity.elapsed() >= limit) {
        t->reason = sending ? Transfer::Stop::SendStall : Transfer::Stop::ReceiveStall;
        return 1;
    }
    return 0;
}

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

TCodePage charsetOf(const QByteArray& body) {
    const QByteArray lower = body.toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0)
        return cpNone;
    const qsizetype bracket = lower.lastIndexOf('<', at);
    if (bracket >= 0 && lower.mid(bracket + 1, 4) != "meta")
        return cpNone;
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

// Valid UTF-8 stays byte for byte; a malformed sequence becomes U+FFFD.
QByteArray cleanUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return decoder.hasError() ? text.toUtf8() : bytes;
}

int monthNumber(const QString& token) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    static const char* const fullNames[] = {"january",   "february", "march",    "april",
                                            "may",       "june",     "july",     "august",
                                            "september", "october",  "november", "december"};
    const QString lower = token.toLower();
    for (int i = 0; i < 12; ++i) {
        if (lower == QLatin1String(names[i]) || lower == QLatin1String(fullNames[i]))
            return i + 1;
    }
    return 0;
}

bool isDigits(const QString& token) {
    if (token.isEmpty() || token.size() > 4)
        return false;
    for (const QChar c : token) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool isWeekday(const QString& token) {
    static const char* const names[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    static const char* const fullNames[] = {"monday", "tuesday",  "wednesday", "thursday",
                                            "friday", "saturday", "sunday"};
    const QString lower = token.toLower();
    for (int i = 0; i < 7; ++i) {
        if (lower == QLatin1String(names[i]) || lower == QLatin1String(fullNames[i]))
            return true;
    }
    return false;
}

void writeFailure(const QString& step, int code, const QString& detail) {
    QString text = step;
    if (code != 0)
        text += QStringLiteral(" error:%1").arg(code);
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    DebugOutput::write(text);
}

}  // namespace

void THTTP::globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool THTTP::setExtraCaFile(const QString& path) {
    globalInit();
    // Only the extra file is read here; the whole trust list (the system bundle is large) is
    // built by the first handshake, off the thread that starts the program.
    bool ok = true;
    if (!path.isEmpty()) {
        X509_STORE* probe = X509_STORE_new();
        ok = probe && addCertificates(probe, readFileLimited(path)) > 0;
        X509_STORE_free(probe);
    }
    TrustStore& store = trustStore();
    std::lock_guard lock(store.mutex);
    store.extraFile = path;
    X509_STORE_free(store.roots);
    store.roots = nullptr;
    return ok;
}

QString THTTP::extraCaFile() {
    TrustStore& store = trustStore();
    std::lock_guard lock(store.mutex);
    return store.extraFile;
}

void THTTP::setSystemCaBundle(const QString& path) {
    globalInit();
    TrustStore& store = trustStore();
    std::lock_guard lock(store.mutex);
    store.systemBundle = path;
    X509_STORE_free(store.roots);
    store.roots = nullptr;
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
    if (nResolveTimeout < -1 || nConnectTimeout < -1 || nSendTimeout < -1 || nReceiveTimeout < -1)
        return false;
    mResolveTimeout = qMax(nResolveTimeout, 0);
    mConnectTimeout = qMax(nConnectTimeout, 0);
    mSendTimeout = qMax(nSendTimeout, 0);
    mReceiveTimeout = qMax(nReceiveTimeout, 0);
    return true;
}

void THTTP::ClearData() {
    FRawHeader.clear();
    FLocation.clear();
    FGMTDate.clear();
    FTotalSize = 0;
    FUseTime = 0;
    FCodePage = cpNone;
    mResponseHeaders.clear();
}

bool THTTP::Exchange(const QString& sUrl, bool post, const char* data, quint64 len,
                     const Sink& sink) {
    ClearData();
    FStartTime.start();
    const auto finish = [this](bool ok) {
        FUseTime = quint32(FStartTime.elapsed());
        return ok;
    };
    // An abort that came before the exchange started still counts: nothing goes out.
    if (FStop.load()) {
        writeFailure(QStringLiteral("SendRequest Fail!"), 0, stopText(Transfer::Stop::Aborted));
        return finish(false);
    }

    QString host;
    QString path;
    quint16 port = 0;
    if (!CrackUrl(sUrl, host, path, port))
        return finish(false);
    if (FAutoRedirect)
        FDomain = domainOf(sUrl);
    const QUrl url(sUrl.trimmed(), QUrl::TolerantMode);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        writeFailure(QStringLiteral("SendRequest Fail!"), 0,
                     QStringLiteral("only https addresses are served"));
        return finish(false);
    }

    // Extra header lines; a request line "GET <path> HTTP/1.x" among them names the path to use.
    QByteArray requestTarget;
    if (!FCustomHeader.isEmpty()) {
        if (!FCustomHeader.endsWith(QLatin1Char('\n')))
            FCustomHeader += QStringLiteral("\r\n");
        const qsizetype get = FCustomHeader.indexOf(QStringLiteral("GET "), 0, Qt::CaseInsensitive);
        const qsizetype version = get < 0 ? -1
                                          : FCustomHeader.indexOf(QStringLiteral(" HTTP/1."),
                                                                  get + 4, Qt::CaseInsensitive);
        if (version > get + 4)
            requestTarget = singleLine(FCustomHeader.mid(get + 4, version - get - 4)).toUtf8();
    }

    HeaderLines lines;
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
    QString custom = FCustomHeader;
    custom.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : custom.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const bool requestLine = line.startsWith(QStringLiteral("GET "), Qt::CaseInsensitive) &&
                                 line.contains(QStringLiteral(" HTTP/1."), Qt::CaseInsensitive);
        if (!requestLine)
            lines.add(line.toUtf8());
    }

    CURL* handle = curl_easy_init();
    curl_slist* headerList = lines.toList();
    if (!handle || !headerList) {
        curl_slist_free_all(headerList);
        if (handle)
            curl_easy_cleanup(handle);
        writeFailure(QStringLiteral("SendRequest Fail!"), 0, QStringLiteral("out of resources"));
        return finish(false);
    }

    Transfer transfer;
    transfer.handle = handle;
    transfer.stop = &FStop;
    transfer.sink = &sink;
    transfer.total = &FTotalSize;
    transfer.headers = &mResponseHeaders;
    transfer.sendLimit = mSendTimeout;
    transfer.receiveLimit = mReceiveTimeout;
    transfer.overallLimit = mOverallLimit;

    // libcurl counts name resolution within the connect limit; 0 there means no limit, which
    // libcurl spells as a very long one.
    long connectLimit = INT_MAX;
    if (mConnectTimeout > 0)
        connectLimit = long(mConnectTimeout) + mResolveTimeout;

    const QByteArray urlBytes = url.toEncoded();
    const QByteArray userAgent = singleLine(FUserAgent).toUtf8();
    const QByteArray referer = singleLine(FReferer).toUtf8();
    const QByteArray proxy = FProxy.toUtf8();
    const QByteArray proxyUser = FProxyUser.toUtf8();
    const QByteArray proxyPass = FProxyPass.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connectLimit);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    if (!referer.isEmpty())
        curl_easy_setopt(handle, CURLOPT_REFERER, referer.constData());
    if (FUseProxy) {
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.constData());
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxyPass.constData());
    }
    if (!requestTarget.isEmpty())
        curl_easy_setopt(handle, CURLOPT_REQUEST_TARGET, requestTarget.constData());
    // The roots come from the shared store alone: libcurl reads no bundle or folder of its own.
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
    if (post) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(len));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, len > 0 && data ? data : "");
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }

    transfer.sinceStart.start();
    const CURLcode rc = curl_easy_perform(handle);

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    long requestSize = 0;
    curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &requestSize);
    curl_easy_cleanup(handle);
    curl_slist_free_all(headerList);

    if (status > 0)
        FRawHeader = QString::number(status);
    if (rc == CURLE_OK)
        return finish(true);

    QString detail = stopText(transfer.reason);
    if (detail.isEmpty())
        detail =
            errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc));
    if (status == 0 && requestSize == 0)
        writeFailure(QStringLiteral("SendRequest Fail!"), rc, detail);
    else if (status == 0)
        writeFailure(QStringLiteral("RecvReponse Fail!"), rc, detail);
    else
        writeFailure(QStringLiteral("RecvContent Fail!"), rc, detail);
    return finish(false);
}

QByteArray THTTP::PostBytes(const QString& sUrl, const char* data, quint64 len,
                            const QString& contentType, TCodePage responseCodePage) {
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
    return PostBytes(sUrl, lpData, lpData ? dwLen : 0, QString(), responseCodePage);
}

QByteArray THTTP::Post(const QString& sUrl, const char* lpData, quint32 dwLen,
                       const QString& sContentType, TCodePage responseCodePage) {
    return PostBytes(sUrl, lpData, lpData ? dwLen : 0, sContentType, responseCodePage);
}

QByteArray THTTP::Post(const QString& sUrl, TMultipartData& aData, bool autoRedirect,
                       TCodePage responseCodePage) {
    const bool kept = FAutoRedirect;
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
    ClearData();
    QFile file(sSaveFile);
    if (sSaveFile.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        DebugOutput::write(QStringLiteral("Get: cannot create ") + sSaveFile);
        return 0;
    }
    const bool ok = Exchange(sUrl, false, nullptr, 0, [&file](const char* bytes, size_t count) {
        return file.write(bytes, qint64(count)) == qint64(count);
    });
    const bool flushed = file.flush();
    file.close();
    if (ok && !flushed)
        DebugOutput::write(QStringLiteral("Get: cannot write ") + sSaveFile);
    return ok && flushed ? FTotalSize : 0;
}

quint32 THTTP::Get(const QString& sUrl, QIODevice* stream) {
    ClearData();
    if (!stream || !stream->isWritable())
        return 0;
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
    return ok ? ContentDecode(body, responseCodePage) : QByteArray();
}

bool THTTP::MakeConnect(const QString& sUrl) {
    ClearData();
    FStartTime.start();
    QString host;
    QString path;
    quint16 port = 0;
    if (!CrackUrl(sUrl, host, path, port))
        return false;
    if (FAutoRedirect)
        FDomain = domainOf(sUrl);
    FPort = port;
    return QUrl(sUrl.trimmed()).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

void THTTP::Abort() {
    FStop = true;
}

QByteArray THTTP::ContentDecode(const QByteArray& data, TCodePage codePage) {
    FCodePage = codePage == cpAuto ? charsetOf(data) : codePage;
    return CodePageDec(data, FCodePage);
}

QString THTTP::GetFullUrl(const QString& aPath) const {
    if (aPath.contains(QStringLiteral("://")))
        return aPath;
    return FDomain + QLatin1Char('/') + aPath;
}

QByteArray THTTP::headerValue(const QByteArray& name) const {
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
    for (const auto& [key, value] : mResponseHeaders) {
        if (key.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            FCookieMgr.AddCookieSrc(QString::fromUtf8(value));
    }
}

QDateTime THTTP::GetBJDate() const {
    return InternetTimeToBjTime(FGMTDate);
}

void THTTP::SetCookies(const QString& cookies) {
    FCookieMgr.clear();
    FCookieMgr.AddCookieSrc(cookies);
}

void THTTP::SetUserAgent(const QString& value) {
    FUserAgent = value;
}

bool THTTP::CrackUrl(const QString& swUrl, QString& sHost, QString& sPath, quint16& nPort) {
    // Tolerant as the service's addresses may hold blanks or Chinese file names: they are sent
    // percent-encoded.
    const QUrl url(swUrl.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    int defaultPort = 0;
    if (scheme == QLatin1String("https"))
        defaultPort = 443;
    else if (scheme == QLatin1String("http"))
        defaultPort = 80;
    else
        return false;
    const QString host = url.host(QUrl::FullyEncoded);
    QString path = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    if (host.isEmpty() || host.size() >= kHostLimit || path.size() >= kPathLimit)
        return false;
    sHost = host;
    sPath = path;
    nPort = quint16(url.port(defaultPort));
    return true;
}

QByteArray THTTP::CodePageEnc(const QByteArray& aSrc, TCodePage codePage) {
    switch (codePage) {
        case cpUTF8:
            return cleanUtf8(aSrc);
        case cpGBK:
            return CodePageConverter::fromUnicode(QString::fromUtf8(aSrc), CodePageConverter::Gbk);
        case cpBig5:
            return CodePageConverter::fromUnicode(QString::fromUtf8(aSrc), CodePageConverter::Big5);
        case cpNone:
        case cpAuto:
            break;
    }
    return aSrc;
}

QByteArray THTTP::CodePageDec(const QByteArray& aSrc, TCodePage codePage) {
    switch (codePage) {
        case cpUTF8:
            return cleanUtf8(aSrc);
        case cpGBK:
            return CodePageConverter::toUnicode(aSrc, CodePageConverter::Gbk).toUtf8();
        case cpBig5:
            return CodePageConverter::toUnicode(aSrc, CodePageConverter::Big5).toUtf8();
        case cpNone:
        case cpAuto:
            break;
    }
    return aSrc;
}

QByteArray THTTP::URLEnc(const QByteArray& aSrc, TCodePage codePage) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray encoded = CodePageEnc(aSrc, codePage);
    QByteArray out;
    out.reserve(encoded.size() * 3);
    for (const char c : encoded) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= 'a' && byte <= 'z')) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

QByteArray THTTP::URLDec(const QByteArray& aSrc, TCodePage codePage) {
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(aSrc.size());
    for (qsizetype i = 0; i < aSrc.size(); ++i) {
        const char c = aSrc.at(i);
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // The escape and its two characters; kept as a byte only when they make 1 to 255.
            const int high = i + 1 < aSrc.size() ? hexValue(aSrc.at(i + 1)) : -1;
            const int low = i + 2 < aSrc.size() ? hexValue(aSrc.at(i + 2)) : -1;
            if (high >= 0 && low >= 0 && (high << 4 | low) != 0)
                out += char(high << 4 | low);
            i += 2;
        } else {
            out += c;
        }
    }
    return CodePageDec(out, codePage);
}

QString THTTP::GetSubStr(const QString& str, const QString& start, const QString& end) {
    QString rest;
    return GetSubStrEx(str, start, end, rest);
}

QString THTTP::GetSubStrEx(const QString& str, const QString& start, const QString& end,
                           QString& lastStr) {
    qsizetype from = 0;
    if (!start.isEmpty()) {
        const qsizetype at = str.indexOf(start);
        if (at < 0) {
            lastStr = str;
            return QString();
        }
        from = at + start.size();
    }
    if (end.isEmpty()) {
        lastStr.clear();
        return str.mid(from);
    }
    const qsizetype to = str.indexOf(end, from);
    if (to < 0) {
        // Nothing left to take: an empty rest ends a caller's loop.
        lastStr.clear();
        return QString();
    }
    lastStr = str.mid(to + end.size());
    return str.mid(from, to - from);
}

QDateTime THTTP::InternetTimeToBjTime(const QString& sTime) {
    // RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") and
    // asctime ("Sun Nov  6 08:49:37 1994"); the zone name may be missing.
    const QStringList tokens =
        sTime.split(QRegularExpression(QStringLiteral("[\\s,\\-]+")), Qt::SkipEmptyParts);
    int day = -1;
    int month = 0;
    int year = -1;
    QTime time;
    for (const QString& token : tokens) {
        if (token.contains(QLatin1Char(':'))) {
            if (time.isValid())
                return QDateTime();
            time = QTime::fromString(token, QStringLiteral("H:m:s"));
            if (!time.isValid())
                return QDateTime();
        } else if (const int m = monthNumber(token); m > 0 && month == 0) {
            month = m;
        } else if (isDigits(token)) {
            const int value = token.toInt();
            if (day < 0 && token.size() <= 2)
                day = value;
            else if (year < 0 && (token.size() == 2 || token.size() == 4))
                year = token.size() == 2 ? (value < 70 ? 2000 + value : 1900 + value) : value;
            else
                return QDateTime();
        } else if (!isWeekday(token) && token.compare(QLatin1String("GMT"), Qt::CaseInsensitive) &&
                   token.compare(QLatin1String("UTC"), Qt::CaseInsensitive)) {
            return QDateTime();
        }
    }
    const QDate date(year, month, day);
    if (day < 0 || month == 0 || year < 0 || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC).toOffsetFromUtc(8 * 3600);
}

QString THTTP::GetInternetTimeFromLocal() {
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                 QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

QString THTTP::GetTempPath() {
    return UserFolders::cacheDir();
}

void THTTP::OutDebug(const QString& text, int errorCode) {
    writeFailure(text, errorCode, QString());
}
