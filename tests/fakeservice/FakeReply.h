#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// What the fake service answers to one request, including the ways a real server misbehaves.
struct FakeReply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;               // extra headers, e.g. Location
    QByteArray contentType = "application/json;charset=UTF-8";  // empty: no Content-Type header
    int delayMs = 0;              // wait before the status line; the server keeps serving others
    bool dropMidBody = false;     // send the headers and half the body, then abort the connection
    qint64 announcedLength = -1;  // a Content-Length other than the body's size (-1: the truth)
    bool closeWithoutReply = false;  // close the connection without a byte of reply
    // Interim (1xx) replies sent first, each a status and its header lines; their headers are not
    // the reply's.
    struct Interim {
        int status = 103;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    QList<Interim> interim;

    // A reply with a JSON object as its body.
    static FakeReply json(int status, const QJsonObject& object);
    // The service's envelope {"status":serviceStatus,"msg":msg,"data":data} with HTTP 200.
    // A null or undefined data leaves "data" out (json() sends an explicit null).
    static FakeReply service(int serviceStatus, const QJsonValue& data = {},
                             const QString& msg = QStringLiteral("ok"));
    // A redirect to location.
    static FakeReply redirect(const QByteArray& location, int status = 302);
    // Any body with its content type.
    static FakeReply raw(int status, const QByteArray& body,
                         const QByteArray& contentType = "text/plain;charset=UTF-8");

    // A small HTML page naming the status, as web servers send with errors.
    static FakeReply page(int status);

    // The standard reason phrase of an HTTP status ("OK", "Not Found", ...).
    static QByteArray reasonPhrase(int status);
};
