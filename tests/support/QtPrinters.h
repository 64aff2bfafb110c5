#pragma once
// Readable GoogleTest output for Qt's values in every test program (the test support library
// puts this header in front of each of their files): strings as escaped strings, not lists of
// chars, and geometry, colours, times, URLs, variants and JSON as Qt's debug output writes them,
// not as "8-byte object <31-03 00-00 …>".

#include <QByteArray>
#include <QChar>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLine>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QUrl>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"';
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            *out << '\\' << c;
        else if (c == '\r')
            *out << "\\r";
        else if (c == '\n')
            *out << "\\n";
        else if (u < 0x20 || u == 0x7f) {
            const char* digits = "0123456789abcdef";
            *out << "\\x" << digits[u >> 4] << digits[u & 15];
        } else
            *out << c;  // UTF-8 passes as it is
    }
    *out << '"';
}

inline void PrintTo(const QString& text, std::ostream* out) {
    PrintTo(text.toUtf8(), out);
}
inline void PrintTo(QStringView text, std::ostream* out) {
    PrintTo(text.toUtf8(), out);
}
inline void PrintTo(QLatin1StringView text, std::ostream* out) {
    PrintTo(QByteArray(text.data(), text.size()), out);
}
inline void PrintTo(QChar c, std::ostream* out) {
    *out << '\'' << QString(c).toUtf8().constData() << "' (U+" << std::hex << std::uppercase
         << static_cast<unsigned>(c.unicode()) << std::dec << std::nouppercase << ')';
}

namespace TestPrinters {
// What Qt's debug stream writes for a value, without the spaces it adds at the end.
template <typename T>
void debugText(const T& value, std::ostream* out) {
    QString text;
    QDebug(&text).nospace() << value;
    *out << text.trimmed().toUtf8().constData();
}
}  // namespace TestPrinters

#define TOVAN_TEST_DEBUG_PRINTER(Type)                          \
    inline void PrintTo(const Type& value, std::ostream* out) { \
        TestPrinters::debugText(value, out);                    \
    }
TOVAN_TEST_DEBUG_PRINTER(QSize)
TOVAN_TEST_DEBUG_PRINTER(QSizeF)
TOVAN_TEST_DEBUG_PRINTER(QPoint)
TOVAN_TEST_DEBUG_PRINTER(QPointF)
TOVAN_TEST_DEBUG_PRINTER(QRect)
TOVAN_TEST_DEBUG_PRINTER(QRectF)
TOVAN_TEST_DEBUG_PRINTER(QLine)
TOVAN_TEST_DEBUG_PRINTER(QMargins)
TOVAN_TEST_DEBUG_PRINTER(QColor)
TOVAN_TEST_DEBUG_PRINTER(QUrl)
TOVAN_TEST_DEBUG_PRINTER(QDate)
TOVAN_TEST_DEBUG_PRINTER(QTime)
TOVAN_TEST_DEBUG_PRINTER(QDateTime)
TOVAN_TEST_DEBUG_PRINTER(QVariant)
TOVAN_TEST_DEBUG_PRINTER(QJsonValue)
TOVAN_TEST_DEBUG_PRINTER(QJsonObject)
TOVAN_TEST_DEBUG_PRINTER(QJsonArray)
TOVAN_TEST_DEBUG_PRINTER(QJsonDocument)
#undef TOVAN_TEST_DEBUG_PRINTER
