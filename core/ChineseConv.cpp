/*
 * Converts Chinese text between GBK and Big5 bytes by decoding to Unicode and encoding again, and
 * between simplified and traditional characters, all through CodePageConverter.
 */
#include "core/ChineseConv.h"

#include "platform/CodePageConverter.h"

namespace FuncLib {

QByteArray BIG5Encode(const QByteArray& gbk) {
    // Empty input gives an empty result without a call to the converter.
    if (gbk.isEmpty())
        return QByteArray();
    return CodePageConverter::fromUnicode(CodePageConverter::toUnicode(gbk, CodePageConverter::Gbk),
                                          CodePageConverter::Big5);
}

QByteArray BIG5Decode(const QByteArray& big5) {
    if (big5.isEmpty())
        return QByteArray();
    return CodePageConverter::fromUnicode(
        CodePageConverter::toUnicode(big5, CodePageConverter::Big5), CodePageConverter::Gbk);
}

QString Chs2Cht(const QString& text) {
    return CodePageConverter::toTraditional(text);
}

QString Cht2Chs(const QString& text) {
    return CodePageConverter::toSimplified(text);
}

}  // namespace FuncLib
