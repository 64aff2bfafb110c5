#pragma once

#include "winhttp/TCodePage.h"
#include "winhttp/TCookieMgr.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

class QIODevice;
class QUrl;
class RequestHeaders;
class TMultipartData;
class TUrlEncodedData;
struct ExchangeRequest;

// The client's synchronous HTTPS client, over libcurl. Each request creates one object, sets its
// time-outs, makes one call (Post, whose reply body comes back as 8-bit text, or Get into a file),
// reads RawHeader and destroys the object, all on one thread.
//
// Every exchange opens a connection of its own and closes it. Only https addresses are served;
// the server certificate and host name are always verified against the system trust store plus
// the extra CA file set with setExtraCaFile(). Redirects are never followed (a 3xx reply is the
// reply), cookies are not stored, no compression is asked for. Failures never throw: Post gives
// an empty body, Get gives 0, and a failure text goes to DebugOutput only.
class THTTP {
public:
    // Default user agent, sent when the constructor gets none.
    static const QString DefaultUserAgent;
    // Content type of a Post without one.
    static const QString DefaultContentType;

    // Library set-up; call once on the main thread before any worker starts. Safe to call again.
    static void globalInit();

    // Process-wide trust setting: certificates of this PEM file are trusted in addition to the
    // system store. An empty path means the system store alone. Returns false (and keeps the
    // system store alone) when the file holds no readable certificate. Only that file is read
    // here; the whole trust list is parsed by the first exchange, once, and shared by every later
    // handshake.
    static bool setExtraCaFile(const QString& path);
    static QString extraCaFile();
    // Where the system's roots come from: a bundle file, or a directory of roots named by subject
    // hash, looked up as chains need them. By default libcurl's own directory when it holds such
    // roots, else libcurl's bundle. Changing it is meant for tests.
    static void setSystemCaBundle(const QString& path);

    // Proxy address, proxy user and password, user agent; all may be empty (no proxy beyond the
    // environment's, the default user agent).
    explicit THTTP(const QString& proxy = QString(), const QString& proxyUser = QString(),
                   const QString& proxyPass = QString(), const QString& userAgent = QString());
    ~THTTP();

    THTTP(const THTTP&) = delete;
    THTTP& operator=(const THTTP&) = delete;

    // Time-outs in milliseconds, 0 (or -1) for no limit. Name resolution counts within the
    // connect limit (TLS handshake included), which is widened by a resolve limit when both are
    // set; a connect limit of 0 means none at all. Send and receive limit how long the transfer
    // may stall without a byte moving. False for a value below -1 (nothing changes).
    bool SetTimeouts(qint32 nResolveTimeout, qint32 nConnectTimeout, qint32 nSendTimeout,
                     qint32 nReceiveTimeout);
    // Caps one whole exchange (connecting, sending and receiving together) in milliseconds; 0
    // for no cap, negative values count as 0. Checked with the stall limits, about once a second
    // while nothing moves, so a peer that keeps trickling bytes cannot hold the caller either.
    void setOverallLimit(qint32 milliseconds) { mOverallLimit = qMax(milliseconds, 0); }
    qint32 overallLimit() const { return mOverallLimit; }

    // POST the bytes with the default form content type (or sContentType when not empty) and
    // return the reply body decoded from responseCodePage. Whatever the status, the body is
    // returned; the caller reads RawHeader. Empty when any step fails, also when the connection
    // drops in the middle of the body.
    QByteArray Post(const QString& sUrl, const QByteArray& sData, TCodePage responseCodePage);
    QByteArray Post(const QString& sUrl, const QByteArray& sData, const QString& sContentType,
                    TCodePage responseCodePage);
    QByteArray Post(const QString& sUrl, const char* lpData, quint32 dwLen,
                    TCodePage responseCodePage);
    QByteArray Post(const QString& sUrl, const char* lpData, quint32 dwLen,
                    const QString& sContentType, TCodePage responseCodePage);
    // A multipart body (closed by this call) or a form body. No redirect is followed either way;
    // autoRedirect only decides whether the address is recorded for GetFullUrl.
    QByteArray Post(const QString& sUrl, TMultipartData& aData, bool autoRedirect,
                    TCodePage responseCodePage);
    QByteArray Post(const QString& sUrl, TUrlEncodedData& aData, bool autoRedirect,
                    TCodePage responseCodePage);

    // GET into the file sSaveFile (created or replaced first; 0 and no request when that fails).
    // Returns the bytes written when the whole body arrived, and 0 when the exchange failed at
    // any point, even after some bytes were written (GetSize still tells how many).
    quint32 Get(const QString& sUrl, const QString& sSaveFile);
    // GET into a device (positioned at its start first); the same result rule.
    quint32 Get(const QString& sUrl, QIODevice* stream);
    // GET with the body returned as text, as Post returns it.
    QByteArray Get(const QString& sUrl, TCodePage responseCodePage);

    // Records the address (domain and port) for later use; makes no network traffic. True for an
    // https address that splits.
    bool MakeConnect(const QString& sUrl);

    // Stops the exchange under way at its next progress check or chunk, or the next exchange
    // before it sends anything when none is under way yet; may be called from another thread.
    // An aborted object stays aborted: every later exchange on it fails at once.
    void Abort();

    // Decodes a body received in codePage (cpAuto: the charset named in the body).
    QByteArray ContentDecode(const QByteArray& data, TCodePage codePage);
    // The body of the last whole text exchange (Post, Get as text) as it arrived, before any
    // decoding, cut for a log line (logExcerpt: its first bytes and its own length); empty
    // after any other exchange.
    const QByteArray& ReceivedExcerpt() const { return FReceivedExcerpt; }
    // GetFullUrl: aPath itself when it holds "://", else the recorded domain + "/" + aPath.
    QString GetFullUrl(const QString& aPath) const;

