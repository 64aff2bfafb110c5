// The class-level routines of THTTP: addresses, code pages, percent-encoding, HTTP dates.
#include "winhttp/THTTP.h"

#include "core/FuncLib.h"
#include "platform/CodePageConverter.h"
#include "platform/UserFolders.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

// Both limits are compared against the percent-encoded forms, so one Chinese character costs nine
// path characters ("%E4%B8%AD").
constexpr qsizetype kHostLimit = 256;
constexpr qsizetype kPathLimit = 2048;

// Valid UTF-8 stays byte for byte; a malformed sequence becomes U+FFFD.
QByteArray cleanUtf8(const QByteArray& bytes) {
    // Stateless makes an incomplete sequence at the end count as an error instead of being held
    // for a later call. For example, "A\xFF" comes back as "A" followed by EF BF BD.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return decoder.hasError() ? text.toUtf8() : bytes;
}

// Returns 1 to 12 for an English month name, abbreviated or full, in any case, and 0 for anything
// else; "May" matches both tables.
int monthNumber(const QString& token) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    static const char* const fullNames[] = {"january",   "february", "march",    "april",
                                            "may",       "june",     "july",     "august",
                                            "september", "october",  "november", "december"};
    const QString lower = token.toLower();
    for (int i = 0; i < 12; ++i) {
        if (lower == QLatin1String(names[i]) || lower == QLatin1String(fullNames[i]))
            return i + 1;
    }
    return 0;
}

