#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct curl_slist;

// The header lines of one request, by name: a later line of the same name replaces the earlier
// one in place. Used by THTTP only.
class RequestHeaders {
public:
    // A "Name: value" line; one without a name before its colon is left out.
    void add(const QByteArray& line);
    // Each line of a header block the caller gave (lines end with CR, LF or both), except a
    // request line "GET <path> HTTP/1.x".
    void addBlock(const QString& block);
    // The lines as a libcurl list (free with curl_slist_free_all); null when out of memory or
    // when there are none.
    curl_slist* toList() const;

    // The path a request line "GET <path> HTTP/1.x" in a header block names; empty when the
    // block holds none.
    static QByteArray requestTarget(const QString& block);

private:
    QList<QPair<QByteArray, QByteArray>> mLines;
};

// The text with its line breaks taken out, so a value cannot end its header line early or add
// a line of its own.
QString singleLine(const QString& text);
