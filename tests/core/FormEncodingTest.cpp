// Form value encoding: unreserved characters pass, everything else is UTF-8 percent-encoded.
#include "core/FormEncoding.h"

#include <gtest/gtest.h>

struct EncodingCase {
    const char16_t* text;
    const char* encoded;
};

class FormEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

// The expected text is built with fromLatin1 because every encoded result is plain ASCII.
TEST_P(FormEncodingTest, Encodes) {
    EXPECT_EQ(FormEncoding::encode(QString::fromUtf16(GetParam().text)),
              QString::fromLatin1(GetParam().encoded));
}

// The last case is a character outside the basic plane, a surrogate pair in UTF-16. It must come
// out as one four-byte UTF-8 sequence, not as two encoded halves.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormEncodingTest,
    ::testing::Values(EncodingCase{u"", ""},
                      // plain values go out unchanged
                      EncodingCase{u"AZaz09-._~", "AZaz09-._~"},
                      EncodingCase{u"2f1c0e9a-token", "2f1c0e9a-token"}, EncodingCase{u" ", "%20"},
                      EncodingCase{u"a b", "a%20b"},
                      // separators typed by a member never start another parameter
                      EncodingCase{u"a&b=c", "a%26b%3Dc"}, EncodingCase{u"+", "%2B"},
                      EncodingCase{u"%", "%25"}, EncodingCase{u"keys[0]", "keys%5B0%5D"},
                      EncodingCase{u"/?#", "%2F%3F%23"}, EncodingCase{u"\r\n", "%0D%0A"},
                      EncodingCase{u"\"'\\", "%22%27%5C"},
                      // UTF-8 with upper-case hex digits
                      EncodingCase{u"\u4E0A\u6D77", "%E4%B8%8A%E6%B5%B7"},
                      EncodingCase{u"\u00E9", "%C3%A9"}, EncodingCase{u"\uFF0C", "%EF%BC%8C"},
                      EncodingCase{u"\U0001F69A", "%F0%9F%9A%9A"}));

// The explicit length of 4 keeps the NUL byte in the view. Raw bytes are encoded one by one, even
// 0xFF, which is not valid UTF-8 on its own.
TEST(FormEncodingBytesTest, EncodesEveryByteOutsideTheUnreservedSet) {
    EXPECT_EQ(FormEncoding::encodeUtf8(QByteArrayView("a\xff\x00z", 4)), "a%FF%00z");
}

// The brackets in the name and the blank in the value are escaped; only the joining '=' stays
// literal.
TEST(FormEncodingPairTest, EncodesBothSides) {
    EXPECT_EQ(FormEncoding::pair(u"keys[1]", u"上 海"), "keys%5B1%5D=%E4%B8%8A%20%E6%B5%B7");
}
