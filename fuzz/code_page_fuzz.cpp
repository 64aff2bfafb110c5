// The code-page conversions: GBK (936), Big5 (950) and UTF-8 bytes to Unicode and back, the
// transport's body decoding, the GBK/Big5 recoding and the simplified/traditional mapping.
//
// Promises: decoding then encoding then decoding again gives the first decoding, with what
// could not be read as '?' (a text once read survives a round trip); the transport's UTF-8 cleaning
// yields valid UTF-8 and keeps valid input byte for byte; the character mapping keeps the length.
#include "core/ChineseConv.h"
#include "fuzz/FuzzSupport.h"
#include "platform/CodePageConverter.h"
#include "winhttp/THTTP.h"

#include <QStringDecoder>

namespace {

bool validUtf8(const QByteArray& bytes) {
    // The decoder's call only decodes once its result is taken.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    for (const int page : {CodePageConverter::Gbk, CodePageConverter::Big5}) {
        // What could not be read comes back as the page's '?' once written out.
        QString text = CodePageConverter::toUnicode(bytes, page);
        const QByteArray encoded = CodePageConverter::fromUnicode(text, page);
        text.replace(QChar(0xFFFD), QLatin1Char(CodePageConverter::DefaultChar));
        FUZZ_PROMISE(CodePageConverter::toUnicode(encoded, page) == text,
                     "page " + QByteArray::number(page) + ": " + bytes.toHex());
    }

    const QByteArray clean = THTTP::CodePageDec(bytes, cpUTF8);
    FUZZ_PROMISE(validUtf8(clean), bytes.toHex());
    if (validUtf8(bytes))
        FUZZ_PROMISE(clean == bytes, bytes.toHex());
    // The transport's form escaping reads back to the bytes it was given.
    if (!bytes.contains('\0'))
        FUZZ_PROMISE(THTTP::URLDec(THTTP::URLEnc(bytes, cpNone), cpNone) == bytes, bytes.toHex());

    (void)FuncLib::BIG5Decode(FuncLib::BIG5Encode(bytes));
    const QString text = QString::fromUtf8(bytes);
    FUZZ_PROMISE(FuncLib::Chs2Cht(text).size() == text.size(), bytes.toHex());
    FUZZ_PROMISE(FuncLib::Cht2Chs(text).size() == text.size(), bytes.toHex());
    return 0;
}
