/*
 * Builds a multipart body in FData, one part per Add call, in call order. Each Add first asks
 * checkOpen whether the body is still open. It then writes the opening boundary line, the
 * disposition header, a blank line and the value. Header text goes through Append(QString), which
 * encodes it into FCodePage, while file bytes go in raw. Data() writes the closing boundary once
 * and sets FMaked, and from then on checkOpen refuses every further Add.
 */
#include "winhttp/TMultipartData.h"

#include "winhttp/RequestHeaders.h"
#include "winhttp/THTTP.h"

// Boundary and ContentType must carry the same boundary text; if one is changed without the other,
// the parts cannot be found in the body.
const QByteArray TMultipartData::Boundary =
    QByteArrayLiteral("---------------------------7da30d3390726");
const QString TMultipartData::ContentType =
    QStringLiteral("multipart/form-data; boundary=---------------------------7da30d3390726");

namespace {
const QString kCrLf = QStringLiteral("\r\n");
// This is built from Boundary during static initialisation, which works because Boundary is
// defined earlier in this same file.
const QString kOpening =
    QStringLiteral("--") + QString::fromLatin1(TMultipartData::Boundary) + kCrLf;
const QString kDisposition = QStringLiteral("Content-Disposition: form-data; name=");

// A name or file name between double quotes: a quote or line break inside it would end the
// header early, so they travel percent-encoded as browsers send them.
QString quoted(const QString& text) {
    // For example, the name a"b becomes "a%22b", so the closing quote stays the last one on the
    // line.
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("%22"));
    out.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    out.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}
}  // namespace

TMultipartData::TMultipartData(TCodePage codePage) : FCodePage(codePage) {}

bool TMultipartData::checkOpen() const {
    if (!FMaked)
        return true;
    // A part added to a sent body is a programming error; keep the body as it was.
    THTTP::OutDebug(QStringLiteral("Assertion failure"));
    return false;
}

TMultipartData& TMultipartData::Add(const QString& name, const QString& value) {
    if (!checkOpen())
        return *this;
    // The text part is laid out as the boundary line, the disposition line, an empty line, the
    // value, then CRLF before the next boundary.
    Append(kOpening + kDisposition + quoted(name) + kCrLf + kCrLf + value + kCrLf);
    return *this;
}

TMultipartData& TMultipartData::Add(const QString& name, qint32 value) {
    return Add(name, QString::number(value));
}

TMultipartData& TMultipartData::Add(const QString& name, const QString& fileName,
                                    const QString& contentType, const QByteArray& value) {
    if (!checkOpen())
        return *this;
    Append(kOpening + kDisposition + quoted(name) + QStringLiteral("; filename=") +
           quoted(fileName) + kCrLf + QStringLiteral("Content-Type: ") + singleLine(contentType) +
           kCrLf + kCrLf);
    // The file bytes are appended as they are, with no code-page conversion, so binary content
    // survives.
    Append(value.constData(), value.size());
    Append(kCrLf);
    return *this;
}

QByteArray TMultipartData::Data() {
    // An empty body is neither closed nor given a closing boundary, so Data() on it returns empty
    // and later Adds still work.
    if (!FMaked && !FData.isEmpty()) {
        FData += "--" + Boundary + "--\r\n";
        FMaked = true;
    }
    return FData;
}

void TMultipartData::Append(const QString& text) {
    if (text.isEmpty())
        return;
    // The text is converted from UTF-8 into the body's code page; with cpUTF8, only malformed
    // sequences are changed.
    FData += THTTP::CodePageEnc(text.toUtf8(), FCodePage);
}

void TMultipartData::Append(const char* data, qsizetype length) {
    // A null pointer or a length of zero or less adds nothing.
    if (data && length > 0)
        FData.append(data, length);
}
