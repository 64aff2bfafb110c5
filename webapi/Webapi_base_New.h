#pragma once

#include "core/ServiceUrlTable.h"
#include "webapi/CRequestPara.h"
#include "webapi/ManualResetEvent.h"
#include "webapi/RequestTypes.h"
#include "webapi/TDataCallback_tag.h"
#include "webapi/TokenPara.h"
#include "webapi/WebAPI_Callback.h"
#include "webapi/Webapi_download.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <stdexcept>

class THTTP;

// Base of every request to the web service. A request object describes its exchange in
// GetRequestPara, Run carries it out on the calling thread (a pool worker or the feed's thread)
// and OnResponse hands the outcome to `callback` as one TDataCallback_tag.
//
// Contract for request classes:
// - GetRequestPara fills every field of requestPara from the current parameters and returns it.
// - ParseResponse reads the reply into local temporaries, throws (ParseError or anything else)
//   when the reply is not what the class expects, and only when everything has been read
//   commits the results to the object and returns the reply's "status". A failed parse thus
//   leaves the previous results untouched; Post reports it as ERR_PARSE_REPLY.
// - A class whose method is not PostMethod carries the request out in DoRequest and returns its
//   status; an exchange of its own should run inside a TransportScope, so Abort() can stop it.
// - OnResponse builds the result record (type, code = the status, the class's fields) and calls
//   callback->OnCallback with it.
// An ordinary request describes itself with FormPost (or JsonPost) and delivers with Deliver, so
// the class keeps only its fields, its body and its parser.
class Webapi_base_New {
public:
    // What ParseResponse throws for a reply it cannot read.
    class ParseError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The service's reply envelope {"status", "msg", "data"} as ParseEnvelope reads it.
    struct ReplyEnvelope {
        qint32 status = 0;
        QString msg;
        QJsonValue data;  // undefined when the reply has none
        QJsonObject object;
    };

    explicit Webapi_base_New(WebAPI_Callback* callback);
    virtual ~Webapi_base_New();
    Webapi_base_New(const Webapi_base_New&) = delete;
    Webapi_base_New& operator=(const Webapi_base_New&) = delete;

    // Describes, carries out and delivers the request once on the calling thread. Does not catch:
    // the exchange's and the parser's failures are statuses already.
    void Run();

    // One form or JSON exchange described by `para`, mapped to a status: the reply's "status"
    // for a parsed 200 reply, otherwise ERR_NO_REPLY ... ERR_PARSE_REPLY.
    qint32 Post(CRequestPara* para);

    // A message date "yyyy-MM-dd hh:mm:ss" shortened for display: "hh:mm" for today, otherwise
    // "昨天 " + "hh:mm".
    static QString FormatPostDate(const QString& date);
    // Same, measured against `today` instead of the current local date.
    static QString FormatPostDate(const QString& date, const QString& today);

    // Reads the reply envelope: a JSON object with "status" (a number or a digit string) and
    // "msg". Throws ParseError when it is not JSON, not an object, or either member is missing or
    // "status" is no 32-bit integer.
    static ReplyEnvelope ParseEnvelope(const QString& reply);
    // Members of a reply object read through their text form ("12" and 12 alike); ParseError
    // for a missing member or, for ReadInt, a value that is no 32-bit integer.
    static qint32 ReadInt(const QJsonObject& object, const QString& key);
    static QString ReadText(const QJsonObject& object, const QString& key);
    // Reads the envelope and, for status 0, its integer "data" into `out` (left alone
    // otherwise); returns the status. For the replies whose whole answer is one number.
    static qint32 ParseIntData(const QString& reply, qint32& out);
    // The "data" object of an envelope; ParseError naming `what` when "data" is no object.
    static QJsonObject DataObject(const ReplyEnvelope& envelope, const char* what);
    // The elements of a list, each an object; ParseError naming `what` for any other element.
    static QList<QJsonObject> ObjectsOf(const QJsonArray& array, const char* what);

    // Stops the exchange under way on another thread and makes every later exchange of this
    // object fail at once (as ERR_NO_REPLY for a post); for the end of the program.
    void Abort();
    bool IsAborted() const;

    // Overridable operations, in this order.
    virtual qint32 DoRequest();
    virtual void OnResponse(qint32 status);
    virtual void SignalSuccess(const QString& text);
    virtual void SignalFailure(const QString& text);
    virtual CRequestPara* GetRequestPara() = 0;
    // By default a class has no reply reader: every reply fails to parse.
    virtual qint32 ParseResponse(const QString& reply);

    WebAPI_Callback* callback;
    CRequestPara requestPara;
    ManualResetEvent doneEvent;
    QString resultText;

protected:
    // The outcome of one exchange as the transport gives it: the reply body (UTF-8), the
    // status-code text ("200"; empty when no status line arrived) and the body as it arrived,
    // cut for the log (empty: the log shows the body's excerpt).
    struct ExchangeResult {
        QByteArray body;
        QString statusCode;
        QByteArray received = {};
    };
    using Exchange =
        std::function<ExchangeResult(const CRequestPara& para, const QByteArray& body)>;

    // Post with another exchange in place of the HTTPS one; the status mapping and the logging
    // are Post's. An exception thrown by `exchange` counts as the transport's (ERR_REQUEST_FAILED).
    qint32 PostVia(CRequestPara* para, const Exchange& exchange);

    // The status of a finished exchange: ERR_NO_REPLY without a body or status line, the parsed
    // reply's "status" for 200 (ERR_PARSE_REPLY when ParseResponse throws), ERR_CLIENT_REQUEST
    // for 403/404, ERR_SERVER for 501, ERR_OTHER_STATUS otherwise. Failures log under `tag`.
    qint32 ReplyStatus(const ExchangeResult& reply, const QByteArray& tag);

    // Describes the ordinary post of a form `body` to the address of `slot`, with the ordinary
    // time-outs and the form content type; the reply goes through Post to ParseResponse.
    CRequestPara* FormPost(ServiceUrl slot, const QString& body);
    // The same for a JSON body.
    CRequestPara* JsonPost(ServiceUrl slot, const QString& json);

    // Describes the ordinary post of a form `body` to the full address `url`.
    CRequestPara* FormPost(const QByteArray& url, const QString& body);

    // One exchange on a transport of its own under `timeouts`, which Abort() can stop while it
    // runs: `send` posts on the transport and returns the reply body; the status line is read
    // after it. Empty when the object was aborted before it began. Does not catch.
    using Send = std::function<QByteArray(THTTP& http)>;
    ExchangeResult carry(const CTimeoutPara& timeouts, const Send& send);
    // Webapi_download::DownloadFile on a transport Abort() can stop: 0 when the file is in
    // place, -1 otherwise (also when aborted).
    qint32 fetchFile(const CDownloadPara& para, const QByteArray& tag,
                     const Webapi_download::Acceptor& accept = {});

    // Hands the result of `type` with `status` to the callback (if any); `fill` adds the class's
    // own fields to the record first.
    using ResultFill = std::function<void(TDataCallback_tag& data)>;
    void Deliver(qint32 type, qint32 status, const ResultFill& fill = {});

    // Lets Abort() stop `http` while the scope lasts.
    class TransportScope {
    public:
        TransportScope(Webapi_base_New& owner, THTTP& http);
        ~TransportScope();
        TransportScope(const TransportScope&) = delete;
        TransportScope& operator=(const TransportScope&) = delete;

    private:
        Webapi_base_New& m_owner;
    };

private:
    mutable std::mutex m_transportLock;
    THTTP* m_transport = nullptr;
    bool m_aborted = false;
};
