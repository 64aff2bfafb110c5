#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// One part of a multipart/form-data body.
struct FakeFormPart {
    QByteArray name;
    QByteArray fileName;  // empty for a plain field
    QByteArray contentType;
    QByteArray data;  // exact bytes
};

// One HTTP request as the fake service received it. Everything is kept byte for byte as sent,
// so tests can check exactly what went over the wire.
struct FakeRequest {
    QByteArray method;
    QByteArray target;                             // path and query, as sent
    QByteArray path;                               // target without the query
    QByteArray version;                            // "HTTP/1.1" or "HTTP/1.0"
    QList<QPair<QByteArray, QByteArray>> headers;  // in order, as received
    QByteArray body;                               // exact bytes, chunked bodies already joined

    // The first header of that name (case-insensitive), or an empty array.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;

    // The query (after '?'), or an empty array.
    QByteArray query() const;

    // The body read as application/x-www-form-urlencoded, in order, duplicates kept. Names and
    // values are percent-decoded as UTF-8 the RFC 3986 way: a '+' stays a '+' (the client encodes
    // a blank as %20), and a '%' not followed by two hex digits stays as it is.
    QList<QPair<QString, QString>> formPairs() const;
    // The same as a map; a name given twice keeps its first value.
    QMap<QString, QString> formValues() const;

    // The body as a JSON object; an empty object when it is not one.
    QJsonObject json() const;

    // The parts of a multipart/form-data body (boundary from Content-Type); empty when the body
    // is not multipart or is malformed.
    QList<FakeFormPart> multipartParts() const;

    // The value of one field: the form value, the multipart field or the JSON member (a string,
    // or a number written as text), whichever the Content-Type says the body is. An absent field
    // gives a null QString.
    QString field(const QString& name) const;

    // Percent-decoding used by formPairs(), for tests and operations.
    static QString percentDecode(const QByteArray& encoded);
};
