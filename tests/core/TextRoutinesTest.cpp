/*
 * Tests the text helpers in TextRoutines: line normalisation, the empty-or-null check, phone and
 * shift formatting, opening addresses, permission bits, message kinds and the parsing of found
 * accounts. The normalisation cases run as one parameterised suite of rows, each with a step, an
 * input and an expected result. Results are compared through show(), which makes breaks and blanks
 * visible in failure messages. OpenUrl is tested by putting a recording lambda into UrlOpener and
 * clearing it afterwards. The account tests fill foundAccounts first, so they can see whether a
 * reply replaces the list or leaves part of it.
 */
#include "core/TextRoutines.h"

#include "platform/UrlOpener.h"

#include <QStringList>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Renders CR as <CR>, LF as <LF> and each blank as _, so a mismatch in trailing blanks or in the
// kind of break shows up in the gtest message. For example, "a \r\n" prints as a_<CR><LF>.
std::string show(const QString& text) {
    QString out;
    for (const QChar ch : text) {
        switch (ch.unicode()) {
            case u'\r':
                out += "<CR>";
                break;
            case u'\n':
                out += "<LF>";
                break;
            case u' ':
                out += u'_';
                break;
            default:
                out += ch;
        }
    }
    return out.toStdString();
}

using Step = QString (*)(const QString&);

// One row of the table. The name becomes the instance's test name, and step may be any
// TextRoutines function that maps a string to a string.
struct NormaliseCase {
    const char* name;
    Step step;
    const char16_t* input;
    const char16_t* expected;
};

class NormaliseTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseTest, GivesTheExpectedText) {
    // Input and expected value are UTF-16 literals, so non-Latin text and surrogate pairs reach
    // the step unchanged.
    const QString result = GetParam().step(QString::fromUtf16(GetParam().input));
    EXPECT_EQ(show(result), show(QString::fromUtf16(GetParam().expected)));
}

// NormalizeText drops blank-only lines, leading and trailing blanks and runs of blanks, and ends
// every line, the last one included, with two blanks. NormalizeTextKeepLines does the same but
// ends each line with CR LF instead. The full-width space U+3000 and tabs are kept as they are,
// not treated as blanks.
const NormaliseCase kNormaliseCases[] = {
    // Whole normalisers.
    {"LfBecomesTwoBlanks", &TextRoutines::NormalizeText, u"abc\ndef", u"abc  def  "},
    {"CrLfBecomesTwoBlanks", &TextRoutines::NormalizeText, u"abc\r\ndef", u"abc  def  "},
    {"IndentedLinesAndEmptyLines", &TextRoutines::NormalizeText,
     u"  abc  \r\n\r\n   def   ghi  \r\n", u"abc  def ghi  "},
    {"KeepLinesVersion", &TextRoutines::NormalizeTextKeepLines,
     u"  abc  \r\n\r\n   def   ghi  \r\n", u"abc\r\ndef ghi\r\n"},
    {"BlanksOnly", &TextRoutines::NormalizeText, u"     ", u""},
    {"Empty", &TextRoutines::NormalizeText, u"", u""},
    {"SingleWord", &TextRoutines::NormalizeText, u"abc", u"abc  "},
    {"TrailingBreakGivesOnlyOnePairOfBlanks", &TextRoutines::NormalizeText, u"abc\n", u"abc  "},
    {"BlankLinesInsideAndAtTheEnd", &TextRoutines::NormalizeText, u"a\n\n \n\t\nb\n\n", u"a  b  "},
    {"ChineseWithFullWidthSpaceKept", &TextRoutines::NormalizeText,
     u"\u4E0A\u6D77\u3000 \u5230  \u5317\u4EAC\r\n  \u7535\u8BDD",
     u"\u4E0A\u6D77\u3000 \u5230 \u5317\u4EAC  \u7535\u8BDD  "},
    // Only CR and LF are consumed: before another line break the blanks are inserted.
    {"OtherLineBreaks", &TextRoutines::NormalizeText, u"a\u2028b\u0085c\u000Bd",
     u"a  \u2028b  \u0085c  \u000Bd  "},
    {"LoneCrIsALineBreak", &TextRoutines::NormalizeText, u"a\rb", u"a  b  "},
    {"SurrogatePairsSurviveEmptyMatches", &TextRoutines::NormalizeText,
     u"\U0001F69A\n\U0001F69A \U0001F69A", u"\U0001F69A  \U0001F69A \U0001F69A  "},
    {"TabsInsideALineStay", &TextRoutines::NormalizeText, u"a\t\tb", u"a\t\tb  "},

    // Single steps.
    {"TrimLineBlanks", &TextRoutines::TrimLineBlanks, u"  a b  \n c \n", u"a b\nc\n"},
    {"TrimLineBlanksKeepsTabs", &TextRoutines::TrimLineBlanks, u"\t a \t", u"\t a \t"},
    {"StripLineStartSpace", &TextRoutines::StripLineStartSpace, u"\n\n  a\n\t b\n", u"a\nb\n"},
    {"StripLineStartSpaceKeepsFinalBreak", &TextRoutines::StripLineStartSpace, u"abc\n  \n",
     u"abc\n"},
    {"CollapseBlanks", &TextRoutines::CollapseBlanks, u" a   b    c ", u" a b c "},
    {"LineBreaksToBlanksEmpty", &TextRoutines::LineBreaksToBlanks, u"", u""},
    {"LineBreaksToBlanksNoBreak", &TextRoutines::LineBreaksToBlanks, u"ab", u"ab  "},
    {"LineBreaksToBlanksTwoBreaks", &TextRoutines::LineBreaksToBlanks, u"a\n\nb", u"a    b  "},
    {"EscapeCrCrLf", &TextRoutines::EscapeLineBreaks, u"a\r\r\nb", u"a\\nb"},
    {"EscapeLeavesLoneCr", &TextRoutines::EscapeLineBreaks, u"a\rb", u"a\rb"},
    {"EscapeEveryLf", &TextRoutines::EscapeLineBreaks, u"\na\n\nb\r\n", u"\\na\\n\\nb\\n"},
    {"EscapeEmpty", &TextRoutines::EscapeLineBreaks, u"", u""},
};

