#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable GoogleTest output for Qt strings: bytes as an escaped string, not a list of chars.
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
