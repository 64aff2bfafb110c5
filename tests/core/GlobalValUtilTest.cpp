// Keyword rules, push holder, member rules and shared-field safety of the global state.
#include "core/GlobalValUtil.h"

#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/Constants.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

namespace {

// Parses text into a fresh state and returns the key list even when SetKeys refused it. accepted,
// when given, receives SetKeys' result.
QStringList keysOf(const QString& text, bool* accepted = nullptr) {
    GlobalValUtil state;
    const bool ok = state.SetKeys(text);
    if (accepted)
        *accepted = ok;
    return state.KeyList();
}

}  // namespace

// Pins the constructor's defaults, so a change to any initial value shows up here.
TEST(GlobalValUtilTest, FreshStateHasTheStartValues) {
    GlobalValUtil state;
    EXPECT_EQ(state.mCurType.load(), 1);
    EXPECT_TRUE(state.mAutoScroll.load());
    EXPECT_TRUE(state.mListAtTop.load());
    EXPECT_TRUE(state.mFirstPublish);
    EXPECT_FALSE(state.mIsSearching.load());
    EXPECT_FALSE(state.mProfileFilled);
    EXPECT_EQ(state.mSearchMode.load(), 0);
    EXPECT_EQ(state.mWay.load(), 0);
    EXPECT_EQ(state.mSearchApi.load(), 0);
    EXPECT_EQ(state.mMsgThreadId.load(), 0u);
    EXPECT_EQ(state.mChatLogCursor.load(), 0);
    EXPECT_EQ(state.mSelectedPostId, -1);
    EXPECT_EQ(state.mChatThread, nullptr);
    EXPECT_FALSE(state.mLastPublishTime.isValid());
    EXPECT_TRUE(state.mNewVersion.get().isEmpty());
    EXPECT_TRUE(state.mGifAdvertPath.get().isEmpty());
    EXPECT_TRUE(state.mTopAdvUrl.get().isEmpty());
    EXPECT_TRUE(state.mPushQueue.IsEmpty());
    EXPECT_TRUE(state.KeyList().isEmpty());
    EXPECT_TRUE(state.GetKeysParam().isEmpty());
    // Before any login the member is an empty record, so its role is not the privileged one.
    EXPECT_EQ(state.mUserInfo.get(), userinfo_tag{});
    EXPECT_EQ(state.CurrentRole(), 0);
    EXPECT_FALSE(GlobalValUtil::IsPrivilegedRole(state.CurrentRole()));
}

// Eight threads race through createInstance. All must get the same pointer, and instance() must
// return it afterwards.
TEST(GlobalValUtilTest, CreateInstanceMakesOneInstanceEvenWhenRaced) {
    std::vector<GlobalValUtil*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GlobalValUtil::createInstance(); });
    for (auto& t : threads)
        t.join();
    ASSERT_NE(seen.front(), nullptr);
    for (GlobalValUtil* p : seen)
        EXPECT_EQ(p, seen.front());
    EXPECT_EQ(GlobalValUtil::instance(), seen.front());
}

