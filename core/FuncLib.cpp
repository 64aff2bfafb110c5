/*
 * Free helper routines for texts, numbers, files, random texts and tick counts, mostly stateless.
 * StrEnc and StrDec are inverse hex-and-exclusive-or transforms that share one key table and must
 * index it from the same start. SplitStrArr is built on GetSubStrEx, which GetSubStr also wraps.
 * CopyFileAndDir resolves both paths with resolvedPath before delegating to copyFile or the
 * recursive copyTree. RandGBString is the one routine with shared state: a process-wide atomic
 * counter that steps its characters.
 */
#include "core/FuncLib.h"

#include "platform/CodePageConverter.h"
#include "platform/DebugOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <cmath>

namespace {

// Key bytes used by both StrDec and StrEnc; character k always uses byte k mod 8, so both sides
// count k from the text's first character.
constexpr quint8 kStrDecKey[8] = {0x5A, 0x3C, 0x96, 0x11, 0xE7, 0x42, 0x8D, 0x6B};

// Accepts digits in either case and returns -1 for any other character, which makes StrDec stop.
int hexValue(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Milliseconds of a monotonic clock, cut to 32 bits like a tick count.
quint32 tickCount() {
    using namespace std::chrono;
    // The 64-bit count is cut to its low 32 bits, so the value wraps about every 49.7 days (2^32
    // ms); RandStr uses it only as a varying number.
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Shared by every RandGBString call; being atomic, concurrent calls each get distinct steps. The
// first character ever made uses 1, since the value is pre-incremented.
std::atomic<quint32> g_gbCounter{0};

// Plain text comparison, so both paths must be resolved the same way first; the added '/' keeps
// "/a/bc" from counting as inside "/a/b". An equal path counts as inside.
bool isInside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + u'/');
}

// The absolute path with every link resolved, also for a path whose last parts do not exist yet.
QString resolvedPath(const QString& path) {
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString tail;
    // Moves missing trailing parts into tail until an existing ancestor is found: for "/tmp/x/y"
    // with only "/tmp" existing, existing ends as "/tmp" and tail as "/x/y".
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        tail = u'/' + existing.section(u'/', -1) + tail;
        existing = existing.section(u'/', 0, -2);
        if (existing.isEmpty())
            existing = QStringLiteral("/");
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // For root the tail alone is returned, because "/" plus "/x" would give "//x".
    return canonical == QLatin1String("/") ? tail : canonical + tail;
}

// The old file or link is removed first because QFile::copy does not overwrite; the isSymLink test
// catches a dangling link, for which exists() is false.
bool copyFile(const QString& source, const QString& target) {
    if (QFileInfo(target).isDir())
        return false;
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        QFile::remove(target);
    return QFile::copy(source, target);
}

// mkpath also creates missing parents. Hidden and System widen the listing to dot-files and broken
// links.
bool copyTree(const QString& source, const QString& target) {
    if (!QDir().mkpath(target))
        return false;
    // Each step is written as "call && ok", so the copy runs before ok is tested and one failure
    // never skips later entries; the result is true only when every entry succeeded.
    bool ok = true;
    const QFileInfoList entries = QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString to = target + u'/' + entry.fileName();
        if (entry.isSymLink()) {
            // Links are copied as links, never followed: a link to a parent folder would
            // otherwise copy forever.
            QFile::remove(to);
            ok = QFile::link(entry.symLinkTarget(), to) && ok;
        } else if (entry.isDir()) {
            ok = copyTree(entry.filePath(), to) && ok;
        } else {
            ok = copyFile(entry.filePath(), to) && ok;
        }
    }
    return ok;
}

}  // namespace

namespace FuncLib {

void OutDebug(const QString& text) {
    DebugOutput::write(text);
}

QString StrDec(const QString& text) {
    QString result;
    // The condition reads whole pairs only: for "5A3" (size 3) pair 0 is read, pair 1 would need
    // index 3, so the loop ends.
    for (qsizetype k = 0; 2 * k + 1 < text.size(); ++k) {
        const int high = hexValue(text.at(2 * k));
        const int low = hexValue(text.at(2 * k + 1));
        if (high < 0 || low < 0)
            break;
        // The pair forms a byte 0 to 255, and the exclusive-or with a key byte stays in that
        // range, so every result character is U+0000 to U+00FF.
        result += QChar(char16_t((high << 4 | low) ^ kStrDecKey[k % 8]));
    }
    return result;
}

QString StrEnc(const QString& text) {
    QString result;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text.at(k).unicode();
        if (c > 0xFF)
            break;  // only U+0000 to U+00FF can be scrambled
        // Width 2 with '0' fill keeps every byte two digits long so StrDec's pairs line up;
        // hexValue accepts the upper-case letters.
        result += QStringLiteral("%1")
                      .arg(quint8(c ^ kStrDecKey[k % 8]), 2, 16, QLatin1Char('0'))
                      .toUpper();
    }
    return result;
}