// The lambda names each instance after its row, for example
// Texts/NormaliseTest.GivesTheExpectedText/CrLfBecomesTwoBlanks.
INSTANTIATE_TEST_SUITE_P(Texts, NormaliseTest, ::testing::ValuesIn(kNormaliseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Four threads each normalise the same text 500 times and count every result that differs from the
// single-thread output. Any state shared inside NormalizeText would therefore show as a non-zero
// count.
TEST(TextRoutinesTest, NormalisersAreSafeFromSeveralThreads) {
    const QString input = QStringLiteral("  abc  \r\n\r\n   def   ghi  \r\n");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                if (TextRoutines::NormalizeText(input) != QStringLiteral("abc  def ghi  "))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(TextRoutinesTest, EmptyOrNull) {
    // Only the empty string and "null" in any mix of letter case count. A blank, a prefix of null,
    // null with trailing text, and "0" do not.
    for (const char* text : {"", "null", "NULL", "Null", "nUlL"})
        EXPECT_TRUE(TextRoutines::IsEmptyOrNull(QString::fromLatin1(text))) << text;
    for (const char* text : {" ", "nul", "null ", "0", "nulll"})
        EXPECT_FALSE(TextRoutines::IsEmptyOrNull(QString::fromLatin1(text))) << text;
}

TEST(TextRoutinesTest, PhoneFormatting) {
    struct Case {
        QString (*format)(const QString&);
        const char* input;
        const char* expected;
    };
    // A cellphone number is grouped 3-4-4 only when it has exactly 11 digits, and a landline is
    // grouped 4-4 only when it has exactly 8. Other lengths come back unchanged, and null-like
    // input gives empty text.
    const Case cases[] = {
        {&TextRoutines::FormatCellphone, "13812345678", "138 1234 5678"},
        {&TextRoutines::FormatCellphone, "1381234567", "1381234567"},
        {&TextRoutines::FormatCellphone, "138123456789", "138123456789"},
        {&TextRoutines::FormatCellphone, "NULL", ""},
        {&TextRoutines::FormatCellphone, "", ""},
        {&TextRoutines::FormatTelephone, "12345678", "1234 5678"},
        {&TextRoutines::FormatTelephone, "1234567", "1234567"},
        {&TextRoutines::FormatTelephone, "null", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format(QString::fromLatin1(c.input)), QString::fromLatin1(c.expected))
            << c.input;
}

TEST(TextRoutinesTest, ShiftLabels) {
    // The three labels are parenthesised suffixes. In the cases below, shift 2 picks day and shift
    // 3 picks night, while shifts 0, 1 and 7 all give the all-day label.
    const QString allDay = QStringLiteral(u"(\u5168\u5929)");
    const QString day = QStringLiteral(u"(\u767D\u73ED)");
    const QString night = QStringLiteral(u"(\u665A\u73ED)");
    struct Case {
        const char* number;
        qint32 shift;
        QString expected;
    };
    // The formatted number comes first and the label follows with no separator. An empty or
    // null-like number leaves only the label.
    const Case cases[] = {
        {"", 3, night},
        {"", 0, allDay},
        {"", 1, allDay},
        {"13812345678", 2, "138 1234 5678" + day},
        {"13812345678", 7, "138 1234 5678" + allDay},
        {"null", 2, day},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextRoutines::FormatPhoneWithShift(QString::fromLatin1(c.number), c.shift),
                  c.expected)
            << c.number << " " << c.shift;
}

TEST(TextRoutinesTest, OpenUrlAddsTheSchemeAndSkipsEmptyValues) {
    QStringList opened;
    // The recording lambda takes the place of the real opener, so nothing is actually opened.
    // Returning true reports success to OpenUrl.
    UrlOpener::setOpener([&](const QUrl& url) {
        opened.append(url.toString());
        return true;
    });
    for (const char* text : {"", "Null", "NULL"})
        EXPECT_TRUE(TextRoutines::OpenUrl(QString::fromLatin1(text)));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(TextRoutines::OpenUrl(QStringLiteral("www.example.com/a?b=1")));
    // Clearing the opener here keeps the lambda, which holds a reference to the local list, from
    // outliving this test.
    UrlOpener::setOpener({});
    EXPECT_EQ(opened, QStringList{"http://www.example.com/a?b=1"});
}

TEST(TextRoutinesTest, PermissionBitsFillEntriesOneToEight) {
    // Entry 0 is preset both true and false, and entries 1 to 8 are preset to the opposite value.
    // This shows that SplitPermissionBits leaves entry 0 as it was and overwrites each of entries
    // 1 to 8.
    for (const bool entryZero : {true, false}) {
        TextRoutines::PermissionFlags flags;
        flags.fill(!entryZero);
        flags[0] = entryZero;
        // Entry k takes bit 8 - k, and bit 8 is not used. For 0x1A1, the low byte 0xA1 is 1010
        // 0001; read from its highest bit, this gives entries 1, 3 and 8 as true.
        TextRoutines::SplitPermissionBits(0x1A1, flags);
        const TextRoutines::PermissionFlags expected = {entryZero, true,  false, true, false,
                                                        false,     false, false, true};
        EXPECT_EQ(flags, expected);
    }
    TextRoutines::PermissionFlags flags{};
    TextRoutines::SplitPermissionBits(0xFF, flags);
    EXPECT_EQ(flags, (TextRoutines::PermissionFlags{false, true, true, true, true, true, true, true,
                                                    true}));
}

TEST(TextRoutinesTest, MessageKinds) {
    struct Case {
        qint32 type;
        const char16_t* name;
        qint32 index;
    };
    // The list index does not follow the type number: type 3 gives index 11 and type 10 gives
    // index 9. Types 5, 0 and -1 give an empty name and index 0, which is the same index as type
    // 1.
    const Case cases[] = {
        {1, u"\u62FC\u7BB1", 0},
        {2, u"\u6563\u8D27", 1},
        {3, u"\u94C1\u8DEF", 11},
        {4, u"\u8F66\u8058", 12},
        {10, u"\u98DE\u7BB1", 9},
        {5, u"", 0},
        {0, u"", 0},
        {-1, u"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextRoutines::GetMsgTypeName(c.type), QString::fromUtf16(c.name)) << c.type;
        EXPECT_EQ(TextRoutines::MsgTypeToIndex(c.type), c.index) << c.type;
    }
}

TEST(TextRoutinesTest, FoundAccountsAreReplacedByTheReply) {
    TextRoutines routines;
    // The list is filled beforehand to show that a good reply replaces it rather than adding to
    // it.
    routines.foundAccounts = QList<Account>{{"old", "x", 99}, {"older", "y", 98}, {"z", "z", 1}};
    // The first id arrives as the string "12" and the second as a number, and both are read as
    // integers.
    ASSERT_TRUE(routines.ParseFoundAccounts(QStringLiteral(
        R"({"status":0,"msg":"","data":[{"id":"12","username":"amy","password":"p1"},)"
        R"({"id":34,"username":"bo","password":"p2"}]})")));
    const QList<Account> accounts = routines.foundAccounts.get();
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts[0].id, 12);
    EXPECT_EQ(accounts[0].username, QStringLiteral("amy"));
    EXPECT_EQ(accounts[0].password, QStringLiteral("p1"));
    EXPECT_EQ(accounts[1].id, 34);
    EXPECT_EQ(accounts[1].username, QStringLiteral("bo"));
}

TEST(TextRoutinesTest, FaultyFoundAccountsReplyKeepsWhatWasRead) {
    struct Case {
        const char* reply;
        int accountsKept;
    };
    // Every faulty reply makes ParseFoundAccounts return false, yet the prefilled entry is always
    // gone. Accounts read before the faulty element are kept. So a reply that is not JSON, data
    // that is not an array, or missing data leaves the list empty.
    const Case cases[] = {
        {"not json", 0},
        {R"({"status":0,"data":{"id":1}})", 0},
        {R"({"status":0})", 0},
        {R"({"data":[{"id":1,"username":"a","password":"p"},{"id":2,"password":"p"}]})", 1},
        {R"({"data":[{"id":1,"username":"a","password":"p"},{"id":"x","username":"b","password":"p"}]})",
         1},
        {R"({"data":[{"username":"a","password":"p"}]})", 0},
    };
    for (const Case& c : cases) {
        TextRoutines routines;
        routines.foundAccounts = QList<Account>{{"old", "x", 99}};
        EXPECT_FALSE(routines.ParseFoundAccounts(QString::fromUtf8(c.reply))) << c.reply;
        EXPECT_EQ(routines.foundAccounts.get().size(), c.accountsKept) << c.reply;
    }
}

}  // namespace
