/*
 * Keeps form entries as an ordered list of name/value pairs. Put stores a value already
 * percent-encoded when FUrlEncoded is set; setEntry then replaces, removes or appends the entry.
 * ToString joins the entries and converts them into the code page only when the values were stored
 * unencoded. Names are never encoded.
 */
#include "winhttp/TUrlEncodedData.h"

#include "winhttp/THTTP.h"

TUrlEncodedData::TUrlEncodedData(TCodePage codePage, bool urlEncoded)
    : FCodePage(codePage), FUrlEncoded(urlEncoded) {}

TUrlEncodedData& TUrlEncodedData::Put(const QString& name, const QString& value) {
    if (FUrlEncoded)
        setEntry(name, QString::fromLatin1(THTTP::URLEnc(value.toUtf8(), FCodePage)));
    else
        setEntry(name, value);
    return *this;
}

TUrlEncodedData& TUrlEncodedData::Put(const QString& name, qint32 value) {
    // Integers skip URLEnc, so -5 is stored as "-5" rather than "%2D5".
    setEntry(name, QString::number(value));
    return *this;
}

QByteArray TUrlEncodedData::joined() const {
    QString text;
    for (const auto& [name, value] : FData)
        text += name + QLatin1Char('=') + value + QLatin1Char('&');
    return text.toUtf8();
}

QByteArray TUrlEncodedData::ToString() const {
    return FUrlEncoded ? joined() : THTTP::CodePageEnc(joined(), FCodePage);
}

QString TUrlEncodedData::value(const QString& name) const {
    for (const auto& entry : FData) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return QString();
}

void TUrlEncodedData::setEntry(const QString& name, const QString& value) {
    // The first match by name, ignoring case, keeps its position and its original spelling of the
    // name; only its value changes.
    for (qsizetype i = 0; i < FData.size(); ++i) {
        if (FData[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            if (value.isEmpty())
                FData.removeAt(i);
            else
                FData[i].second = value;
            return;
        }
    }
    if (!value.isEmpty())
        FData.append({name, value});
}
