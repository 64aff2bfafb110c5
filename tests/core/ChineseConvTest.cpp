/*
 * Checks the conversions in FuncLib between the GBK and Big5 code pages, and between simplified
 * and traditional characters. Empty input stays empty and ASCII passes through unchanged. Known
 * byte pairs map both ways, also between ASCII letters. A character that Big5 lacks becomes a
 * single "?". Character conversion keeps the text's length.
 */
#include "core/ChineseConv.h"

#include <gtest/gtest.h>

namespace {

// 中文 in GBK and in Big5, and 国 (simplified only) in GBK.
const QByteArray kZhongWenGbk("\xD6\xD0\xCE\xC4", 4);
const QByteArray kZhongWenBig5("\xA4\xA4\xA4\xE5", 4);
const QByteArray kGuoGbk("\xB9\xFA", 2);

TEST(ChineseConvTest, EmptyStaysEmpty) {
    EXPECT_TRUE(FuncLib::BIG5Encode(QByteArray()).isEmpty());
    EXPECT_TRUE(FuncLib::BIG5Decode(QByteArray()).isEmpty());
    EXPECT_TRUE(FuncLib::Chs2Cht(QString()).isEmpty());
    EXPECT_TRUE(FuncLib::Cht2Chs(QString()).isEmpty());
}

TEST(ChineseConvTest, AsciiPassesThroughUnchanged) {
    const QByteArray ascii("Tovan 2024: freight/LCL? ~!");
    EXPECT_EQ(FuncLib::BIG5Encode(ascii), ascii);
    EXPECT_EQ(FuncLib::BIG5Decode(ascii), ascii);
    const QString text = QString::fromLatin1(ascii);
    EXPECT_EQ(FuncLib::Cht2Chs(FuncLib::Chs2Cht(text)), text);
}

TEST(ChineseConvTest, CodePagesConvertBothWays) {
    EXPECT_EQ(FuncLib::BIG5Encode(kZhongWenGbk), kZhongWenBig5);
    EXPECT_EQ(FuncLib::BIG5Decode(kZhongWenBig5), kZhongWenGbk);
    // The single-byte letters around the pairs stay in place, so single-byte and double-byte
    // characters mixed in one text are each handled at their own width.
    EXPECT_EQ(FuncLib::BIG5Encode("a" + kZhongWenGbk + "b"), "a" + kZhongWenBig5 + "b");
}

TEST(ChineseConvTest, CharacterBig5LacksBecomesTheDefaultCharacter) {
    // Two input bytes for 国 give one output byte "?", and the characters after it still convert
    // normally.
    EXPECT_EQ(FuncLib::BIG5Encode(kGuoGbk + kZhongWenGbk), "?" + kZhongWenBig5);
}

TEST(ChineseConvTest, SimplifiedAndTraditionalCharacterByCharacter) {
    struct Case {
        const char16_t* simplified;
        const char16_t* traditional;
    };
    const Case cases[] = {
        {u"\u56FD", u"\u570B"},                                      // 国 國
        {u"\u8F66\u8F86\u8D27\u8FD0", u"\u8ECA\u8F1B\u8CA8\u904B"},  // 车辆货运 車輛貨運
        {u"\u4E2D\u6587 ok", u"\u4E2D\u6587 ok"},                    // 中文: the same in both
    };
    for (const Case& c : cases) {
        const QString simplified = QString::fromUtf16(c.simplified);
        const QString traditional = QString::fromUtf16(c.traditional);
        EXPECT_EQ(FuncLib::Chs2Cht(simplified), traditional);
        EXPECT_EQ(FuncLib::Cht2Chs(traditional), simplified);
        // The conversion is one unit for one unit, so the length in UTF-16 units never changes.
        EXPECT_EQ(FuncLib::Chs2Cht(simplified).size(), simplified.size());
    }
}

}  // namespace
