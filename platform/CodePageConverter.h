#pragma once

#include <QByteArray>
#include <QString>

// Conversions between UTF-16 and the 8-bit Windows code pages the service uses (936 GBK,
// 950 Big5, 65001 UTF-8; other "CP<n>" pages through iconv), and the character-by-character
// mapping between simplified and traditional Chinese.
//
// Replacement rules follow the Windows conversions without flags:
// - fromUnicode: a character the target page lacks becomes one '?' (the page's default
//   character); no best-fit guessing.
// - toUnicode: a byte sequence that is invalid or unassigned in the source page becomes one
//   U+FFFD. A well-formed but unassigned double-byte pair counts as one character, so the bytes
//   after it stay aligned; a stray lead byte costs only itself, so the ASCII after it survives.
//
// Every function is stateless and may be called from any thread (one iconv handle per call).
class CodePageConverter {
public:
    static constexpr int Gbk = 936;
    static constexpr int Big5 = 950;
    static constexpr int Utf8 = 65001;
    static constexpr char DefaultChar = '?';

    // Whether the code page can be converted on this system.
    static bool isSupported(int codePage);

    // An unsupported code page gives an empty result (and a debug line).
    static QByteArray fromUnicode(const QString& text, int codePage);
    static QString toUnicode(const QByteArray& bytes, int codePage);

    // One UTF-16 unit in, one out: the result always has the argument's length. Characters
    // without a counterpart (ASCII, punctuation, characters common to both forms) stay.
    static QString toSimplified(const QString& text);
    static QString toTraditional(const QString& text);
};
