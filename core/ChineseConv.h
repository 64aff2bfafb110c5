#pragma once

#include <QByteArray>
#include <QString>

// Chinese text conversions: between the code pages 936 (GBK, simplified) and 950 (Big5,
// traditional), and between simplified and traditional characters. Stateless; any thread.
namespace FuncLib {

// GBK bytes to Big5 bytes, through UTF-16. A character Big5 lacks becomes the page's default
// character '?'; an invalid GBK sequence comes through as '?' as well.
QByteArray BIG5Encode(const QByteArray& gbk);
// Big5 bytes to GBK bytes, the same way round.
QByteArray BIG5Decode(const QByteArray& big5);

// Character by character; the result has the argument's length. Characters without a
// counterpart (ASCII among them) stay as they are.
QString Chs2Cht(const QString& text);
QString Cht2Chs(const QString& text);

}  // namespace FuncLib
