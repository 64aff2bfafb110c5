/*
 * Tests JsonWriter, a chained builder that writes compact JSON in exactly the order it is called.
 * begin and end calls open and close objects and arrays, key() or member() name the next value,
 * and the writer puts in the commas between siblings itself. The escape cases compare escape()
 * with expected text, then parse a written document with QJsonDocument to prove the output reads
 * back as the input.
 */
#include "core/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Member order must follow the calls: "z" stays before "a", which a QJsonObject would sort. That
// is why exact strings can be compared.
TEST(JsonWriterTest, KeepsMemberOrderAndWritesNoBlanks) {
    JsonWriter w;
    w.beginObject()
        .member("token", u"t")
        .member("content", u"c")
        .key("ids")
        .beginArray()
        .value(qint64(3))
        .value(qint64(-12))
        .endArray()
        .key("empty")
        .beginArray()
        .endArray()
        .key("nested")
        .beginObject()
        .member("z", u"1")
        .member("a", u"2")
        .endObject()
        .endObject();
    // No blank follows any colon or comma. isComplete() holds because every begin has its matching
    // end.
    EXPECT_EQ(w.toString(), QStringLiteral(R"({"token":"t","content":"c","ids":[3,-12],"empty":[],)"
                                           R"("nested":{"z":"1","a":"2"}})"));
    EXPECT_TRUE(w.isComplete());
}

// Commas are needed between sibling objects, and between an object and a plain value in the same
// array.
TEST(JsonWriterTest, ArraysOfObjectsAreSeparated) {
    JsonWriter w;
    w.beginArray();
    w.beginObject().member("a", u"1").endObject();
    w.beginObject().member("a", u"2").endObject();
    w.value(u"x");
    w.endArray();
    EXPECT_EQ(w.toString(), QStringLiteral(R"([{"a":"1"},{"a":"2"},"x"])"));
}

struct EscapeCase {
    const char16_t* input;
    const char16_t* escaped;
};

class JsonWriterEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// Each text is checked twice: against its exact escaped form, and by parsing a document that holds
// it.
TEST_P(JsonWriterEscapeTest, EscapesAsRfc8259AndReadsBack) {
    const QString input = QString::fromUtf16(GetParam().input);
    EXPECT_EQ(JsonWriter::escape(input), QString::fromUtf16(GetParam().escaped));

    // Whatever the text, the document stays valid JSON and gives the text back unchanged.
    JsonWriter w;
    // The input serves as both key and value, so key escaping is covered too.
    w.beginObject().member(input, input).endObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(w.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(w.toString());
    EXPECT_EQ(doc.object().value(input).toString(), input);
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonWriterEscapeTest,
                         ::testing::Values(EscapeCase{u"plain", u"plain"},
                                           EscapeCase{u"a\"b", u"a\\\"b"},
                                           EscapeCase{u"C:\\temp\\new", u"C:\\\\temp\\\\new"},
                                           EscapeCase{u"line1\nline2\r\n", u"line1\\nline2\\r\\n"},
                                           EscapeCase{u"\t\b\f", u"\\t\\b\\f"},
                                           EscapeCase{u"\u0001\u001f", u"\\u0001\\u001f"},
                                           EscapeCase{u"\u5317\u4EAC \u00e9 \U0001F600 /",
                                                      u"\u5317\u4EAC \u00e9 \U0001F600 /"},
                                           EscapeCase{u"", u""}));

}  // namespace
