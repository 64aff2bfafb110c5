/*
 * Tests two JsonText helpers. text() turns any JSON value into the text a setting holds, and
 * toInt32() accepts only whole decimal numbers that fit in 32 bits. The value cases are
 * parameterized: each is parsed as the single member of a small object, because QJsonDocument
 * holds only objects and arrays at the top level. The integer cases run as one table inside a
 * single test.
 */
#include "core/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The JSON source of one value, and the text that text() must give for it.
struct TextCase {
    const char* json;
    const char16_t* text;
};

class JsonTextValueTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonTextValueTest, GivesTheValuesTextForm) {
    // Wraps the value as the member "v" of an object, so "12.5" is parsed from {"v":12.5}.
    const QByteArray doc = QByteArray(R"({"v":)") + GetParam().json + "}";
    const QJsonValue value = QJsonDocument::fromJson(doc).object().value("v");
    EXPECT_EQ(JsonText::text(value), QString::fromUtf16(GetParam().text)) << GetParam().json;
}

// A quoted "12" and a bare 12 give the same text, so callers cannot tell the two apart. Null and
// the empty string both give empty text, and an array comes back as compact JSON with no blanks.
INSTANTIATE_TEST_SUITE_P(Values, JsonTextValueTest,
                         ::testing::Values(TextCase{R"("12")", u"12"}, TextCase{"12", u"12"},
                                           TextCase{"-7", u"-7"}, TextCase{"12.5", u"12.5"},
                                           TextCase{"true", u"true"}, TextCase{"null", u""},
                                           TextCase{R"("")", u""},
                                           TextCase{R"([1,"a"])", u"[1,\"a\"]"}));

TEST(JsonTextTest, ToInt32AcceptsOnlyPlainDecimalIntegers) {
    struct Case {
        const char16_t* text;
        bool ok;
        qint32 value;
        bool allowUnsigned;
    };
    // The cases mark the edges of the signed range and one step past them. With allowUnsigned,
    // 4294967295 (0xFFFFFFFF) is accepted and comes back as its qint32 bit pattern, -1, and a
    // minus sign is still taken. The smallest value is written -2147483647 - 1 because the literal
    // 2147483648 does not fit an int.
    const Case cases[] = {
        {u"0", true, 0, false},
        {u"-12", true, -12, false},
        {u"+5", true, 5, false},
        {u"2147483647", true, 2147483647, false},
        {u"-2147483648", true, -2147483647 - 1, false},
        {u"2147483648", false, 0, false},
        {u"4294967295", true, -1, true},
        {u"4294967296", false, 0, true},
        {u"-1", true, -1, true},
        {u"", false, 0, false},
        {u"-", false, 0, false},
        {u" 1", false, 0, false},
        {u"1 ", false, 0, false},
        {u"1.0", false, 0, false},
        {u"0x10", false, 0, false},
        {u"99999999999999999999", false, 0, true},
    };
    for (const Case& c : cases) {
        // Seeded with an unrelated value, so a parse that reports success without storing a result
        // shows up.
        qint32 value = 4711;
        const bool ok = JsonText::toInt32(QString::fromUtf16(c.text), value, c.allowUnsigned);
        EXPECT_EQ(ok, c.ok) << QString::fromUtf16(c.text).toStdString();
        // The value is compared only on success; what a failed call leaves in it is not checked.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << QString::fromUtf16(c.text).toStdString();
        }
    }
}

}  // namespace
