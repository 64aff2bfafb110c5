#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

// Reading JSON values through their text form, the way the service's replies and the settings
// file are read: a string gives its content and a number its digits, so "12" and 12 read alike.
class JsonText {
public:
    // A string's content; an integral number's digits (other numbers in shortest form); "true"
    // or "false"; the compact JSON of an object or array; empty for null or a missing value.
    static QString text(const QJsonValue& value);

    // A decimal integer: an optional sign and digits, nothing else (no blanks). With
    // `allowUnsigned`, 2147483648 to 4294967295 are accepted as their 32-bit pattern (a value
    // written as unsigned text reads back as the same int).
    static bool toInt32(QStringView text, qint32& out, bool allowUnsigned = false);

    // toInt32 of text(value); false for a missing value.
    static bool int32Value(const QJsonValue& value, qint32& out, bool allowUnsigned = false);
};
