/*
 * Reads the raw bytes of a recorded FakeRequest on demand: header lookup, query splitting,
 * percent-decoding, urlencoded forms, JSON and multipart/form-data. Nothing is cached, so each
 * call to field() parses the whole body again. field() picks its parser from the media type of the
 * Content-Type header. multipartParts() depends on the file-local helpers to find the boundary
 * parameter.
 */
#include "tests/fakeservice/FakeRequest.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {

// Returns the value of one hex digit in either case, or -1 for any other character. percentDecode
// uses -1 to leave a broken escape untouched.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of a parameter like boundary="x" in a header value; empty when absent.
QByteArray headerParameter(const QByteArray& value, const QByteArray& name) {
    for (const QByteArray& rawPart : value.split(';')) {
        const QByteArray part = rawPart.trimmed();
        const int eq = part.indexOf('=');
        // eq <= 0 skips parts that have no '=' or an empty name. Names compare lowercased, so
        // BOUNDARY=x matches, but the name argument must itself be lowercase.
        if (eq <= 0 || part.left(eq).trimmed().toLower() != name)
            continue;
        QByteArray v = part.mid(eq + 1).trimmed();
        // A value is unquoted only when it both starts and ends with a quote: "ab" gives ab.
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return {};
}

// Example: "Multipart/Form-Data; boundary=x" gives multipart/form-data.
QByteArray mediaType(const QByteArray& contentType) {
    const int semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

}  // namespace

QByteArray FakeRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool FakeRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray FakeRequest::query() const {
    const int mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QString FakeRequest::percentDecode(const QByteArray& encoded) {
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        // The check i + 2 < size requires two more bytes after the '%'. A '%' in either of the
        // last two positions is therefore copied as it is.
        if (c == '%' && i + 2 < encoded.size() && hexValue(encoded.at(i + 1)) >= 0 &&
            hexValue(encoded.at(i + 2)) >= 0) {
            // Each escape becomes one byte: %2B gives 2*16+11 = 43, which is '+'. Multi-byte UTF-8
            // sequences are only rebuilt when the whole byte array is decoded at the end.
            bytes.append(char(hexValue(encoded.at(i + 1)) * 16 + hexValue(encoded.at(i + 2))));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return QString::fromUtf8(bytes);
}

QList<QPair<QString, QString>> FakeRequest::formPairs() const {
    QList<QPair<QString, QString>> pairs;
    if (body.isEmpty())
        return pairs;
    for (const QByteArray& item : body.split('&')) {
        // Empty items come from leading, trailing or doubled '&'. They are skipped, so
        // "&a=1&&b=2&" yields only a and b.
        if (item.isEmpty())
            continue;
        // Only the first '=' splits an item, so k=a=b gives the value a=b. An item with no '='
        // gets a null value.
        const int eq = item.indexOf('=');
        if (eq < 0)
            pairs.append({percentDecode(item), QString()});
        else
            pairs.append({percentDecode(item.left(eq)), percentDecode(item.mid(eq + 1))});
    }
    return pairs;
}

QMap<QString, QString> FakeRequest::formValues() const {
    QMap<QString, QString> values;
    for (const auto& [name, value] : formPairs()) {
        if (!values.contains(name))
            values.insert(name, value);
    }
    return values;
}

QJsonObject FakeRequest::json() const {
    return QJsonDocument::fromJson(body).object();
}

QList<FakeFormPart> FakeRequest::multipartParts() const {
    const QByteArray contentType = header("Content-Type");
    if (mediaType(contentType) != "multipart/form-data")
        return {};
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty())
        return {};
    const QByteArray delimiter = "--" + boundary;

    QList<FakeFormPart> parts;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return {};
    while (true) {
        pos += delimiter.size();
        // After a delimiter, "--" marks the closing delimiter and returns the parts collected so
        // far. Anything other than CRLF makes the whole body count as malformed.
        if (body.mid(pos, 2) == "--")
            return parts;  // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return {};
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            return {};
        FakeFormPart part;
        // Header lines are split on '\n' and then trimmed, which also removes the '\r'. Lines
        // without a name before the ':' are ignored.
        for (const QByteArray& line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const int colon = trimmed.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = trimmed.left(colon).trimmed().toLower();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParameter(value, "name");
                part.fileName = headerParameter(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headerEnd + 4;
        // The next delimiter only counts when a CRLF comes before it, and that CRLF belongs to the
        // delimiter rather than to the data. Part bytes holding "--" or only a prefix of the
        // boundary therefore stay in the part.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return {};
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        // pos is placed on the "--" of the next delimiter, so the loop's pos += delimiter.size()
        // steps exactly over it.
        pos = next + 2;
    }
}

QString FakeRequest::field(const QString& name) const {
    const QByteArray type = mediaType(header("Content-Type"));
    if (type == "multipart/form-data") {
        const QByteArray utf8Name = name.toUtf8();
        for (const FakeFormPart& part : multipartParts()) {
            // Only parts without a filename are checked, so a file upload never answers a field
            // lookup.
            if (part.name == utf8Name && part.fileName.isEmpty())
                return QString::fromUtf8(part.data);
        }
        return {};
    }
    // JSON is chosen for any media type containing "json". It is also chosen when there is no type
    // and the trimmed body starts with '{'. Everything else is read as urlencoded.
    if (type.contains("json") || (type.isEmpty() && body.trimmed().startsWith('{'))) {
        const QJsonValue value = json().value(name);
        if (value.isString())
            return value.toString();
        if (value.isDouble())
            return QString::number(value.toDouble(), 'g', 17);
        return {};
    }
    const auto values = formValues();
    const auto it = values.constFind(name);
    return it == values.constEnd() ? QString() : *it;
}
