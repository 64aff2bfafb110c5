/*
 * Builds the FakeReply values that handlers return: JSON bodies, the service's status envelope,
 * redirects, raw bodies and small HTML error pages. Each factory starts from a default-constructed
 * FakeReply, so every field it does not set keeps the header's defaults: a JSON content type, no
 * delay and none of the connection faults. service() is built on json(), page() is built on raw(),
 * and page() takes its title text from reasonPhrase().
 */
#include "tests/fakeservice/FakeReply.h"

#include <QJsonDocument>

FakeReply FakeReply::json(int status, const QJsonObject& object) {
    FakeReply reply;
    reply.status = status;
    // Compact output keeps the body free of the indentation and newlines that toJson writes by
    // default.
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

FakeReply FakeReply::service(int serviceStatus, const QJsonValue& data, const QString& msg) {
    QJsonObject envelope{{"status", serviceStatus}, {"msg", msg}};
    if (!data.isUndefined() && !data.isNull())
        envelope.insert("data", data);
    // The HTTP status is always 200; success or failure is carried only by the envelope's own
    // status field.
    return json(200, envelope);
}

FakeReply FakeReply::redirect(const QByteArray& location, int status) {
    FakeReply reply;
    reply.status = status;
    reply.contentType = "text/html;charset=UTF-8";
    reply.body = "<html><body>Moved</body></html>";
    // Location is appended after any existing entries, so a caller can still add more headers to
    // the returned reply.
    reply.headers.append({QByteArray("Location"), location});
    return reply;
}

FakeReply FakeReply::raw(int status, const QByteArray& body, const QByteArray& contentType) {
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

FakeReply FakeReply::page(int status) {
    // For 404 the title is "404 Not Found"; a code missing from reasonPhrase, such as 418, gives
    // "418 Status".
    const QByteArray title = QByteArray::number(status) + " " + reasonPhrase(status);
    return raw(status,
               "<html><head><title>" + title + "</title></head><body><h1>" + title +
                   "</h1></body></html>\n",
               "text/html;charset=UTF-8");
}

QByteArray FakeReply::reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 103:
            return "Early Hints";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 417:
            return "Expectation Failed";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        // Any code not listed falls back to the word Status, so a status line or page title always
        // has some phrase after the number.
        default:
            return "Status";
    }
}
