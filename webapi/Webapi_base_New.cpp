/*
 * Carries out one web-service request per object. Run asks the subclass for a CRequestPara and
 * posts it through PostVia and carry on a new THTTP. ReplyStatus maps the HTTP outcome and the
 * parsed reply to one status, which goes to OnResponse and, through Deliver, to the callback.
 * FormPost and JsonPost fill the single reused requestPara. Abort shares m_transportLock,
 * m_transport and m_aborted with TransportScope, so another thread can stop an exchange under way.
 * The static readers turn the JSON envelope into values or throw ParseError.
 */
#include "webapi/Webapi_base_New.h"

#include "core/Constants.h"
#include "core/GuardedCall.h"
#include "core/JsonText.h"
#include "core/Log.h"
#include "core/MiscUtil.h"
#include "winhttp/THTTP.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonParseError>

Webapi_base_New::Webapi_base_New(WebAPI_Callback* callback) : callback(callback) {}

Webapi_base_New::~Webapi_base_New() = default;

void Webapi_base_New::Run() {
    CRequestPara* para = GetRequestPara();
    // Only PostMethod goes through Post; any other method is left to DoRequest, which returns 0 by
    // default. OnResponse follows in either case.
    const qint32 status = para->method == CRequestPara::PostMethod ? Post(para) : DoRequest();
    OnResponse(status);
}

qint32 Webapi_base_New::Post(CRequestPara* para) {
    // The exchange posts the body to the URL decoded from UTF-8, with the request's own time-outs
    // and content type.
    return PostVia(para, [this](const CRequestPara& p, const QByteArray& body) {
        return carry(p, [&](THTTP& http) {
            return http.Post(QString::fromUtf8(p.url), body, p.contentType, cpUTF8);
        });
    });
}

Webapi_base_New::ExchangeResult Webapi_base_New::carry(const CTimeoutPara& timeouts,
                                                       const Send& send) {
    ExchangeResult result;
    THTTP http;
    http.SetTimeouts(timeouts.resolveTimeout, timeouts.connectTimeout, timeouts.sendTimeout,
                     timeouts.receiveTimeout);
    // The scope registers the transport before the abort check. An Abort() before the check is
    // seen by IsAborted, and one after it finds the transport and stops it. The scope is declared
    // after http, so it unregisters before http is destroyed.
    TransportScope scope(*this, http);
    if (IsAborted())
        return result;
    result.body = send(http);
    result.statusCode = http.RawHeader();
    // The log shows the bytes the service sent, with their own length: the decoded body has
    // each byte that is no UTF-8 replaced, which hides them and changes the length.
    result.received = http.ReceivedExcerpt();
    return result;
}

qint32 Webapi_base_New::fetchFile(const CDownloadPara& para, const QByteArray& tag,
                                  const Webapi_download::Acceptor& accept) {
    THTTP http;
    TransportScope scope(*this, http);
    if (IsAborted())
        return -1;
    return Webapi_download::DownloadFile(para, tag, accept, &http);
}

qint32 Webapi_base_New::PostVia(CRequestPara* para, const Exchange& exchange) {
    const QByteArray body = para->postData.toUtf8();
    writeLog(LogLevel::Debug, Const::kLogData,
             "url=" + para->url + ",post_data: " + logExcerpt(body));

    // The body goes out whole, however long it is.
    ExchangeResult reply;
    // An exception from the exchange is logged and becomes ERR_REQUEST_FAILED; ReplyStatus is then
    // not reached.
    const bool exchanged = guardedCall([&] { reply = exchange(*para, body); },
                                       [](const QString& what) {
                                           writeLog(LogLevel::Error, Const::kLogExp,
                                                    "request failed: " + what.toUtf8());
                                       });
    if (!exchanged)
        return ERR_REQUEST_FAILED;
    return ReplyStatus(reply, Const::kLogData);
}

qint32 Webapi_base_New::ReplyStatus(const ExchangeResult& reply, const QByteArray& tag) {
    // An empty body counts as no reply even when a status line came.
    if (reply.body.isEmpty())
        return ERR_NO_REPLY;
    const QByteArray logged = reply.received.isEmpty() ? logExcerpt(reply.body) : reply.received;

    qint32 status = 0;
    if (reply.statusCode.isEmpty()) {
        status = ERR_NO_REPLY;
    } else if (reply.statusCode == QLatin1String("200")) {
        // The body is decoded from UTF-8 and parsed inside guardedCall, so a throwing parser
        // becomes ERR_PARSE_REPLY instead of leaving Run.
        guardedCall([&] { status = ParseResponse(QString::fromUtf8(reply.body)); },
                    [&](const QString& what) {
                        status = ERR_PARSE_REPLY;
                        writeLog(LogLevel::Error, tag, "reply not understood: " + what.toUtf8());
                    });
        // Each body is logged once, as a short excerpt: the ERROR line below shows a bad one.
        if (status == 0)
            writeLog(LogLevel::Debug, tag, logged);
    } else if (reply.statusCode == QLatin1String("403") ||
               reply.statusCode == QLatin1String("404")) {
        status = ERR_CLIENT_REQUEST;
    } else if (reply.statusCode == QLatin1String("501")) {
        status = ERR_SERVER;
    } else {
        status = ERR_OTHER_STATUS;
    }

    // Error lines cover a parsed nonzero service status as well as HTTP and parse failures;
    // ERR_NO_REPLY is not logged here.
    if (status != 0 && status != ERR_NO_REPLY && status != ERR_REQUEST_FAILED)
        writeLog(LogLevel::Error, tag, logged);
    return status;
}

