#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Encoding of form values: the UTF-8 bytes of the text, every byte outside the unreserved set
// (A-Z a-z 0-9 - . _ ~) written as "%" and two upper-case hex digits; a blank is "%20". Plain
// values go out unchanged, and an "&" or "=" inside a value can never start another parameter.
class FormEncoding {
public:
    static QString encode(QStringView text);
    static QByteArray encodeUtf8(QByteArrayView utf8);
    // "name=value" with both sides encoded.
    static QString pair(QStringView name, QStringView value);
};
