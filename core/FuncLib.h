#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// General free routines: texts, numbers, files, random texts and time. Stateless except where
// noted; safe from any thread. The Chinese code-page conversions are in ChineseConv.h.
namespace FuncLib {

// One line on the developer's debug output.
void OutDebug(const QString& text);

// Descrambles a text stored as hexadecimal digit pairs: pair k, read as a byte, is combined by
// exclusive-or with key byte k mod 8 and becomes one character (U+0000 to U+00FF). Stops at the
// first pair that is not hexadecimal; a single character left over is ignored.
QString StrDec(const QString& text);
// The scrambled form StrDec reads back (upper-case hex digits); for tools and tests.
QString StrEnc(const QString& text);

// The integer part of x (toward zero), ".", and the fraction times 10^n truncated to exactly n
// digits: FloatToStr2(3.5, 2) is "3.50". A negative x gets a leading "-"; n is taken as 0 to 15.
QString FloatToStr2(double x, qint32 n);

// The file's size in bytes; 0 when there is no such file.
qint64 GetFileSize(const QString& fileName);
// "1023 B", "1.50 KB", "1.00 MB", "2.25 GB": two decimals truncated, binary units.
QString GetSizeKMG(qint64 size);
// The folder of the running program, with a trailing "/".
QString GetModulePath();

// A random text of min to max characters (max below min counts as min) from the letters and
// digits "abcdefghijklmnopurstuvwxyz1234567890"; the first and last characters are letters.
QByteArray RandStr(quint16 min, quint16 max);
// A text of 1 to max GB2312 hanzi (at least min); successive characters step through the table
// with a process-wide counter.
QString RandGBString(qint32 min, qint32 max);

// The text after the first `startMarker` (from the beginning when it is empty) up to the first
// `endMarker` after it (to the end when it is empty); empty when a non-empty marker is missing.
QString GetSubStr(const QString& str, const QString& startMarker, const QString& endMarker);
// The same piece; `rest` is what follows that end marker. A missing start marker gives an empty
// piece with rest = str; a missing (non-empty) end marker an empty piece with an empty rest.
QString GetSubStrEx(const QString& str, const QString& startMarker, const QString& endMarker,
                    QString& rest);
// Splits at `separator` into `array` (emptied first), stopping at the first empty piece, so "a,,b"
// gives only "a". Returns the number of pieces.
qint32 SplitStrArr(const QString& separator, const QString& text, QStringList& array);

// Copies a file or a folder tree, replacing files that exist. A destination that is an existing
// folder receives the source under its own name. A folder is never copied into itself.
bool CopyFileAndDir(const QString& source, const QString& destination);
// Deletes a file, a link (not what it points to) or a folder tree for good.
bool DelFileAndDir(const QString& path);

// Replaces " & ' < > by &quot; &amp; &apos; &lt; &gt;.
QString XmlEntitiesEnc(const QString& text);
// Backslash escapes for backspace, tab, LF, FF, CR, double quote, apostrophe and backslash.
QString JavaScriptEscape(const QString& text);

// A monotonic microsecond count, cut to 32 bits.
quint32 GetTickCountUSec();
// newCount - oldCount in 32-bit unsigned arithmetic, so a wrapped counter still gives the
// elapsed ticks.
quint32 DiffTickCount(quint32 oldCount, quint32 newCount);
// The duration as e.g. "1天1小时1分1秒", leaving out parts that are 0; below one second the
// empty text.
QString MSecondToTimeStr(quint32 ms);
// Drops one CR LF at the very start, then reduces every run of CR LF pairs to one.
QString TrimMultiCRLF(const QString& text);
// True when some non-empty element of `array` occurs in `text` (case-sensitive).
bool StrIsIn(const QStringList& array, const QString& text);

}  // namespace FuncLib