    // Response headers of the last exchange.
    void GetLocation();
    void GetGMTDate();
    void GetCookie();
    QDateTime GetBJDate() const;
    QList<QPair<QByteArray, QByteArray>> responseHeaders() const { return mResponseHeaders; }

    void ClearCookie() { FCookieMgr.clear(); }
    QString GetCookies() const { return FCookieMgr.GetCookies(); }
    void SetCookies(const QString& cookies);
    TCookieMgr& CookieMgr() { return FCookieMgr; }

    bool AliveKeep() const { return FAliveKeep; }
    void SetAliveKeep(bool value) { FAliveKeep = value; }
    bool AutoRedirect() const { return FAutoRedirect; }
    void SetAutoRedirect(bool value) { FAutoRedirect = value; }
    qint32 NrAutoRedirect() const { return FNrAutoRedirect; }
    void SetNrAutoRedirect(qint32 value) { FNrAutoRedirect = value; }
    QString CustomHander() const { return FCustomHeader; }
    void SetCustomHander(const QString& value) { FCustomHeader = value; }
    QString Referer() const { return FReferer; }
    void SetReferer(const QString& value) { FReferer = value; }
    void SetUserAgent(const QString& value);

    // Status code of the last response as decimal text ("200"), empty when there was none.
    QString RawHeader() const { return FRawHeader; }
    QString Location() const { return FLocation; }
    QString GMTDate() const { return FGMTDate; }
    quint32 GetSize() const { return FTotalSize; }
    quint32 GetUseTime() const { return FUseTime; }
    TCodePage CodePage() const { return FCodePage; }

    // Class-level routines.

    // Splits an http or https address into host, path (query included) and port. False when it
    // does not parse, has another scheme, or its host needs 256 characters or more or its path
    // 2048 or more.
    static bool CrackUrl(const QString& swUrl, QString& sHost, QString& sPath, quint16& nPort);
    // Between the client's 8-bit text (UTF-8) and a body's code page.
    static QByteArray CodePageEnc(const QByteArray& aSrc, TCodePage codePage);
    static QByteArray CodePageDec(const QByteArray& aSrc, TCodePage codePage);
    // Percent-encoding of every byte other than letters and digits (upper-case hex), after
    // CodePageEnc; and its reverse ("+" is a blank, "%00" and malformed escapes are dropped),
    // followed by CodePageDec.
    static QByteArray URLEnc(const QByteArray& aSrc, TCodePage codePage);
    static QByteArray URLDec(const QByteArray& aSrc, TCodePage codePage);
    // The text after the first start marker up to the first end marker after it.
    static QString GetSubStr(const QString& str, const QString& start, const QString& end);
    // The same; lastStr receives the text after the end marker (str itself when start is absent).
    static QString GetSubStrEx(const QString& str, const QString& start, const QString& end,
                               QString& lastStr);
    // An HTTP date read as Beijing time (UTC+8); invalid for an empty or unreadable text.
    static QDateTime InternetTimeToBjTime(const QString& sTime);
    // The current time as an HTTP date.
    static QString GetInternetTimeFromLocal();
    // The member's own folder for temporary files (never the shared /tmp); empty on failure.
    static QString GetTempPath();
    // Writes text (and " error:N" when errorCode is not 0) to the debug output.
    static void OutDebug(const QString& text, int errorCode = 0);

private:
    using Sink = std::function<bool(const char*, size_t)>;

    void ClearData();
    // One exchange: verb, body (null for none), sink for the body bytes. True when the whole
    // response arrived.
    bool Exchange(const QString& sUrl, bool post, const char* data, quint64 len, const Sink& sink);
    // The steps of an exchange. The address is accepted: not aborted, and an https address that
    // splits (recorded for GetFullUrl when FAutoRedirect is set).
    bool acceptRequest(const QString& sUrl, QUrl& url);
    // True when the address splits (its port in `port`); records its domain for GetFullUrl when
    // FAutoRedirect is set.
    bool recordAddress(const QString& sUrl, quint16& port);
    // Ends the custom header block with a line end; the path a request line in it names.
    QByteArray closeCustomHeader();
    RequestHeaders requestHeaders(bool post) const;
    ExchangeRequest exchangeRequest(const QUrl& url, bool post, const char* data, quint64 len,
                                    const QByteArray& requestTarget) const;
    QByteArray PostBytes(const QString& sUrl, const char* data, quint64 len,
                         const QString& contentType, TCodePage responseCodePage);
    QByteArray headerValue(const QByteArray& name) const;

    std::atomic<bool> FStop{false};
    QString FDomain;
    QString FReqContentType;
    bool FAliveKeep = false;
    bool FAutoRedirect = true;
    qint32 FNrAutoRedirect = 8;
    QString FReferer;
    QString FCustomHeader;
    QString FRawHeader;
    QString FLocation;
    QString FGMTDate;
    QElapsedTimer FStartTime;
    quint32 FUseTime = 0;
    quint32 FTotalSize = 0;
    TCodePage FCodePage = cpNone;
    quint16 FPort = 0;
    bool FUseProxy = false;
    QString FProxy;
    QString FProxyUser;
    QString FProxyPass;
    QString FUserAgent;
    TCookieMgr FCookieMgr;

    qint32 mResolveTimeout = 0;
    qint32 mConnectTimeout = 0;
    qint32 mSendTimeout = 0;
    qint32 mReceiveTimeout = 0;
    qint32 mOverallLimit = 0;
    QList<QPair<QByteArray, QByteArray>> mResponseHeaders;
    QByteArray FReceivedExcerpt;
};