// Accepts only one to four ASCII digits, so toInt cannot overflow and a five-digit year makes the
// date fail.
bool isDigits(const QString& token) {
    if (token.isEmpty() || token.size() > 4)
        return false;
    for (const QChar c : token) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool isWeekday(const QString& token) {
    static const char* const names[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    static const char* const fullNames[] = {"monday", "tuesday",  "wednesday", "thursday",
                                            "friday", "saturday", "sunday"};
    const QString lower = token.toLower();
    for (int i = 0; i < 7; ++i) {
        if (lower == QLatin1String(names[i]) || lower == QLatin1String(fullNames[i]))
            return true;
    }
    return false;
}

}  // namespace

bool THTTP::CrackUrl(const QString& swUrl, QString& sHost, QString& sPath, quint16& nPort) {
    // Tolerant as the service's addresses may hold blanks or Chinese file names: they are sent
    // percent-encoded.
    const QUrl url(swUrl.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    int defaultPort = 0;
    if (scheme == QLatin1String("https"))
        defaultPort = 443;
    else if (scheme == QLatin1String("http"))
        defaultPort = 80;
    else
        return false;
    const QString host = url.host(QUrl::FullyEncoded);
    QString path = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    if (host.isEmpty() || host.size() >= kHostLimit || path.size() >= kPathLimit)
        return false;
    sHost = host;
    sPath = path;
    // port() returns the address's own port, or defaultPort when the address names none.
    nPort = quint16(url.port(defaultPort));
    return true;
}

// The input is UTF-8. cpNone and cpAuto return it untouched, so no charset detection happens here.
QByteArray THTTP::CodePageEnc(const QByteArray& aSrc, TCodePage codePage) {
    switch (codePage) {
        case cpUTF8:
            return cleanUtf8(aSrc);
        case cpGBK:
            return CodePageConverter::fromUnicode(QString::fromUtf8(aSrc), CodePageConverter::Gbk);
        case cpBig5:
            return CodePageConverter::fromUnicode(QString::fromUtf8(aSrc), CodePageConverter::Big5);
        case cpNone:
        case cpAuto:
            break;
    }
    return aSrc;
}

QByteArray THTTP::CodePageDec(const QByteArray& aSrc, TCodePage codePage) {
    switch (codePage) {
        case cpUTF8:
            return cleanUtf8(aSrc);
        case cpGBK:
            return CodePageConverter::toUnicode(aSrc, CodePageConverter::Gbk).toUtf8();
        case cpBig5:
            return CodePageConverter::toUnicode(aSrc, CodePageConverter::Big5).toUtf8();
        case cpNone:
        case cpAuto:
            break;
    }
    return aSrc;
}

// For example, "a b-" becomes "a%20b%2D". The reserve covers the worst case, where every byte
// becomes three characters.
QByteArray THTTP::URLEnc(const QByteArray& aSrc, TCodePage codePage) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray encoded = CodePageEnc(aSrc, codePage);
    QByteArray out;
    out.reserve(encoded.size() * 3);
    for (const char c : encoded) {
        // The byte is read as unsigned so that values from 0x80 upward index hex correctly: 0xE4
        // becomes "%E4".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= 'a' && byte <= 'z')) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

QByteArray THTTP::URLDec(const QByteArray& aSrc, TCodePage codePage) {
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(aSrc.size());
    for (qsizetype i = 0; i < aSrc.size(); ++i) {
        const char c = aSrc.at(i);
        // Only "+" is turned into a blank here; a "%20" escape gives the same blank through the
        // hex path.
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // The escape and its two characters; kept as a byte only when they make 1 to 255.
            const int high = i + 1 < aSrc.size() ? hexValue(aSrc.at(i + 1)) : -1;
            const int low = i + 2 < aSrc.size() ? hexValue(aSrc.at(i + 2)) : -1;
            if (high >= 0 && low >= 0 && (high << 4 | low) != 0)
                out += char(high << 4 | low);
            // The two characters after "%" are skipped even when they are not hex. So "%zz" drops
            // three characters, and a trailing "%4" ends the loop.
            i += 2;
        } else {
            out += c;
        }
    }
    // The decoded bytes are in the code page, so they are converted back to UTF-8 last.
    return CodePageDec(out, codePage);
}

QString THTTP::GetSubStr(const QString& str, const QString& start, const QString& end) {
    return FuncLib::GetSubStr(str, start, end);
}

QString THTTP::GetSubStrEx(const QString& str, const QString& start, const QString& end,
                           QString& lastStr) {
    return FuncLib::GetSubStrEx(str, start, end, lastStr);
}

QDateTime THTTP::InternetTimeToBjTime(const QString& sTime) {
    // RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") and
    // asctime ("Sun Nov  6 08:49:37 1994"); the zone name may be missing.
    const QStringList tokens =
        sTime.split(QRegularExpression(QStringLiteral("[\\s,\\-]+")), Qt::SkipEmptyParts);
    int day = -1;
    int month = 0;
    int year = -1;
    QTime time;
    for (const QString& token : tokens) {
        if (token.contains(QLatin1Char(':'))) {
            if (time.isValid())
                return QDateTime();
            time = QTime::fromString(token, QStringLiteral("H:m:s"));
            if (!time.isValid())
                return QDateTime();
        } else if (const int m = monthNumber(token); m > 0 && month == 0) {
            month = m;
        } else if (isDigits(token)) {
            const int value = token.toInt();
            // The first number of one or two digits is the day, and the next number of two or four
            // digits is the year. Two-digit years below 70 fall in the 2000s: "94" gives 1994 and
            // "05" gives 2005. A third number makes the date invalid.
            if (day < 0 && token.size() <= 2)
                day = value;
            else if (year < 0 && (token.size() == 2 || token.size() == 4))
                year = token.size() == 2 ? (value < 70 ? 2000 + value : 1900 + value) : value;
            else
                return QDateTime();
        } else if (!isWeekday(token) && token.compare(QLatin1String("GMT"), Qt::CaseInsensitive) &&
                   token.compare(QLatin1String("UTC"), Qt::CaseInsensitive)) {
            return QDateTime();
        }
    }
    // QDate also rejects impossible days, such as 31 February.
    const QDate date(year, month, day);
    if (day < 0 || month == 0 || year < 0 || !date.isValid() || !time.isValid())
        return QDateTime();
    // Traced: "Sun, 06 Nov 1994 08:49:37 GMT" gives 1994-11-06 08:49:37 UTC, which is returned as
    // 16:49:37 at +08:00.
    return QDateTime(date, time, Qt::UTC).toOffsetFromUtc(8 * 3600);
}

QString THTTP::GetInternetTimeFromLocal() {
    // The C locale keeps the day and month names in English whatever the user's locale is, as an
    // HTTP date needs.
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                 QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

QString THTTP::GetTempPath() {
    return UserFolders::cacheDir();
}
