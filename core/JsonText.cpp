/*
 * Converts a JSON value to text and parses that text as a 32-bit integer. A number and a string
 * holding the same digits therefore read alike. int32Value feeds text() into toInt32(), after
 * first turning away a missing value.
 */
#include "core/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <limits>

QString JsonText::text(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double: {
            // Qt keeps a number without fraction as a 64-bit integer.
            const QVariant number = value.toVariant();
            if (number.typeId() == QMetaType::LongLong)
                return QString::number(number.toLongLong());
            // A number with a fraction, or one too large for an integer, is written with 17
            // significant digits so that it reads back unchanged. For example, 0.1 becomes
            // "0.10000000000000001".
            return QString::number(value.toDouble(), 'g', 17);
        }
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Object:
            return QString::fromUtf8(
                QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
    return QString();
}

bool JsonText::toInt32(QStringView text, qint32& out, bool allowUnsigned) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign has no digits and is rejected.
    if (i >= text.size())
        return false;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
        // Parsing stops as soon as the magnitude passes 4294967295. This keeps the qint64 from
        // overflowing on long digit runs. The limit applies to the magnitude, so "-4294967295"
        // passes here and is turned away by the minimum check below.
        if (value > qint64(std::numeric_limits<quint32>::max()))
            return false;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min())
        return false;
    if (value > std::numeric_limits<qint32>::max()) {
        if (!allowUnsigned)
            return false;
        // The value keeps its 32-bit pattern. For example, "4294967295" becomes quint32
        // 0xFFFFFFFF, which is -1 as qint32.
        out = qint32(quint32(value));
        return true;
    }
    out = qint32(value);
    return true;
}

bool JsonText::int32Value(const QJsonValue& value, qint32& out, bool allowUnsigned) {
    if (value.isUndefined())
        return false;
    return toInt32(text(value), out, allowUnsigned);
}
