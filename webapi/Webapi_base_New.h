#pragma once

#include "webapi/CRequestPara.h"
#include "webapi/ManualResetEvent.h"
#include "webapi/RequestTypes.h"
#include "webapi/TDataCallback_tag.h"
#include "webapi/TokenPara.h"
#include "webapi/WebAPI_Callback.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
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
    // The outcome of one exchange as the transport gives it: the reply body (UTF-8) and the
    // status-code text ("200"; empty when no status line arrived).
    struct ExchangeResult {
        QByteArray body;
        QString statusCode;
    };
    using Exchange =
        std::function<ExchangeResult(const CRequestPara& para, const QByteArray& body)>;

    // Post with another exchange in place of the HTTPS one; the status mapping and the logging
    // are Post's. An exception thrown by `exchange` counts as the transport's (ERR_REQUEST_FAILED).
    qint32 PostVia(CRequestPara* para, const Exchange& exchange);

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
    ExchangeResult httpsExchange(const CRequestPara& para, const QByteArray& body);

    mutable std::mutex m_transportLock;
    THTTP* m_transport = nullptr;
    bool m_aborted = false;
};
