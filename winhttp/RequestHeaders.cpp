/*
 * Collects request header lines keyed by their lower-cased name, so a later line replaces an
 * earlier one of the same name in the earlier one's position, and turns them into the libcurl list
 * the exchange sends.
 */
#include "winhttp/RequestHeaders.h"

#include <curl/curl.h>

namespace {

bool isRequestLine(const QString& line) {
    return line.startsWith(QStringLiteral("GET "), Qt::CaseInsensitive) &&
           line.contains(QStringLiteral(" HTTP/1."), Qt::CaseInsensitive);
}

}  // namespace

void RequestHeaders::add(const QByteArray& line) {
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

void RequestHeaders::addBlock(const QString& block) {
    QString lines = block;
    // CR becomes LF and empty pieces are skipped, so "A: 1\r\nB: 2" yields exactly two lines.
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!isRequestLine(line))
            add(line.toUtf8());
    }
}

curl_slist* RequestHeaders::toList() const {
    curl_slist* list = nullptr;
    for (const auto& entry : mLines) {
        curl_slist* next = curl_slist_append(list, entry.second.constData());
        // On a failed append the partial list is freed, so the caller never gets half a list.
        if (!next) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = next;
    }
    return list;
}

QByteArray RequestHeaders::requestTarget(const QString& block) {
    const qsizetype get = block.indexOf(QStringLiteral("GET "), 0, Qt::CaseInsensitive);
    const qsizetype version =
        get < 0 ? -1 : block.indexOf(QStringLiteral(" HTTP/1."), get + 4, Qt::CaseInsensitive);
    // "GET /x?y HTTP/1.1" gives "/x?y"; a block with no " HTTP/1." after the path gives an empty
    // result.
    if (version > get + 4)
        return singleLine(block.mid(get + 4, version - get - 4)).toUtf8();
    return QByteArray();
}

QString singleLine(const QString& text) {
    QString out = text;
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    return out;
}
