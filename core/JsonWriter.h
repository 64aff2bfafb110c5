#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QList>
#include <QString>

// Builds compact JSON text (no blanks) with members in the order they are added. Used for the
// settings file and for the JSON request bodies, so that both come from one writer.
//
// Texts are escaped as RFC 8259 requires: the quote, the backslash and every control character
// are escaped (a line break becomes \n); everything else, non-ASCII included, is written as is.
//
//   JsonWriter w;
//   w.beginObject().member("token", token).key("ids").beginArray();
//   for (qint64 id : ids) w.value(id);
//   w.endArray().endObject();
//   body = w.toUtf8();
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();

    // The name of the next member; must be followed by a value or a nested object/array.
    JsonWriter& key(QAnyStringView name);

    JsonWriter& value(QAnyStringView text);  // a JSON string
    JsonWriter& value(qint64 number);        // a bare JSON number

    // key(name).value(text): the common case of a member whose value is a string.
    JsonWriter& member(QAnyStringView name, QAnyStringView text) { return key(name).value(text); }

    QString toString() const { return mText; }
    QByteArray toUtf8() const { return mText.toUtf8(); }
    bool isComplete() const { return mStack.isEmpty() && !mText.isEmpty(); }

    // The text escaped for use between double quotes, without the quotes.
    static QString escape(QAnyStringView text);

private:
    JsonWriter& open(char16_t bracket);
    JsonWriter& close(char16_t bracket);
    void beforeValue();

    QString mText;
    // One entry per open object/array: whether it already holds an element.
    QList<bool> mStack;
    bool mAfterKey = false;
};
