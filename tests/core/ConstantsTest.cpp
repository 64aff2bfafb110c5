// Properties of the shared constants that other parts depend on.
#include "core/Constants.h"

#include <gtest/gtest.h>

#include "platform/CodePageConverter.h"

TEST(ConstantsTest, ForbiddenSetHoldsTheFiftyOneMarksAndNoSeparator) {
    // The length counts every mark, including the two doubled ones checked below.
    EXPECT_EQ(Const::kForbiddenPunctuation.size(), 51);
    // 31 ASCII marks and 20 double-byte ones in the Chinese code page: 71 bytes there, and every
    // mark exists in it (only the set's own question mark comes out as "?").
    const QByteArray gbk =
        CodePageConverter::fromUnicode(Const::kForbiddenPunctuation, CodePageConverter::Gbk);
    EXPECT_EQ(gbk.size(), 71);
    EXPECT_EQ(gbk.count('?'), 1);
    // The ASCII and fullwidth commas, space and tab must stay outside the set.
    for (const QChar separator : {QChar(u','), QChar(u'\uFF0C'), QChar(u' '), QChar(u'\t')})
        EXPECT_FALSE(Const::kForbiddenPunctuation.contains(separator)) << int(separator.unicode());
    // U+2026 and U+2014 each appear twice in the set, and both copies count toward the 51.
    EXPECT_EQ(Const::kForbiddenPunctuation.count(QChar(0x2026)), 2);
    EXPECT_EQ(Const::kForbiddenPunctuation.count(QChar(0x2014)), 2);
    // The full stop U+3002 must be last, because the next test drops the last character to derive
    // the registration set.
    EXPECT_EQ(Const::kForbiddenPunctuation.back(), QChar(0x3002));
}

TEST(ConstantsTest, RegistrationSetIsTheForbiddenSetWithCommaAndWithoutFullStop) {
    QString derived = Const::kForbiddenPunctuation;
    // A comma goes in right after the first '?', and the last character is chopped off. One is
    // added and one removed, so both sets are 51 long.
    derived.insert(derived.indexOf(QLatin1Char('?')) + 1, QLatin1Char(','));
    derived.chop(1);
    EXPECT_EQ(Const::kRegistrationPunctuation, derived);
    EXPECT_EQ(Const::kRegistrationPunctuation.size(), 51);
}

TEST(ConstantsTest, ShiftLabelsAreTwoCharactersInAsciiParentheses) {
    for (const QString& label : {Const::kShiftAllDay, Const::kShiftDay, Const::kShiftNight}) {
        // Four units: the two ASCII parentheses around two Chinese characters.
        ASSERT_EQ(label.size(), 4);
        EXPECT_EQ(label.front(), QLatin1Char('('));
        EXPECT_EQ(label.back(), QLatin1Char(')'));
    }
    EXPECT_EQ(Const::kShiftDay, QStringLiteral(u"(白班)"));
    EXPECT_EQ(Const::kShiftNight, QStringLiteral(u"(晚班)"));
    EXPECT_EQ(Const::kShiftAllDay, QStringLiteral(u"(全天)"));
}

TEST(ConstantsTest, PictureKindsAreNumberedFromOne) {
    // Kinds 1 to 10 have names. 0, 11 and -1 fall outside and give an empty name.
    EXPECT_EQ(Const::pictureKindName(1), "idnumfront");
    EXPECT_EQ(Const::pictureKindName(4), "promise");
    EXPECT_EQ(Const::pictureKindName(10), "personalpromise");
    EXPECT_TRUE(Const::pictureKindName(0).isEmpty());
    EXPECT_TRUE(Const::pictureKindName(11).isEmpty());
    EXPECT_TRUE(Const::pictureKindName(-1).isEmpty());
}