QString FloatToStr2(double x, qint32 n) {
    // NaN and infinities bypass the fixed-digit form.
    if (!std::isfinite(x))
        return QString::number(x);
    // At most 15 digits keeps fraction below 10^15, which fits qint64 and stays within double
    // precision.
    n = qBound(0, n, 15);
    const bool negative = x < 0;
    const double magnitude = std::fabs(x);
    const double whole = std::trunc(magnitude);
    // Truncated, not rounded: x = 2.999, n = 2 gives whole 2 and fraction trunc(99.9) = 99, so
    // "2.99".
    const double fraction = std::trunc((magnitude - whole) * std::pow(10.0, n));
    // The sign is written separately because the whole part of -0.5 is 0; -0.5 with n = 1 gives
    // "-0.5".
    QString text = negative ? QStringLiteral("-") : QString();
    // Format 'f' with 0 decimals never switches to exponent notation; with n = 0 the text ends in
    // a bare ".".
    text += QString::number(whole, 'f', 0) + u'.';
    if (n > 0)
        text += QStringLiteral("%1").arg(qint64(fraction), n, 10, QLatin1Char('0'));
    return text;
}

qint64 GetFileSize(const QString& fileName) {
    const QFileInfo info(fileName);
    // Folders and missing paths both give 0.
    return info.exists() && info.isFile() ? info.size() : 0;
}

// Thresholds are 2^10, 2^20 and 2^30: 1536 gives 1536 / 1024 = 1.5, written "1.50 KB". Negative
// sizes take the first branch.
QString GetSizeKMG(qint64 size) {
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" B");
    if (size < 1048576)
        return FloatToStr2(double(size) / 1024, 2) + QStringLiteral(" KB");
    if (size < 1073741824)
        return FloatToStr2(double(size) / 1048576, 2) + QStringLiteral(" MB");
    return FloatToStr2(double(size) / 1073741824, 2) + QStringLiteral(" GB");
}

QString GetModulePath() {
    QString path = QCoreApplication::applicationDirPath();
    if (path.isEmpty())
        path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return path + u'/';
}

QByteArray RandStr(quint16 min, quint16 max) {
    static const char kAlphabet[] = "abcdefghijklmnopurstuvwxyz1234567890";
    if (max < min)
        max = min;
    // Computed in 32 bits so min 0, max 65535 gives 65536 without wrapping. With min 4, max 8,
    // span is 5 and length is 4 to 8.
    const quint32 span = quint32(max) - min + 1;
    const qsizetype length = min + qsizetype(tickCount() % span);
    QByteArray text(length, '\0');
    for (qsizetype i = 0; i < length; ++i) {
        const quint32 tick = tickCount();
        // bounded(tick) draws from 0 to tick - 1; a zero bound is avoided by using 0 instead.
        const quint32 random = tick > 0 ? QRandomGenerator::global()->bounded(tick) : 0;
        // 36 is the alphabet's length without its terminating NUL.
        char c = kAlphabet[random % 36];
        // A digit at either end is replaced by a letter 'a' to 'z' from the same draw.
        if ((i == 0 || i == length - 1) && c >= '0' && c <= '9')
            c = char('a' + random % 26);
        text[i] = c;
    }
    return text;
}

QString RandGBString(qint32 min, qint32 max) {
    if (max <= 0)
        max = 1;
    using namespace std::chrono;
    const quint64 counter = quint64(steady_clock::now().time_since_epoch().count());
    // Length is 1 to max, then raised to min: max 5, min 3 and counter % 5 = 0 give 1, raised to
    // 3.
    qint32 length = qint32(1 + counter % quint64(max));
    if (length < min)
        length = min;
    QByteArray gb2312;
    gb2312.reserve(2 * length);
    for (qint32 i = 0; i < length; ++i) {
        // One fresh counter value per character gives a lead byte of 176 to 247 and a trail byte
        // of 161 to 254.
        const quint32 g = ++g_gbCounter;
        gb2312.append(char(176 + g % 72));
        gb2312.append(char(161 + g % 94));
    }
    return CodePageConverter::toUnicode(gb2312, CodePageConverter::Gbk);
}

QString GetSubStr(const QString& str, const QString& startMarker, const QString& endMarker) {
    QString rest;
    return GetSubStrEx(str, startMarker, endMarker, rest);
}

QString GetSubStrEx(const QString& str, const QString& startMarker, const QString& endMarker,
                    QString& rest) {
    qsizetype begin = 0;
    // An empty start marker means the piece starts at 0.
    if (!startMarker.isEmpty()) {
        const qsizetype at = str.indexOf(startMarker);
        if (at < 0) {
            rest = str;
            return QString();
        }
        // For "a[b]c" with "[" and "]": at 1, begin 2, end 3, piece "b", rest "c".
        begin = at + startMarker.size();
    }
    if (endMarker.isEmpty()) {
        rest.clear();
        return str.mid(begin);
    }
    // The search starts after the start marker, so equal markers work: "|x|" with "|" and "|"
    // gives "x".
    const qsizetype end = str.indexOf(endMarker, begin);
    if (end < 0) {
        rest.clear();
        return QString();
    }
    const QString piece = str.mid(begin, end - begin);
    rest = str.mid(end + endMarker.size());
    return piece;
}