CRequestPara* Webapi_base_New::FormPost(ServiceUrl slot, const QString& body) {
    const MiscUtil* util = MiscUtil::instance();
    return FormPost(util ? util->requestUrl(slot) : QByteArray(), body);
}

CRequestPara* Webapi_base_New::FormPost(const QByteArray& url, const QString& body) {
    // requestPara is reused across runs, so every field is set afresh; clearing contentType drops
    // a JSON type left by an earlier JsonPost.
    requestPara.setOrdinaryTimeouts();
    requestPara.url = url;
    requestPara.postData = body;
    requestPara.method = CRequestPara::PostMethod;
    requestPara.contentType.clear();
    return &requestPara;
}

CRequestPara* Webapi_base_New::JsonPost(ServiceUrl slot, const QString& json) {
    // FormPost comes first because it clears contentType; setting the type before it would be
    // undone.
    FormPost(slot, json);
    requestPara.contentType = QStringLiteral("application/json");
    return &requestPara;
}

void Webapi_base_New::Deliver(qint32 type, qint32 status, const ResultFill& fill) {
    TDataCallback_tag data;
    data.type = type;
    data.code = status;
    // type and code are set before fill runs, so fill sees them and may overwrite them; the
    // callback gets the finished record.
    if (fill)
        fill(data);
    if (callback)
        callback->OnCallback(data);
}

QString Webapi_base_New::FormatPostDate(const QString& date) {
    return FormatPostDate(date, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

QString Webapi_base_New::FormatPostDate(const QString& date, const QString& today) {
    // Example: with a date part equal to `today`, "X 09:05:30" gives "09:05"; with any other date
    // part it gives the literal prefix and "09:05".
    const qsizetype blank = date.indexOf(QLatin1Char(' '));
    // Without a blank there is no date part, and the time is read from the start.
    const QString datePart = blank < 0 ? QString() : date.left(blank);
    const QString timePart = date.mid(blank + 1, 5);
    if (blank >= 0 && datePart == today)
        return timePart;
    return QStringLiteral(u"\u6628\u5929 ") + timePart;
}

Webapi_base_New::ReplyEnvelope Webapi_base_New::ParseEnvelope(const QString& reply) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
    // Each failure throws ParseError. "msg" is read with ReadText, so a reply without it fails
    // too, while "data" may be absent and stays undefined.
    if (error.error != QJsonParseError::NoError)
        throw ParseError("reply is not JSON: " + error.errorString().toStdString());
    if (!doc.isObject())
        throw ParseError("reply is not a JSON object");
    ReplyEnvelope envelope;
    envelope.object = doc.object();
    envelope.status = ReadInt(envelope.object, Const::kReplyStatus);
    envelope.msg = ReadText(envelope.object, Const::kReplyMsg);
    envelope.data = envelope.object.value(Const::kReplyData);
    return envelope;
}

qint32 Webapi_base_New::ReadInt(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        throw ParseError("reply member missing: " + key.toStdString());
    qint32 out = 0;
    if (!JsonText::int32Value(value, out))
        throw ParseError("reply member is not an integer: " + key.toStdString());
    return out;
}

QString Webapi_base_New::ReadText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        throw ParseError("reply member missing: " + key.toStdString());
    return JsonText::text(value);
}

qint32 Webapi_base_New::ParseIntData(const QString& reply, qint32& out) {
    const ReplyEnvelope envelope = ParseEnvelope(reply);
    // A nonzero status returns without reading "data". With status 0, a missing or non-integer
    // "data" throws and out is left unchanged.
    if (envelope.status == 0)
        out = ReadInt(envelope.object, Const::kReplyData);
    return envelope.status;
}

QJsonObject Webapi_base_New::DataObject(const ReplyEnvelope& envelope, const char* what) {
    if (!envelope.data.isObject())
        throw ParseError(std::string(what) + ": \"data\" is not an object");
    return envelope.data.toObject();
}

QList<QJsonObject> Webapi_base_New::ObjectsOf(const QJsonArray& array, const char* what) {
    QList<QJsonObject> objects;
    objects.reserve(array.size());
    // The first non-object element throws, and the objects collected so far are discarded.
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            throw ParseError(std::string(what) + ": an entry is not an object");
        objects.append(element.toObject());
    }
    return objects;
}

void Webapi_base_New::Abort() {
    // The flag is set under the lock TransportScope uses, so the transport cannot be unregistered
    // and destroyed while Abort() is being called on it.
    std::lock_guard<std::mutex> guard(m_transportLock);
    m_aborted = true;
    if (m_transport)
        m_transport->Abort();
}

bool Webapi_base_New::IsAborted() const {
    std::lock_guard<std::mutex> guard(m_transportLock);
    return m_aborted;
}

qint32 Webapi_base_New::DoRequest() {
    return 0;
}

void Webapi_base_New::OnResponse(qint32) {}

void Webapi_base_New::SignalSuccess(const QString&) {}

void Webapi_base_New::SignalFailure(const QString&) {}

qint32 Webapi_base_New::ParseResponse(const QString&) {
    throw ParseError("this request reads no reply");
}

Webapi_base_New::TransportScope::TransportScope(Webapi_base_New& owner, THTTP& http)
    : m_owner(owner) {
    std::lock_guard<std::mutex> guard(m_owner.m_transportLock);
    m_owner.m_transport = &http;
}

Webapi_base_New::TransportScope::~TransportScope() {
    std::lock_guard<std::mutex> guard(m_owner.m_transportLock);
    m_owner.m_transport = nullptr;
}
