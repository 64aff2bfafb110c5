#include "core/JsonWriter.h"

#include <algorithm>
#include <iterator>

namespace {

// The characters with a short escape of their own; every other control character goes out as
// \u00XX.
struct ShortEscape {
    char16_t character;
    char16_t letter;
};
constexpr ShortEscape kShortEscapes[] = {
    {u'"', u'"'},  {u'\\', u'\\'}, {u'\n', u'n'}, {u'\r', u'r'},
    {u'\t', u't'}, {u'\b', u'b'},  {u'\f', u'f'},
};

}  // namespace

JsonWriter& JsonWriter::beginObject() {
    return open(u'{');
}

JsonWriter& JsonWriter::endObject() {
    return close(u'}');
}

JsonWriter& JsonWriter::beginArray() {
    return open(u'[');
}

JsonWriter& JsonWriter::endArray() {
    return close(u']');
}

JsonWriter& JsonWriter::open(char16_t bracket) {
    beforeValue();
    mText += bracket;
    mStack.append(false);
    return *this;
}

JsonWriter& JsonWriter::close(char16_t bracket) {
    if (!mStack.isEmpty())
        mStack.removeLast();
    mText += bracket;
    return *this;
}

JsonWriter& JsonWriter::key(QAnyStringView name) {
    // The name is written as a string value is, and then waits for its value.
    value(name);
    mText += u':';
    mAfterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(QAnyStringView text) {
    beforeValue();
    mText += u'"';
    mText += escape(text);
    mText += u'"';
    return *this;
}

JsonWriter& JsonWriter::value(qint64 number) {
    beforeValue();
    mText += QString::number(number);
    return *this;
}

void JsonWriter::beforeValue() {
    // A value right after its key needs no separator; any other element after the first of its
    // container is preceded by a comma.
    if (mAfterKey) {
        mAfterKey = false;
        return;
    }
    if (!mStack.isEmpty()) {
        if (mStack.last())
            mText += u',';
        mStack.last() = true;
    }
}

QString JsonWriter::escape(QAnyStringView text) {
    const QString in = text.toString();
    QString out;
    out.reserve(in.size() + 8);
    for (const QChar ch : in) {
        const char16_t c = ch.unicode();
        const auto* shortEscape =
            std::find_if(std::begin(kShortEscapes), std::end(kShortEscapes),
                         [c](const ShortEscape& e) { return e.character == c; });
        if (shortEscape != std::end(kShortEscapes)) {
            out += u'\\';
            out += shortEscape->letter;
        } else if (c < 0x20) {
            out += u"\\u00";
            out += QChar(u"0123456789abcdef"[c >> 4]);
            out += QChar(u"0123456789abcdef"[c & 0xF]);
        } else {
            out += ch;
        }
    }
    return out;
}
