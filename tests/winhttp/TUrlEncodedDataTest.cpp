// The form body builder.
#include "winhttp/TUrlEncodedData.h"

#include <gtest/gtest.h>

namespace {

// Each entry is key=value followed by '&', and keys match regardless of case. Putting an empty
// value under "B" removes "b", and "A" replaces the value of "a" but keeps the key's first
// spelling.
TEST(TUrlEncodedData, EntriesEndWithAmpersandAndEmptyValuesRemove) {
    TUrlEncodedData data(cpUTF8, true);
    data.Put("a", 1).Put("b", 2);
    EXPECT_EQ(data.ToString(), "a=1&b=2&");
    data.Put("B", QString());
    EXPECT_EQ(data.ToString(), "a=1&");
    data.Put("A", QStringLiteral("3"));
    EXPECT_EQ(data.ToString(), "a=3&");
    EXPECT_EQ(data.count(), 1);
}

// The value is turned into the code page's bytes. Only when urlEncoded is set are they
// percent-escaped with uppercase hex, space, '&' and '=' included; otherwise the bytes go in raw.
TEST(TUrlEncodedData, ValuesAreEncodedOnlyWhenAsked) {
    struct Case {
        const char* name;
        TCodePage codePage;
        bool urlEncoded;
        QByteArray expected;
    } cases[] = {
        {"encoded utf-8", cpUTF8, true, "q=a%20%26b%3D%E5%BC%A0&n=-5&"},
        {"encoded gbk", cpGBK, true, "q=a%20%26b%3D%D5%C5&n=-5&"},
        {"plain utf-8", cpUTF8, false, "q=a &b=\xe5\xbc\xa0&n=-5&"},
        {"plain gbk", cpGBK, false, "q=a &b=\xd5\xc5&n=-5&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUrlEncodedData data(c.codePage, c.urlEncoded);
        data.Put("q", QStringLiteral("a &b=张")).Put("n", -5);
        EXPECT_EQ(data.ToString(), c.expected);
    }
}

}  // namespace
