#include "feed/RowTextNormalizer.h"

#include "core/TextRoutines.h"

namespace {

// ASCII white space as the normaliser's patterns see it (\s without Unicode properties).
bool isSpace(char16_t u) {
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

// Characters the one pass does not follow exactly: line breaks other than LF and CR LF (a
// lone CR, VT, FF, NEL, the Unicode line and paragraph separators), other control characters
// and surrogates (characters outside the basic plane).
bool isUnhandled(const char16_t* data, qsizetype i, qsizetype size) {
    const char16_t u = data[i];
    if (u >= 0x20 && u < 0x85)
        return false;
    if (u == u'\t' || u == u'\n')
        return false;
    if (u == u'\r')
        return !(i + 1 < size && data[i + 1] == u'\n');
    return u < 0x20 || u == 0x85 || u == 0x2028 || u == 0x2029 || QChar::isSurrogate(u);
}

}  // namespace

bool RowTextNormalizer::HandlesInOnePass(const QString& text) {
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (isUnhandled(data, i, size))
            return false;
    }
    return true;
}

// The four rules of NormalizeText, applied line by line in one pass (lines end with LF or
// CR LF):
// 1. blanks at the start and the end of every line go;
// 2. at every line start the white space that follows goes, line breaks included (so empty
//    lines and indentation go);
// 3. runs of blanks become one blank;
// 4. every line break left becomes two blanks, and a text that does not end with one gets two
//    blanks appended.
QString RowTextNormalizer::Normalize(const QString& text) {
    const qsizetype size = text.size();
    if (size == 0)
        return text;
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());

    // Every character gives at most one, a LF two, and two blanks may be appended.
    QString result(size * 2 + 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(result.data());
    qsizetype written = 0;
    bool atLineStart = true;
    bool endsWithBreak = false;

    for (qsizetype start = 0; start <= size;) {
        qsizetype end = start;
        while (end < size && data[end] != u'\n') {
            if (isUnhandled(data, end, size))
                return TextRoutines::NormalizeText(text);
            ++end;
        }
        qsizetype contentEnd = end;
        if (end < size && contentEnd > start && data[contentEnd - 1] == u'\r')
            --contentEnd;  // the CR of a CR LF belongs to the line break
        qsizetype first = start;
        while (first < contentEnd && data[first] == u' ')
            ++first;
        qsizetype last = contentEnd;
        while (last > first && data[last - 1] == u' ')
            --last;

        bool inBlanks = false;
        for (qsizetype i = first; i < last; ++i) {
            const char16_t c = data[i];
            if (atLineStart) {
                if (isSpace(c))
                    continue;
                atLineStart = false;
            }
            endsWithBreak = false;
            if (c == u' ') {
                if (!inBlanks)
                    out[written++] = u' ';
                inBlanks = true;
                continue;
            }
            inBlanks = false;
            out[written++] = c;
        }
        if (end == size)
            break;
        // A line break right at a line start is white space there and goes too.
        if (!atLineStart) {
            out[written++] = u' ';
            out[written++] = u' ';
            atLineStart = true;
            endsWithBreak = true;
        }
        start = end + 1;
    }
    if (written > 0 && !endsWithBreak) {
        out[written++] = u' ';
        out[written++] = u' ';
    }
    result.truncate(written);
    return result;
}