qint32 SplitStrArr(const QString& separator, const QString& text, QStringList& array) {
    array.clear();
    // The added separator ends the last piece: "a,b" becomes "a,b,", giving "a", then "b", then an
    // empty rest, so 2. An empty separator yields the whole text as one piece, and empty text
    // yields 0.
    QString rest = text + separator;
    while (!rest.isEmpty()) {
        QString remaining;
        const QString piece = GetSubStrEx(rest, QString(), separator, remaining);
        if (piece.isEmpty())
            break;
        array.append(piece);
        rest = remaining;
    }
    return qint32(array.size());
}

bool CopyFileAndDir(const QString& source, const QString& destination) {
    const QFileInfo from(source);
    if (source.isEmpty() || destination.isEmpty() || !from.exists())
        return false;
    QString target = destination;
    if (QFileInfo(destination).isDir())
        target = destination + u'/' + from.fileName();
    if (!from.isDir()) {
        // Replacing a file by itself would delete it.
        if (resolvedPath(target) == from.canonicalFilePath())
            return false;
        // The result is not checked; if the folder could not be made, copyFile fails.
        QDir().mkpath(QFileInfo(target).absolutePath());
        return copyFile(from.absoluteFilePath(), target);
    }
    const QString sourcePath = from.canonicalFilePath();
    const QString targetPath = resolvedPath(target);
    // Both paths are resolved, so links or ".." cannot hide that the target lies in the source or
    // equals it.
    if (isInside(targetPath, sourcePath))
        return false;
    return copyTree(sourcePath, targetPath);
}

bool DelFileAndDir(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // The link test comes first, so a link to a folder is removed itself rather than its target
    // tree, and a dangling link is removed even though exists() is false.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QFile::remove(path);
    if (!info.exists())
        return false;
    return QDir(path).removeRecursively();
}

QString XmlEntitiesEnc(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Each '&' is encoded, so an existing entity is encoded again: "&lt;" becomes "&amp;lt;".
    for (const QChar ch : text) {
        switch (ch.unicode()) {
            case u'"':
                out += QLatin1String("&quot;");
                break;
            case u'&':
                out += QLatin1String("&amp;");
                break;
            case u'\'':
                out += QLatin1String("&apos;");
                break;
            case u'<':
                out += QLatin1String("&lt;");
                break;
            case u'>':
                out += QLatin1String("&gt;");
                break;
            default:
                out += ch;
        }
    }
    return out;
}

// Characters not listed, including other control characters, are copied unchanged.
QString JavaScriptEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
            case u'\b':
                out += QLatin1String("\\b");
                break;
            case u'\t':
                out += QLatin1String("\\t");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\f':
                out += QLatin1String("\\f");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            case u'"':
                out += QLatin1String("\\\"");
                break;
            case u'\'':
                out += QLatin1String("\\'");
                break;
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            default:
                out += ch;
        }
    }
    return out;
}

quint32 GetTickCountUSec() {
    using namespace std::chrono;
    // 2^32 microseconds is about 71.6 minutes, so this count wraps that often; compare readings
    // with DiffTickCount.
    return quint32(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

quint32 DiffTickCount(quint32 oldCount, quint32 newCount) {
    // Unsigned wrap: old 0xFFFFFFF0 and new 0x10 give 0x20, that is 32; correct while the real gap
    // is under 2^32 ticks.
    return newCount - oldCount;
}

QString MSecondToTimeStr(quint32 ms) {
    // Sub-second milliseconds are dropped: 90061000 ms is 90061 s, that is 1 day, 1 hour, 1 minute
    // and 1 second.
    const quint32 seconds = ms / 1000;
    const quint32 parts[4] = {seconds / 86400, seconds % 86400 / 3600, seconds % 3600 / 60,
                              seconds % 60};
    static const char16_t* const kUnits[4] = {u"\u5929", u"\u5C0F\u65F6", u"\u5206",
                                              u"\u79D2"};  // 天 小时 分 秒
    QString text;
    for (int i = 0; i < 4; ++i) {
        // Zero parts are skipped, so 3600000 ms gives only the hour part.
        if (parts[i] != 0)
            text += QString::number(parts[i]) + QString::fromUtf16(kUnits[i]);
    }
    return text;
}

QString TrimMultiCRLF(const QString& text) {
    const QString crlf = QStringLiteral("\r\n");
    const QString doubled = QStringLiteral("\r\n\r\n");
    // Only one leading CR LF is removed.
    QString out = text.startsWith(crlf) ? text.mid(2) : text;
    // Repeated because replace works on non-overlapping matches: three CR LF pairs become two
    // after one pass and one after the next.
    while (out.contains(doubled))
        out.replace(doubled, crlf);
    return out;
}

bool StrIsIn(const QStringList& array, const QString& text) {
    for (const QString& element : array) {
        // Empty elements are skipped because every text contains the empty string.
        if (!element.isEmpty() && text.contains(element))
            return true;
    }
    return false;
}

}  // namespace FuncLib
