#include "core/JsonWriter.h"

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    mText += u'{';
    mStack.append(false);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    if (!mStack.isEmpty())
        mStack.removeLast();
    mText += u'}';
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    mText += u'[';
    mStack.append(false);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    if (!mStack.isEmpty())
        mStack.removeLast();
    mText += u']';
    return *this;
}

JsonWriter& JsonWriter::key(QAnyStringView name) {
    beforeValue();
    mText += u'"';
    mText += escape(name);
    mText += u"\":";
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
        switch (c) {
            case u'"':
                out += u"\\\"";
                break;
            case u'\\':
                out += u"\\\\";
                break;
            case u'\n':
                out += u"\\n";
                break;
            case u'\r':
                out += u"\\r";
                break;
            case u'\t':
                out += u"\\t";
                break;
            case u'\b':
                out += u"\\b";
                break;
            case u'\f':
                out += u"\\f";
                break;
            default:
                if (c < 0x20) {
                    out += u"\\u00";
                    out += QChar(u"0123456789abcdef"[c >> 4]);
                    out += QChar(u"0123456789abcdef"[c & 0xF]);
                } else {
                    out += ch;
                }
        }
    }
    return out;
}