// The newest message id known only grows: an older id read later (a page further down, a search
// of old messages, the member's own older messages) never lowers it, also when threads race.
TEST(GlobalValUtilTest, TheNewestMessageIdOnlyGrows) {
    const struct {
        const char* name;
        std::vector<qint32> notes;
        qint32 newest;
    } cases[] = {
        {"nothing read", {}, 0},
        {"rising", {10, 200, 9000}, 9000},
        {"an older id read later", {9000, 8750, 120}, 9000},
        {"no id (0) and a bad one", {500, 0, -7}, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalValUtil state;
        // In the last case, neither 0 nor -7 lowers the 500 already noted.
        for (const qint32 id : c.notes)
            state.NoteMessageId(id);
        EXPECT_EQ(state.mNewestMessageId.load(), c.newest);
    }

    // Threads 0 and 2 note rising ids (up to 19996 and 19998). Threads 1 and 3 note falling ids,
    // starting at 19999 and 19997. So the maximum, 19999, is noted first by thread 1, and every
    // later smaller write must not overwrite it.
    GlobalValUtil state;
    std::vector<std::thread> threads;
    for (qint32 t = 0; t < 4; ++t) {
        threads.emplace_back([&state, t] {
            for (qint32 i = 0; i < 5000; ++i)
                state.NoteMessageId(t % 2 == 0 ? i * 4 + t : 20000 - i * 4 - t);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(state.mNewestMessageId.load(), 19999);
}

// --- splitting -------------------------------------------------------------------------------

struct SplitCase {
    const char16_t* text;
    std::vector<const char16_t*> groups;
};

class SplitKeyTextTest : public ::testing::TestWithParam<SplitCase> {};

// Commas and blanks (space, tab, newline, CR) delimit groups, and runs of blanks count as one.
// Each comma closes a group, even an empty one.
TEST_P(SplitKeyTextTest, SplitsLikeTheDelimitedTextRule) {
    const SplitCase& c = GetParam();
    QStringList expected;
    for (const char16_t* g : c.groups)
        expected << QString::fromUtf16(g);
    EXPECT_EQ(GlobalValUtil::SplitKeyText(QString::fromUtf16(c.text)), expected)
        << QString::fromUtf16(c.text).toStdString();
}

// For example, " , " gives one empty group: the comma closes the group before it, and the blanks
// after it add nothing. A quote inside an unquoted group, as in ab"cd, stays a literal character.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitKeyTextTest,
    ::testing::Values(
        SplitCase{u"", {}}, SplitCase{u"   ", {}}, SplitCase{u"a", {u"a"}},
        SplitCase{u"a,b", {u"a", u"b"}}, SplitCase{u"  a   b ", {u"a", u"b"}},
        SplitCase{u"a , b", {u"a", u"b"}}, SplitCase{u"a\tb\nc\rd", {u"a", u"b", u"c", u"d"}},
        // empty groups: a comma with nothing before it, and a comma that ends the text
        SplitCase{u"a,,b", {u"a", u"", u"b"}}, SplitCase{u",a", {u"", u"a"}},
        SplitCase{u"a,", {u"a", u""}}, SplitCase{u",,", {u"", u"", u""}},
        // a comma followed only by blanks adds nothing
        SplitCase{u"a, ", {u"a"}}, SplitCase{u" , ", {u""}},
        // quoted groups keep their blanks; a doubled quote is one; an open quote runs to the end
        SplitCase{u"\"a b\",c", {u"a b", u"c"}}, SplitCase{u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
        SplitCase{u"\"ab\"cd", {u"ab", u"cd"}}, SplitCase{u"\"open end", {u"open end"}},
        SplitCase{u"\"\",x", {u"", u"x"}}, SplitCase{u"ab\"cd", {u"ab\"cd"}},
        // the full-width comma is not a delimiter of the rule itself (SetKeys replaces it first)
        SplitCase{u"\u4E0A\u6D77\uFF0C\u5317\u4EAC", {u"\u4E0A\u6D77\uFF0C\u5317\u4EAC"}},
        SplitCase{u"\u4E0A\u6D77 \u5317\u4EAC", {u"\u4E0A\u6D77", u"\u5317\u4EAC"}}));

TEST(GlobalValUtilTest, SplittingStopsAtNul) {
    const QString text = QStringLiteral("a,b") + QChar(0) + QStringLiteral(",c");
    // Nothing after the NUL is read, so ",c" adds no group.
    EXPECT_THAT(GlobalValUtil::SplitKeyText(text), ElementsAre("a", "b"));
}

// --- SetKeys -----------------------------------------------------------------------------------

struct SetKeysCase {
    const char16_t* text;
    bool accepted;
    std::vector<const char16_t*> keys;  // in list order
};

class SetKeysTest : public ::testing::TestWithParam<SetKeysCase> {};

// SetKeys turns full-width commas into commas, splits, and drops case-insensitive duplicates,
// keeping the first. It sorts ignoring case. It returns false for more than 8 groups or a group
// over 11 UTF-16 units, but keeps the groups either way. For example, "a,b,c,d,e,f,g,h,A,B" has 10
// groups; A and B are duplicates, so 8 remain and the list is accepted.
TEST_P(SetKeysTest, GroupsSortedDeduplicatedAndLimited) {
    const SetKeysCase& c = GetParam();
    QStringList expected;
    for (const char16_t* k : c.keys)
        expected << QString::fromUtf16(k);
    bool accepted = false;
    EXPECT_EQ(keysOf(QString::fromUtf16(c.text), &accepted), expected)
        << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(accepted, c.accepted) << QString::fromUtf16(c.text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetKeysTest,
    ::testing::Values(
        SetKeysCase{u"a,b\uFF0Cc", true, {u"a", u"b", u"c"}},
        SetKeysCase{u"  a   b ", true, {u"a", u"b"}},
        SetKeysCase{u"abc, ABC", true, {u"abc"}},  // equal ignoring case: the first one stays
        SetKeysCase{u"ABC,abc", true, {u"ABC"}}, SetKeysCase{u"b,a", true, {u"a", u"b"}},
        SetKeysCase{u"B,a,c", true, {u"a", u"B", u"c"}},  // order ignores case
        SetKeysCase{u"a,,b", true, {u"", u"a", u"b"}}, SetKeysCase{u"a,", true, {u"", u"a"}},
        SetKeysCase{u"", true, {}},
        // limits: 8 groups of at most 11 UTF-16 units
        SetKeysCase{u"1,2,3,4,5,6,7,8", true, {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"}},
        SetKeysCase{
            u"1,2,3,4,5,6,7,8,9", false, {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"}},
        SetKeysCase{u"a,b,c,d,e,f,g,h,A,B", true, {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"}},
        SetKeysCase{u"abcdefghijk", true, {u"abcdefghijk"}},
        SetKeysCase{u"abcdefghijkl", false, {u"abcdefghijkl"}},
        SetKeysCase{u"x abcdefghijkl", false, {u"abcdefghijkl", u"x"}},
        // characters outside the basic plane count as two units each
        SetKeysCase{u"\U0001F69A\U0001F69A\U0001F69A\U0001F69A\U0001F69A\u4E0A",
                    true,
                    {u"\U0001F69A\U0001F69A\U0001F69A\U0001F69A\U0001F69A\u4E0A"}},
        SetKeysCase{u"\U0001F69A\U0001F69A\U0001F69A\U0001F69A\U0001F69A\U0001F69A",
                    false,
                    {u"\U0001F69A\U0001F69A\U0001F69A\U0001F69A\U0001F69A\U0001F69A"}}));

TEST(GlobalValUtilTest, SetKeysWithChineseGroupsAndFullWidthComma) {
    // The full-width comma, the blank and the comma each split, and the second 上海 is dropped as a
    // duplicate.
    EXPECT_THAT(keysOf(QStringLiteral(u"上海，北京 广州,上海")),
                UnorderedElementsAre(QStringLiteral(u"上海"), QStringLiteral(u"北京"),
                                     QStringLiteral(u"广州")));
}

TEST(GlobalValUtilTest, SetKeysReplacesTheListAndClearsTheParameter) {
    GlobalValUtil state;
    ASSERT_TRUE(state.SetKeys(QStringLiteral("a b")));
    state.BuildKeysParam();
    ASSERT_FALSE(state.GetKeysParam().isEmpty());

    // A refused SetKeys still replaces the list and clears the parameter, so BuildKeysParam has to
    // be called again after every SetKeys.
    EXPECT_FALSE(state.SetKeys(QStringLiteral("1 2 3 4 5 6 7 8 9")));
    EXPECT_EQ(state.KeyList().size(), 9);         // the refused groups stay
    EXPECT_TRUE(state.GetKeysParam().isEmpty());  // and no parameter of the old search remains

    EXPECT_TRUE(state.SetKeys(QStringLiteral("c")));
    EXPECT_THAT(state.KeyList(), ElementsAre("c"));
}

// --- CheckForbiddenChars -----------------------------------------------------------------------

struct ForbiddenCase {
    const char16_t* text;
    bool passes;
};

class CheckForbiddenCharsTest : public ::testing::TestWithParam<ForbiddenCase> {};

// CheckForbiddenChars returns true only when the text contains no character of
// Const::kForbiddenPunctuation. Commas of both widths and blanks pass, since they delimit groups.
TEST_P(CheckForbiddenCharsTest, RefusesPunctuationOfTheSet) {
    EXPECT_EQ(GlobalValUtil::CheckForbiddenChars(QString::fromUtf16(GetParam().text)),
              GetParam().passes)
        << QString::fromUtf16(GetParam().text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckForbiddenCharsTest,
    ::testing::Values(ForbiddenCase{u"", true}, ForbiddenCase{u"\u4E0A\u6D77 \u5317\u4EAC", true},
                      ForbiddenCase{u"a,b\uFF0Cc", true}, ForbiddenCase{u"Abc 123", true},
                      ForbiddenCase{u"\u3002", false}, ForbiddenCase{u"\u4E0A\u6D77\u3002", false},
                      ForbiddenCase{u"?", false}, ForbiddenCase{u"abc?", false},
                      ForbiddenCase{u"a&b", false}, ForbiddenCase{u"\\", false},
                      ForbiddenCase{u"\"quoted\"", false}, ForbiddenCase{u"\uFF1F", false},
                      ForbiddenCase{u"\u00B7", false}, ForbiddenCase{u"\u2026", false},
                      // look-alikes outside the set pass
                      ForbiddenCase{u"\uFF0E", true}, ForbiddenCase{u"\u2019", true},
                      ForbiddenCase{u"\u201D", true}, ForbiddenCase{u"\t", true}));

TEST(GlobalValUtilTest, EveryCharacterOfTheForbiddenSetIsRefusedAloneAndInsideText) {
    // Iterating the constant itself means any character added to the set is checked automatically,
    // both alone and between other text.
    for (const QChar c : Const::kForbiddenPunctuation) {
        EXPECT_FALSE(GlobalValUtil::CheckForbiddenChars(QString(c))) << int(c.unicode());
        EXPECT_FALSE(GlobalValUtil::CheckForbiddenChars(QStringLiteral(u"上海") + c +
                                                        QStringLiteral(u"北京")))
            << int(c.unicode());
    }
}

// --- IsNumberKey -------------------------------------------------------------------------------

struct NumberCase {
    const char16_t* key;
    bool number;
};

class IsNumberKeyTest : public ::testing::TestWithParam<NumberCase> {};

// The text must be 5 to 12 characters long, prefix and leading blanks included, and must read
// whole as an integer. A sign, leading blanks, and a "$" or "0x"/"0X" prefix before hex digits are
// accepted. Hex digits without a prefix, inner or trailing blanks, a decimal point and full-width
// digits are refused. For example, "    $" has length 5 but no digits.
TEST_P(IsNumberKeyTest, FiveToTwelveCharactersReadingAsAnInteger) {
    EXPECT_EQ(GlobalValUtil::IsNumberKey(QString::fromUtf16(GetParam().key)), GetParam().number)
        << QString::fromUtf16(GetParam().key).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsNumberKeyTest,
    ::testing::Values(
        NumberCase{u"12345", true}, NumberCase{u"123456789012", true},
        NumberCase{u"13912345678", true}, NumberCase{u"1234", false},
        NumberCase{u"1234567890123", false},
        NumberCase{u"\uFF11\uFF12\uFF13\uFF14\uFF15", false},  // full-width digits
        NumberCase{u"-1234", true}, NumberCase{u"+1234", true}, NumberCase{u"  123", true},
        NumberCase{u"00000", true}, NumberCase{u"$1A2B3", true}, NumberCase{u"0x1F2E", true},
        NumberCase{u"0X1f2e", true}, NumberCase{u"-0x1F", true}, NumberCase{u"1A2B3", false},
        NumberCase{u"123 45", false}, NumberCase{u"12345 ", false}, NumberCase{u"12.345", false},
        NumberCase{u"abcde", false}, NumberCase{u"-----", false}, NumberCase{u"    $", false},
        NumberCase{u"0xxyz1", false}, NumberCase{u"$$123", false}, NumberCase{u"+-123", false},
        NumberCase{u"", false}));

// --- MatchKeys ---------------------------------------------------------------------------------

struct MatchCase {
    const char16_t* keys;
    const char16_t* text;
    qint32 mode;
    bool matches;
};

class MatchKeysTest : public ::testing::TestWithParam<MatchCase> {};

// Mode 1 needs one keyword in the text and mode 2 needs every keyword; matching ignores case.
// Keywords that pass IsNumberKey are skipped. An empty keyword is never found, so it fails mode 2.
TEST_P(MatchKeysTest, AnyOrEveryKeywordIgnoringNumbers) {
    const MatchCase& c = GetParam();
    GlobalValUtil state;
    state.SetKeys(QString::fromUtf16(c.keys));
    EXPECT_EQ(state.MatchKeys(QString::fromUtf16(c.text), c.mode), c.matches)
        << "keys " << QString::fromUtf16(c.keys).toStdString() << " text "
        << QString::fromUtf16(c.text).toStdString() << " mode " << c.mode;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchKeysTest,
    ::testing::Values(
        // a phone-number keyword is not looked for
        MatchCase{u"\u4E0A\u6D77,13912345678", u"\u4E0A\u6D77\u5230\u5317\u4EAC", 2, true},
        MatchCase{u"\u4E0A\u6D77,13912345678", u"\u7535\u8BDD13912345678", 1, false},
        MatchCase{u"\u4E0A\u6D77,13912345678", u"\u4E0A\u6D77", 1, true},
        MatchCase{u"13912345678", u"13912345678", 1, false},
        MatchCase{u"13912345678", u"13912345678", 2, false},  // nothing left to look for
        // every keyword / some keyword
        MatchCase{u"\u4E0A\u6D77 \u5317\u4EAC", u"\u4E0A\u6D77\u5230\u5317\u4EAC", 2, true},
        MatchCase{u"\u4E0A\u6D77 \u5317\u4EAC", u"\u4E0A\u6D77\u5230\u5E7F\u5DDE", 2, false},
        MatchCase{u"\u4E0A\u6D77 \u5317\u4EAC", u"\u4E0A\u6D77\u5230\u5E7F\u5DDE", 1, true},
        MatchCase{u"\u4E0A\u6D77 \u5317\u4EAC", u"\u5E7F\u5DDE", 1, false},
        // case is ignored on both sides
        MatchCase{u"ABC", u"xabcx", 1, true}, MatchCase{u"abc", u"XABCX", 2, true},
        // an empty keyword is never found
        MatchCase{u"a,,b", u"ab", 2, false}, MatchCase{u"a,,b", u"ab", 1, true},
        MatchCase{u"a,", u"a", 2, false},
        // no keywords, or a mode other than 1 and 2
        MatchCase{u"", u"anything", 1, false}, MatchCase{u"", u"anything", 2, false},
        MatchCase{u"a", u"a", 0, false}, MatchCase{u"a", u"a", 3, false}));

// --- FindKeyPositions --------------------------------------------------------------------------

TEST(GlobalValUtilTest, FindKeyPositionsReportsTheFirstOccurrenceOfEachKeyword) {
    // Only the first occurrence counts, and positions are 1-based with an inclusive end. In
    // "abcabc", "bc" starts at 0-based index 1, so it gives 2 to 3.
    GlobalValUtil state;
    state.SetKeys(QStringLiteral("bc"));
    QList<SearchKey> hits;
    state.FindKeyPositions(QStringLiteral("abcabc"), hits);
    EXPECT_THAT(hits, ElementsAre(SearchKey{2, 3, QStringLiteral("bc")}));
}

// In "xabc从上海到上海", "ab" is at 2–3, "c" at 4 and 上海 at 6–7; keywords appear lower-cased in the
// hits. 没有 is not in the text, and the blank and empty groups are never found, so they add
// nothing.
TEST(GlobalValUtilTest, FindKeyPositionsLowerCasesKeywordsAndAppends) {
    GlobalValUtil state;
    state.SetKeys(QStringLiteral(u"C,AB,上海,没有, ,,"));
    QList<SearchKey> hits{SearchKey{9, 9, QStringLiteral("kept")}};
    state.FindKeyPositions(QStringLiteral(u"xabc从上海到上海"), hits);
    // keyword order, one hit per keyword found; the entry already in the list stays
    ASSERT_EQ(hits.size(), 4);
    EXPECT_EQ(hits[0], (SearchKey{9, 9, QStringLiteral("kept")}));
    EXPECT_THAT(hits.mid(1), UnorderedElementsAre(SearchKey{2, 3, QStringLiteral("ab")},
                                                  SearchKey{4, 4, QStringLiteral("c")},
                                                  SearchKey{6, 7, QStringLiteral(u"上海")}));
}

TEST(GlobalValUtilTest, FindKeyPositionsWithoutKeywordsAddsNothing) {
    GlobalValUtil state;
    QList<SearchKey> hits;
    state.FindKeyPositions(QStringLiteral("abc"), hits);
    EXPECT_TRUE(hits.isEmpty());
}

// --- keys parameter ----------------------------------------------------------------------------

struct KeysParamCase {
    const char16_t* keys;
    const char* param;
};

class BuildKeysParamTest : public ::testing::TestWithParam<KeysParamCase> {};

// Each key, in list order, becomes "&keys[i]=value" with i counting from 0, and both name and
// value are percent-encoded. For example, "b,a" is sorted first, so keys[0] is a. An empty list
// gives an empty parameter.
TEST_P(BuildKeysParamTest, EncodesNamesAndKeywords) {
    GlobalValUtil state;
    state.SetKeys(QString::fromUtf16(GetParam().keys));
    state.BuildKeysParam();
    EXPECT_EQ(state.GetKeysParam(), QString::fromLatin1(GetParam().param));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildKeysParamTest,
    ::testing::Values(KeysParamCase{u"\u4E0A\u6D77", "&keys%5B0%5D=%E4%B8%8A%E6%B5%B7"},
                      KeysParamCase{u"b,a", "&keys%5B0%5D=a&keys%5B1%5D=b"},
                      KeysParamCase{u"a,,b", "&keys%5B0%5D=&keys%5B1%5D=a&keys%5B2%5D=b"},
                      // a search repeated from the history skips the punctuation check: "&" and "="
                      // typed by the member stay inside the value
                      KeysParamCase{u"a&b=c", "&keys%5B0%5D=a%26b%3Dc"},
                      KeysParamCase{u"\"x y\"", "&keys%5B0%5D=x%20y"},
                      KeysParamCase{u"1,2,3,4,5,6,7,8",
                                    "&keys%5B0%5D=1&keys%5B1%5D=2&keys%5B2%5D=3&keys%5B3%5D=4"
                                    "&keys%5B4%5D=5&keys%5B5%5D=6&keys%5B6%5D=7&keys%5B7%5D=8"},
                      KeysParamCase{u"", ""}));

// --- search user ids ---------------------------------------------------------------------------

TEST(GlobalValUtilTest, ContainsIdLooksInTheLastSearchReply) {
    GlobalValUtil state;
    // Before any reply is set, no id is contained, not even 0.
    EXPECT_FALSE(state.ContainsId(0));
    state.SetSearchUserIds({5, 7, -1});
    EXPECT_TRUE(state.ContainsId(7));
    // Negative ids are stored and found like any other.
    EXPECT_TRUE(state.ContainsId(-1));
    EXPECT_FALSE(state.ContainsId(6));
    state.ClearSearchUserIds();
    EXPECT_FALSE(state.ContainsId(7));
}

// --- member rules ------------------------------------------------------------------------------

struct KindRuleCase {
    qint32 usertype;
    qint32 role;
    qint32 rule;
};

class PublishKindRuleTest : public ::testing::TestWithParam<KindRuleCase> {};

// Roles 3 and 9 give 0 for the usertypes tried. With role 0, usertypes 21, 25 and 29 give 2; -1, 0
// and 3 give 1; and 4, 20 and 30 give 0. Role 6 with usertype 29 also gives 2.
TEST_P(PublishKindRuleTest, FromRoleAndUserType) {
    GlobalValUtil state;
    state.mUserInfo.update([](userinfo_tag& u) {
        u.usertype = GetParam().usertype;
        u.role = GetParam().role;
    });
    EXPECT_EQ(state.GetPublishKindRule(), GetParam().rule)
        << "usertype " << GetParam().usertype << " role " << GetParam().role;
}

INSTANTIATE_TEST_SUITE_P(Cases, PublishKindRuleTest,
                         ::testing::Values(KindRuleCase{25, 9, 0}, KindRuleCase{25, 3, 0},
                                           KindRuleCase{25, 0, 2}, KindRuleCase{0, 0, 1},
                                           KindRuleCase{-1, 0, 1}, KindRuleCase{3, 0, 1},
                                           KindRuleCase{4, 0, 0}, KindRuleCase{20, 0, 0},
                                           KindRuleCase{21, 0, 2}, KindRuleCase{29, 6, 2},
                                           KindRuleCase{30, 0, 0}, KindRuleCase{3, 9, 0}));

TEST(GlobalValUtilTest, OnlyRoleThreeIsPrivileged) {
    // Every role other than 3 that is tried, including negatives, is not privileged.
    for (qint32 role : {-3, 0, 1, 2, 4, 6, 9})
        EXPECT_FALSE(GlobalValUtil::IsPrivilegedRole(role)) << role;
    EXPECT_TRUE(GlobalValUtil::IsPrivilegedRole(3));
}

// --- push holder -------------------------------------------------------------------------------

TEST(GlobalValUtilTest, PushHolderGivesEveryPushOnceOldestFirst) {
    GlobalValUtil state;
    // An empty holder returns a null QString.
    EXPECT_EQ(state.PopPushText(), QString());
    state.mPushQueue.Push(QStringLiteral("one"));
    state.mPushQueue.Push(QStringLiteral("two"));
    state.mPushQueue.Push(QStringLiteral("three"));
    EXPECT_EQ(state.PopPushText(), "one");
    // A push added after a pop still comes after the older ones, so the holder hands out pushes
    // oldest first.
    state.mPushQueue.Push(QStringLiteral("four"));
    EXPECT_EQ(state.PopPushText(), "two");
    EXPECT_EQ(state.PopPushText(), "three");
    EXPECT_EQ(state.PopPushText(), "four");
    EXPECT_EQ(state.PopPushText(), QString());
}

// --- threads -----------------------------------------------------------------------------------

// The feed's timer thread matches rows while the UI thread replaces the keywords; with the lock
// every answer comes from one whole keyword list.
TEST(GlobalValUtilTest, KeywordsChangedWhileAnotherThreadMatches) {
    GlobalValUtil state;
    state.SetKeys(QStringLiteral(u"上海"));
    std::atomic<bool> stop{false};
    std::atomic<int> inconsistent{0};
    std::thread matcher([&] {
        const QString text = QStringLiteral(u"上海 北京 广州");
        // Each list below holds one or two of the three cities, and 深圳 is not in the text. A
        // complete list therefore always gives 1 or 2 hits; a mix of two lists could give 0 or 3.
        while (!stop.load()) {
            // Each list below holds one or two of the three cities, so mode 1 always matches.
            if (!state.MatchKeys(text, 1))
                ++inconsistent;
            QList<SearchKey> hits;
            state.FindKeyPositions(text, hits);
            if (hits.isEmpty() || hits.size() > 2)
                ++inconsistent;
        }
    });
    const QStringList lists{QStringLiteral(u"上海"), QStringLiteral(u"北京 深圳"),
                            QStringLiteral(u"广州,上海"), QStringLiteral(u"深圳 北京")};
    // 4000 replacements, cycling through the four lists, while the matcher keeps reading.
    for (int i = 0; i < 4000; ++i)
        state.SetKeys(lists[i % lists.size()]);
    stop = true;
    matcher.join();
    EXPECT_EQ(inconsistent.load(), 0);
}

TEST(GlobalValUtilTest, MemberRecordReplacedWhileAnotherThreadReadsIt) {
    GlobalValUtil state;
    // Every record written here carries its number in three fields. The first is in place before
    // the reader starts: the default record (no number in its name) is no torn one.
    const auto record = [](int i) {
        userinfo_tag u;
        u.userid = i;
        u.username = QString::number(i);
        u.role = i % 4;
        return u;
    };
    // Assigned before the reader starts, so its first read already sees a complete record.
    state.mUserInfo = record(0);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // get() copies the whole record. The three fields must then agree: the name is the
            // id's digits and the role is the id modulo 4.
            const userinfo_tag u = state.mUserInfo.get();
            if (u.username != QString::number(u.userid) || u.role != u.userid % 4)
                ++torn;
        }
    });
    // 19999 whole-record replacements race with the reader.
    for (int i = 1; i < 20000; ++i)
        state.mUserInfo = record(i);
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
