/*
 * Percent-encodes text byte by byte for form parameters; encode and pair convert to UTF-8 first.
 */
#include "core/FormEncoding.h"

namespace {

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

// Reserves the worst case of three output bytes per input byte. "a b&" gives "a%20b%26", and "é"
// (bytes C3 A9) gives "%C3%A9".
QByteArray FormEncoding::encodeUtf8(QByteArrayView utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out.append(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.append('%');
            out.append(kHex[byte >> 4]);
            out.append(kHex[byte & 0x0F]);
        }
    }
    return out;
}

QString FormEncoding::encode(QStringView text) {
    // The encoded result is pure ASCII, so Latin-1 decoding is exact.
    return QString::fromLatin1(encodeUtf8(text.toUtf8()));
}

QString FormEncoding::pair(QStringView name, QStringView value) {
    return encode(name) + QLatin1Char('=') + encode(value);
}
