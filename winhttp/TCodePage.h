#pragma once

#include <QtGlobal>

// The code page of an HTTP body. For an outgoing text it is the page to encode into; for an
// incoming body the page to decode from. cpAuto (read the charset from the body) applies to
// incoming bodies only.
//
// The client's own 8-bit text is UTF-8 throughout, so decoding an incoming body yields UTF-8
// and encoding an outgoing text starts from UTF-8: cpUTF8 passes bytes through, cpGBK and
// cpBig5 convert between their page and UTF-8.
enum TCodePage : quint8 {
    cpNone = 0,
    cpGBK = 1,
    cpUTF8 = 2,
    cpBig5 = 3,
    cpAuto = 4,
};
