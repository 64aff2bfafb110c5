/*
 * Tests CodePageConverter on conversions between QString and code pages 936, 950 and 65001, and on
 * its mapping between simplified and traditional Chinese. The parameterised suites pair text with
 * its exact bytes, with '?' for characters the page lacks, and with U+FFFD for bytes that decode
 * to nothing. Each suite's naming lambda turns the case name into the test name. Further tests
 * cover empty input, embedded nul bytes, long text, a Big5 to GBK round trip, unsupported pages,
 * concurrent use, and variant mapping that keeps the length.
 */
#include "platform/CodePageConverter.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// U+FFFD is the Unicode replacement character that the decoder is expected to put in place of
// bytes it cannot use.
const QChar kReplacement(0xFFFD);

std::string hex(const QByteArray& bytes) {
    // The bytes are compared as space-separated hex, so a mismatch shows which byte differs.
    return bytes.toHex(' ').toStdString();
}

// Texts compared as UTF-8, so a failure prints readable characters.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// One case checks both directions, so the bytes must be exactly what the converter produces for
// the text and must decode back to the same text.
struct EncodingCase {
    const char* name;
    int codePage;
    QString text;
    QByteArray bytes;  // exactly what the page holds for `text`
};

class KnownEncodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(KnownEncodings, EncodeToTheExactBytesAndDecodeBack) {
    const EncodingCase& c = GetParam();
    EXPECT_EQ(hex(CodePageConverter::fromUnicode(c.text, c.codePage)), hex(c.bytes));
    EXPECT_EQ(utf8(CodePageConverter::toUnicode(c.bytes, c.codePage)), utf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    CodePageConverter, KnownEncodings,
    ::testing::Values(
        EncodingCase{"GbkChinese", 936, QStringLiteral(u"中国"), QByteArray::fromHex("d6d0b9fa")},
        EncodingCase{"GbkMixedAscii", 936, QStringLiteral(u"A1 拼箱, ok"),
                     QByteArray("A1 ") + QByteArray::fromHex("c6b4cfe4") + ", ok"},
        // GBK also holds the traditional forms (outside GB2312).
        EncodingCase{"GbkTraditional", 936, QStringLiteral(u"中國"),
                     QByteArray::fromHex("d6d087f8")},
        // Windows 936 puts the euro sign on the single byte 0x80.
        EncodingCase{"GbkEuro", 936, QStringLiteral(u"€5"), QByteArray::fromHex("8035")},
        EncodingCase{"Big5Chinese", 950, QStringLiteral(u"中國"), QByteArray::fromHex("a4a4b0ea")},
        EncodingCase{"Big5MixedAscii", 950, QStringLiteral(u"x=臺灣;"),
                     QByteArray("x=") + QByteArray::fromHex("bb4fc657") + ";"},
        EncodingCase{"Big5Euro", 950, QStringLiteral(u"€"), QByteArray::fromHex("a3e1")},
        EncodingCase{"Utf8", 65001, QStringLiteral(u"中文 ok"), QByteArray("中文 ok")},
        EncodingCase{"AsciiGbk", 936, QStringLiteral("plain text 0123 ~!@#"),
                     QByteArray("plain text 0123 ~!@#")},
        EncodingCase{"AsciiBig5", 950, QStringLiteral("plain text 0123 ~!@#"),
                     QByteArray("plain text 0123 ~!@#")}),
    [](const auto& info) { return std::string(info.param.name); });

// Only encoding is checked for these cases, because decoding '?' cannot give back the missing
// character.
struct MissingCase {
    const char* name;
    int codePage;
    QString text;
    QByteArray bytes;
};

class CharactersOutsideThePage : public ::testing::TestWithParam<MissingCase> {};

// Windows without flags: the page's default character, one per missing character, no
// best-fit guess (a simplified character does not turn into its traditional form).
TEST_P(CharactersOutsideThePage, BecomeOneQuestionMarkEach) {
    const MissingCase& c = GetParam();
    EXPECT_EQ(hex(CodePageConverter::fromUnicode(c.text, c.codePage)), hex(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(
    CodePageConverter, CharactersOutsideThePage,
    ::testing::Values(MissingCase{"SimplifiedInBig5", 950, QStringLiteral(u"国"), QByteArray("?")},
                      MissingCase{"SimplifiedAmongBig5", 950, QStringLiteral(u"a国b中"),
                                  QByteArray("a?b") + QByteArray::fromHex("a4a4")},
                      MissingCase{"HangulInGbk", 936, QStringLiteral(u"한글x"), QByteArray("??x")},
                      // A character beyond the BMP (two UTF-16 units) is still one character.
                      MissingCase{"EmojiInGbk", 936, QStringLiteral(u"a😀b"), QByteArray("a?b")},
                      MissingCase{"EmojiInBig5", 950, QStringLiteral(u"😀😀"), QByteArray("??")},
                      MissingCase{"LoneSurrogate", 936,
                                  QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"),
                                  QByteArray("x?y")}),
    [](const auto& info) { return std::string(info.param.name); });

// The fields hold the input bytes first, then the text they should decode to.
struct InvalidCase {
    const char* name;
    int codePage;
    QByteArray bytes;
    QString text;
};

class InvalidInput : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidInput, BecomesReplacementCharactersAndKeepsTheRest) {
    const InvalidCase& c = GetParam();
    EXPECT_EQ(utf8(CodePageConverter::toUnicode(c.bytes, c.codePage)), utf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    CodePageConverter, InvalidInput,
    ::testing::Values(
        // A lead byte cut off at the end.
        InvalidCase{"GbkCutLeadByte", 936, QByteArray("ab\xd6"),
                    QStringLiteral("ab") + kReplacement},
        InvalidCase{"Big5CutLeadByte", 950, QByteArray("\xa4\xa4\xb0"),
                    QStringLiteral(u"中") + kReplacement},
        // A lead byte followed by a byte that cannot trail: only the lead byte is lost.
        InvalidCase{"GbkLeadThenBlank", 936, QByteArray("\xd6 ok"),
                    kReplacement + QStringLiteral(" ok")},
        InvalidCase{"Big5LeadThenAscii", 950, QByteArray("\xa4\x20x\xa4\xa4"),
                    kReplacement + QStringLiteral(u" x中")},
        // Bytes that never start a character.
        InvalidCase{"GbkByteFF", 936,
                    QByteArray("\xff"
                               "a"),
                    kReplacement + QStringLiteral("a")},
        InvalidCase{"Big5ByteFF", 950,
                    QByteArray("\xff"
                               "a"),
                    kReplacement + QStringLiteral("a")},
        // A well-formed but unassigned pair is one character: the text after it stays aligned.
        InvalidCase{"Big5UnassignedPair", 950, QByteArray("\xa3\xc0\xa4\xa4"),
                    kReplacement + QStringLiteral(u"中")},
        InvalidCase{"Utf8Broken", 65001,
                    QByteArray("a\xff"
                               "b"),
                    QStringLiteral("a") + kReplacement + QStringLiteral("b")}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty input gives an empty result for each supported page and for both variant mappings.
TEST(CodePageConverter, EmptyInputGivesEmptyOutput) {
    for (int codePage : {936, 950, 65001}) {
        SCOPED_TRACE(codePage);
        EXPECT_TRUE(CodePageConverter::fromUnicode(QString(), codePage).isEmpty());
        EXPECT_TRUE(CodePageConverter::toUnicode(QByteArray(), codePage).isEmpty());
    }
    EXPECT_TRUE(CodePageConverter::toSimplified(QString()).isEmpty());
    EXPECT_TRUE(CodePageConverter::toTraditional(QString()).isEmpty());
}

TEST(CodePageConverter, EmbeddedNulBytesAreConvertedNotTreatedAsTheEnd) {
    // The explicit length of 4 keeps the nul byte and the two bytes after it, because without it
    // the literal would end at the nul.
    const QByteArray bytes("a\0\xd6\xd0", 4);
    const QString text = CodePageConverter::toUnicode(bytes, 936);
    EXPECT_EQ(utf8(text), utf8(QStringLiteral("a") + QChar(0) + QStringLiteral(u"中")));
    // Encoding the decoded text again gives back the original four bytes, nul included.
    EXPECT_EQ(CodePageConverter::fromUnicode(text, 936), bytes);
}

// Longer than the converter's internal buffer, with characters straddling its boundaries.
TEST(CodePageConverter, LongTextSurvivesBothPages) {
    QString text;
    // 5000 pieces of mixed Chinese and ASCII text followed by a growing number, long enough to
    // cross the converter's buffer many times.
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral(u"中文ab國") + QString::number(i);
    for (int codePage : {936, 950}) {
        SCOPED_TRACE(codePage);
        const QByteArray bytes = CodePageConverter::fromUnicode(text, codePage);
        // The absence of '?' shows that no character was treated as missing on either page.
        EXPECT_FALSE(bytes.contains('?'));
        EXPECT_EQ(utf8(CodePageConverter::toUnicode(bytes, codePage)), utf8(text));
    }
}

// The transport's Big5 path: 950 bytes -> UTF-16 -> 936, and back.
TEST(CodePageConverter, Big5ToGbkAndBackThroughUnicode) {
    const QByteArray big5 = CodePageConverter::fromUnicode(QStringLiteral(u"臺灣 A1"), 950);
    const QByteArray gbk =
        CodePageConverter::fromUnicode(CodePageConverter::toUnicode(big5, 950), 936);
    EXPECT_EQ(utf8(CodePageConverter::toUnicode(gbk, 936)), utf8(QStringLiteral(u"臺灣 A1")));
    const QByteArray again =
        CodePageConverter::fromUnicode(CodePageConverter::toUnicode(gbk, 936), 950);
    // Taking it back the same way through 936 gives exactly the first Big5 bytes.
    EXPECT_EQ(hex(again), hex(big5));

    // A simplified-only character has no Big5 code.
    const QByteArray gbkSimplified = CodePageConverter::fromUnicode(QStringLiteral(u"国A"), 936);
    // 国 survives the step from GBK into UTF-16, but encoding to 950 replaces it with '?' while 'A'
    // stays.
    EXPECT_EQ(CodePageConverter::fromUnicode(CodePageConverter::toUnicode(gbkSimplified, 936), 950),
              QByteArray("?A"));
}

// Pages outside the three supported ones give empty results in both directions rather than passing
// the input through.
TEST(CodePageConverter, UnsupportedCodePageGivesNothing) {
    EXPECT_TRUE(CodePageConverter::isSupported(936));
    EXPECT_TRUE(CodePageConverter::isSupported(950));
    EXPECT_TRUE(CodePageConverter::isSupported(65001));
    for (int codePage : {0, -1, 12345}) {
        SCOPED_TRACE(codePage);
        EXPECT_FALSE(CodePageConverter::isSupported(codePage));
        EXPECT_TRUE(CodePageConverter::fromUnicode(QStringLiteral("abc"), codePage).isEmpty());
        EXPECT_TRUE(CodePageConverter::toUnicode(QByteArray("abc"), codePage).isEmpty());
    }
}

TEST(CodePageConverter, ConcurrentConversionsDoNotDisturbEachOther) {
    const QString gbkText = QStringLiteral(u"简体中文，拼箱 123");
    const QString big5Text = QStringLiteral(u"繁體中文，臺灣 456");
    const QByteArray gbk = CodePageConverter::fromUnicode(gbkText, 936);
    const QByteArray big5 = CodePageConverter::fromUnicode(big5Text, 950);
    // The counter is atomic because all four threads increment it.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index t is captured by value so each thread keeps its own page. Everything else is
        // captured by reference and stays alive until the join.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Threads with an even index use 936 and odd ones use 950, so both pages are
                // converted at the same time for 300 rounds each.
                const bool ok = t % 2 == 0
                                    ? CodePageConverter::fromUnicode(gbkText, 936) == gbk &&
                                          CodePageConverter::toUnicode(gbk, 936) == gbkText
                                    : CodePageConverter::fromUnicode(big5Text, 950) == big5 &&
                                          CodePageConverter::toUnicode(big5, 950) == big5Text;
                if (!ok)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

struct VariantCase {
    const char* name;
    QString simplified;
    QString traditional;
};

class ChineseVariants : public ::testing::TestWithParam<VariantCase> {};

// Each case is checked in both directions, so the mapping must be one-to-one for these characters.
TEST_P(ChineseVariants, MapCharacterByCharacter) {
    const VariantCase& c = GetParam();
    EXPECT_EQ(utf8(CodePageConverter::toTraditional(c.simplified)), utf8(c.traditional));
    EXPECT_EQ(utf8(CodePageConverter::toSimplified(c.traditional)), utf8(c.simplified));
}

INSTANTIATE_TEST_SUITE_P(
    CodePageConverter, ChineseVariants,
    ::testing::Values(VariantCase{"Country", QStringLiteral(u"国"), QStringLiteral(u"國")},
                      VariantCase{"Send", QStringLiteral(u"发"), QStringLiteral(u"發")},
                      VariantCase{"Words", QStringLiteral(u"中国铁路货运"),
                                  QStringLiteral(u"中國鐵路貨運")},
                      VariantCase{"MixedWithAscii", QStringLiteral(u"拼箱 20GP x2 发货"),
                                  QStringLiteral(u"拼箱 20GP x2 發貨")},
                      // Shared by both forms: unchanged either way.
                      VariantCase{"Shared", QStringLiteral(u"台中"), QStringLiteral(u"台中")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodePageConverter, ManyTraditionalFormsFoldIntoOneSimplified) {
    // 發 (send) and 髮 (hair) are both 发; 臺 and 颱 are both 台.
    EXPECT_EQ(utf8(CodePageConverter::toSimplified(QStringLiteral(u"發髮"))), "发发");
    EXPECT_EQ(utf8(CodePageConverter::toSimplified(QStringLiteral(u"臺颱台"))), "台台台");
    // In the other direction only one traditional form comes back for 发, and it is 發 rather than
    // 髮.
    EXPECT_EQ(utf8(CodePageConverter::toTraditional(QStringLiteral(u"发"))), "發");
}

TEST(CodePageConverter, TextWithoutChineseStaysAsItIs) {
    const QString samples[] = {
        QStringLiteral("Hello, world! 0123456789 ~`!@#$%^&*()_+-={}[]|\\:;\"'<>,.?/"),
        QStringLiteral(u"“quotes” 「brackets」 ，。！？ € é ß ü"),
        QStringLiteral(u"한국어 カタカナ ひらがな"),
        QStringLiteral(u"😀 emoji ") + QChar(0xD800),  // and a lone surrogate
        QStringLiteral("line\r\nbreak\ttab") + QChar(0),
    };
    for (const QString& text : samples) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(CodePageConverter::toTraditional(text), text);
        EXPECT_EQ(CodePageConverter::toSimplified(text), text);
    }
}

TEST(CodePageConverter, VariantMappingKeepsTheLength) {
    QString all;
    // The loop covers U+3400 up to U+9FFF, which includes CJK extension A and the unified
    // ideographs. The loop ends at 0xA000, so the char16_t counter never wraps.
    for (char16_t c = 0x3400; c < 0xA000; ++c)
        all.append(QChar(c));
    // Equal sizes show that each character maps to exactly one UTF-16 unit and that none is
    // dropped or added.
    EXPECT_EQ(CodePageConverter::toTraditional(all).size(), all.size());
    EXPECT_EQ(CodePageConverter::toSimplified(all).size(), all.size());
    // Traditional text taken back to simplified only changes characters that have a variant.
    const QString roundTrip = CodePageConverter::toSimplified(
        CodePageConverter::toTraditional(QStringLiteral(u"发展国家 abc")));
    EXPECT_EQ(utf8(roundTrip), "发展国家 abc");
}

}  // namespace
