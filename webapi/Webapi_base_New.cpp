#include "webapi/Webapi_base_New.h"

#include "core/Constants.h"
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
    const qint32 status = para->method == CRequestPara::PostMethod ? Post(para) : DoRequest();
    OnResponse(status);
}

qint32 Webapi_base_New::Post(CRequestPara* para) {
    return PostVia(para, [this](const CRequestPara& p, const QByteArray& body) {
        return httpsExchange(p, body);
    });
}

Webapi_base_New::ExchangeResult Webapi_base_New::httpsExchange(const CRequestPara& para,
                                                               const QByteArray& body) {
    ExchangeResult result;
    THTTP http;
    http.SetTimeouts(para.resolveTimeout, para.connectTimeout, para.sendTimeout,
                     para.receiveTimeout);
    TransportScope scope(*this, http);
    if (IsAborted())
        return result;
    result.body = http.Post(QString::fromUtf8(para.url), body, para.contentType, cpUTF8);
    result.statusCode = http.RawHeader();
    return result;
}

qint32 Webapi_base_New::PostVia(CRequestPara* para, const Exchange& exchange) {
    const QByteArray body = para->postData.toUtf8();
    writeLog(LogLevel::Debug, Const::kLogData, "url=" + para->url + ",post_data: " + body);

    // The body goes out whole, however long it is.
    ExchangeResult reply;
    qint32 status = 0;
    try {
        reply = exchange(*para, body);
    } catch (const std::exception& e) {
        writeLog(LogLevel::Error, Const::kLogExp, QByteArray("request failed: ") + e.what());
        return ERR_REQUEST_FAILED;
    } catch (...) {
        writeLog(LogLevel::Error, Const::kLogExp, "request failed");
        return ERR_REQUEST_FAILED;
    }

    if (reply.body.isEmpty())
        return ERR_NO_REPLY;

    if (reply.statusCode.isEmpty()) {
        status = ERR_NO_REPLY;
    } else if (reply.statusCode == QLatin1String("200")) {
        const QString text = QString::fromUtf8(reply.body);
        writeLog(LogLevel::Debug, Const::kLogData, reply.body);
        try {
            status = ParseResponse(text);
        } catch (...) {
            status = ERR_PARSE_REPLY;
            writeLog(LogLevel::Error, Const::kLogData, reply.body);
        }
    } else if (reply.statusCode == QLatin1String("403") ||
               reply.statusCode == QLatin1String("404")) {
        status = ERR_CLIENT_REQUEST;
    } else if (reply.statusCode == QLatin1String("501")) {
        status = ERR_SERVER;
    } else {
        status = ERR_OTHER_STATUS;
    }

    if (status != 0 && status != ERR_NO_REPLY && status != ERR_REQUEST_FAILED)
        writeLog(LogLevel::Error, Const::kLogData, reply.body);
    return status;
}

QString Webapi_base_New::FormatPostDate(const QString& date) {
    return FormatPostDate(date, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

QString Webapi_base_New::FormatPostDate(const QString& date, const QString& today) {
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

void Webapi_base_New::Abort() {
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
