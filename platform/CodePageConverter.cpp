#include "platform/CodePageConverter.h"

#include "platform/DebugOutput.h"

#include <QList>
#include <QtEndian>

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace {

struct ChineseVariant {
    char16_t from;
    char16_t to;
};

#include "platform/CodePageConverterTables.inc"

constexpr char32_t kReplacement = 0xFFFD;

// glibc spells the Windows pages "CP<n>"; its CP936 carries Windows' euro sign at 0x80.
QByteArray iconvName(int codePage) {
    switch (codePage) {
        case CodePageConverter::Gbk:
            return "CP936";
        case CodePageConverter::Big5:
            return "CP950";
        case 54936:
            return "GB18030";
        default:
            break;
    }
    if (codePage <= 0 || codePage == CodePageConverter::Utf8)
        return {};
    return "CP" + QByteArray::number(codePage);
}

class IconvHandle {
public:
    IconvHandle(const QByteArray& to, const QByteArray& from)
        : m_cd(to.isEmpty() || from.isEmpty() ? invalid()
                                              : iconv_open(to.constData(), from.constData())) {}
    ~IconvHandle() {
        if (isValid())
            iconv_close(m_cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool isValid() const { return m_cd != invalid(); }
    iconv_t get() const { return m_cd; }

    // Runs all of `in` through the conversion a buffer at a time, handing each piece of output
    // to `take(data, size)`. At a sequence it cannot convert, `passOver(at, left, error)` (errno
    // EILSEQ or EINVAL) says how many input bytes to pass over; 0 ends the run there.
    template <typename Take, typename PassOver>
    void run(QByteArray& in, Take take, PassOver passOver) const {
        char buffer[4096];
        char* inPtr = in.data();
        size_t inLeft = size_t(in.size());
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            take(buffer, size_t(outPtr - buffer));
            if (rc != size_t(-1) || error == E2BIG)
                continue;
            const size_t skip = passOver(static_cast<const char*>(inPtr), inLeft, error);
            if (skip == 0)
                break;
            inPtr += skip;
            inLeft -= skip;
        }
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t m_cd;
};

// False, with a line on the debug output, when iconv has no conversion for the code page.
bool supportedOrReported(const IconvHandle& cd, int codePage) {
    if (cd.isValid())
        return true;
    DebugOutput::write(
        QStringLiteral("CodePageConverter: code page %1 is not supported").arg(codePage));
    return false;
}

// How many bytes one undecodable character takes: a lead byte followed by a byte that fits the
// page's trail-byte range is one (unassigned) double-byte character, as Windows counts it.
int undecodableLength(int codePage, const uchar* p, size_t left) {
    if (left < 2 || p[0] < 0x81 || p[0] > 0xFE)
        return 1;
    const uchar trail = p[1];
    switch (codePage) {
        case CodePageConverter::Gbk:
            return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
        case CodePageConverter::Big5:
            return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE) ? 2 : 1;
        default:
            return 1;
    }
}

void appendUcs4LittleEndian(QString& out, const char* data, size_t size) {
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const char32_t c = qFromLittleEndian<quint32>(data + i);
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
    }
}

QString mapVariants(const QString& text, const ChineseVariant* begin, const ChineseVariant* end) {
    QString out = text;
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        const ChineseVariant* it = std::lower_bound(
            begin, end, c, [](const ChineseVariant& v, char16_t key) { return v.from < key; });
        if (it != end && it->from == c)
            ch = QChar(it->to);
    }
    return out;
}

}  // namespace

bool CodePageConverter::isSupported(int codePage) {
    if (codePage == Utf8)
        return true;
    return IconvHandle("UTF-32LE", iconvName(codePage)).isValid();
}

QByteArray CodePageConverter::fromUnicode(const QString& text, int codePage) {
    if (codePage == Utf8)
        return text.toUtf8();
    IconvHandle cd(iconvName(codePage), "UTF-32LE");
    if (!supportedOrReported(cd, codePage) || text.isEmpty())
        return {};

    const QList<uint> ucs4 = text.toUcs4();
    QByteArray in(ucs4.size() * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < ucs4.size(); ++i)
        qToLittleEndian<quint32>(ucs4[i], in.data() + 4 * i);

    QByteArray out;
    out.reserve(text.size() * 2);
    cd.run(
        in, [&out](const char* data, size_t size) { out.append(data, qsizetype(size)); },
        [&out](const char*, size_t left, int) {
            // Not representable in the target page: its default character, one per character.
            out.append(DefaultChar);
            return std::min<size_t>(4, left);
        });
    char buffer[4096];
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    return out;
}

QString CodePageConverter::toUnicode(const QByteArray& bytes, int codePage) {
    if (codePage == Utf8)
        return QString::fromUtf8(bytes);
    IconvHandle cd("UTF-32LE", iconvName(codePage));
    if (!supportedOrReported(cd, codePage) || bytes.isEmpty())
        return {};

    QString out;
    out.reserve(bytes.size());
    QByteArray in = bytes;
    cd.run(
        in, [&out](const char* data, size_t size) { appendUcs4LittleEndian(out, data, size); },
        [&out, codePage](const char* at, size_t left, int error) -> size_t {
            out.append(QChar(char16_t(kReplacement)));
            if (error == EINVAL)  // a character cut off at the end of the input
                return 0;
            return size_t(undecodableLength(codePage, reinterpret_cast<const uchar*>(at), left));
        });
    return out;
}

QString CodePageConverter::toSimplified(const QString& text) {
    return mapVariants(text, std::begin(kToSimplified), std::end(kToSimplified));
}

QString CodePageConverter::toTraditional(const QString& text) {
    return mapVariants(text, std::begin(kToTraditional), std::end(kToTraditional));
}
