/*
 * Checks the pure rule classes behind the account forms, calling their static members directly
 * with no window or service involved. RegistrationRules is covered for user-name and chat-address
 * validation, the mapping of selections to sent values, the whole-form Check and the name check
 * used for lookups. AccountRecoveryRules is covered for phone and code formats, taking and wiping
 * the shared account list, and the texts of its messages.
 */
#include "gui/account/AccountRecoveryRules.h"
#include "gui/account/RegistrationRules.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using R = RegistrationRules;

// Each special character must be refused both as the first and as the last character, so a check
// that looks at only one end fails here; the list has 51 entries but only 49 distinct ones, so two
// characters appear twice, and both size assertions catch any change to the list.
TEST(RegistrationRulesTest, EverySpecialCharacterIsRefusedWhereverItStands) {
    const QString& special = R::SpecialCharacters();
    ASSERT_EQ(special.size(), 51);
    EXPECT_EQ(QSet<QChar>(special.begin(), special.end()).size(), 49);
    for (const QChar c : special) {
        EXPECT_FALSE(R::IsValidUserName(QString(c) + QStringLiteral("abc"))) << int(c.unicode());
        EXPECT_FALSE(R::IsValidUserName(QStringLiteral("abc") + c)) << int(c.unicode());
    }
    // The accepted cases show that an empty name, an inner space, CJK letters and an ideographic
    // full stop all pass this check; blanks are refused only by CheckNameForLookup below.
    for (const char* fine : {"", "a b", "物流1", "Quenbor物流", "abc。"})
        EXPECT_TRUE(R::IsValidUserName(QString::fromUtf8(fine))) << fine;
}

TEST(RegistrationRulesTest, AChatAddressHoldsNoBlankAndNoneOfItsReservedCharacters) {
    // Each bad case puts one character between a and b: space, tab, ideographic space U+3000,
    // double quote, ampersand, apostrophe, slash, colon, angle brackets, at sign and a control
    // character.
    for (const char16_t* bad : {u"a b", u"a\tb", u"a\u3000b", u"a\"b", u"a&b", u"a'b", u"a/b",
                                u"a:b", u"a<b", u"a>b", u"a@b", u"a\u0001b"})
        EXPECT_FALSE(R::IsChatAddressSafe(QString::fromUtf16(bad)))
            << QString::fromUtf16(bad).toStdString();
    EXPECT_TRUE(R::IsChatAddressSafe(QStringLiteral("Quenbor物流1")));
}

TEST(RegistrationRulesTest, SelectionsMapToTheValuesSent) {
    // Index 0 maps to 3 and 1 maps to 1; any other index, such as -1 or 5, falls back to 3, the
    // same value as index 0.
    EXPECT_EQ(R::UserTypeOfIndex(0), 3);
    EXPECT_EQ(R::UserTypeOfIndex(1), 1);
    EXPECT_EQ(R::UserTypeOfIndex(-1), 3);
    EXPECT_EQ(R::UserTypeOfIndex(5), 3);
    // An empty phone gives 0 whatever the selection; with a number the index is shifted up by one
    // (0 to 1, 1 to 2, 2 to 3), and a negative index still gives 0.
    EXPECT_EQ(R::ShiftOfPhone(QString(), 1), 0);
    EXPECT_EQ(R::ShiftOfPhone(QStringLiteral("13900001111"), 0), 1);
    EXPECT_EQ(R::ShiftOfPhone(QStringLiteral("13900001111"), 1), 2);
    EXPECT_EQ(R::ShiftOfPhone(QStringLiteral("13900001111"), 2), 3);
    EXPECT_EQ(R::ShiftOfPhone(QStringLiteral("13900001111"), -1), 0);
}

TEST(RegistrationRulesTest, APassingFormFillsAFreshTrimmedRecordAndAFailingOneLeavesItAlone) {
    RegistrationInput in;
    in.userName = QStringLiteral("  abc  ");
    in.password = QStringLiteral(" pw1 ");
    in.confirmPassword = QStringLiteral("pw1  ");
    in.typeIndex = 1;
    in.realName = QStringLiteral("张三");
    in.sexIndex = 1;
    in.cardNo = QStringLiteral("110101199001011234");
    in.province = QStringLiteral("北京");
    in.city = QStringLiteral("丰台");
    in.mobile1 = QStringLiteral("13900001111");
    in.shift1Index = 0;
    in.mobile2 = QString();
    in.shift2Index = 1;
    in.mobile3 = QStringLiteral("13700002222");
    in.shift3Index = 1;
    in.addr = QStringLiteral("地址");
    in.company = QStringLiteral("张三");

    // An empty device id puts PlaceholderDeviceId into the record. Trimming happens before
    // comparing, so " pw1 " and "pw1  " match. sexIndex 1 becomes 2, and the empty mobile2 gives
    // mphone2Type 0 despite its shift index of 1.
    userinfo_tag record;
    EXPECT_EQ(R::Check(in, QString(), record), QString());
    EXPECT_EQ(record.deviceid, R::PlaceholderDeviceId);
    EXPECT_EQ(record.username, QStringLiteral("abc"));
    EXPECT_EQ(record.password, QStringLiteral("pw1"));
    EXPECT_EQ(record.usertype, 1);
    EXPECT_EQ(record.sex, 2);
    EXPECT_EQ(record.mphone1Type, 1);
    EXPECT_EQ(record.mphone2Type, 0);
    EXPECT_EQ(record.mphone3Type, 2);

    // Clearing the company makes Check return MsgCompanyEmpty, and the record passed in keeps its
    // earlier username, so a failing form leaves the caller's record as it was.
    userinfo_tag untouched;
    untouched.username = QStringLiteral("before");
    in.company.clear();
    EXPECT_EQ(R::Check(in, QStringLiteral("DEV"), untouched), R::MsgCompanyEmpty);
    EXPECT_EQ(untouched.username, QStringLiteral("before"));
}

TEST(RegistrationRulesTest, TheNameCheckRefusesWhatTheRegistrationWouldRefuse) {
    // The at sign is reported with the blank message rather than the special one, while the hash
    // gets the special message.
    EXPECT_EQ(R::CheckNameForLookup(QString()), R::MsgUserNameEmpty);
    EXPECT_EQ(R::CheckNameForLookup(QStringLiteral("a b")), R::MsgUserNameBlank);
    EXPECT_EQ(R::CheckNameForLookup(QStringLiteral("a@b")), R::MsgUserNameBlank);
    EXPECT_EQ(R::CheckNameForLookup(QStringLiteral("abc#")), R::MsgUserNameSpecial);
    EXPECT_EQ(R::CheckNameForLookup(QStringLiteral("物流1")), QString());
}

using A = AccountRecoveryRules;

TEST(AccountRecoveryRulesTest, PhoneAndCodeRules) {
    struct Case {
        const char* text;
        bool phone;
        bool code;
    };
    // Each row gives a text, whether it is a valid phone and whether it is a valid code. The rows
    // expect a phone to be eleven digits starting with 1, any all-digit text to pass as a code
    // whatever its length, and empty text, a dot or a letter to fail both.
    const Case cases[] = {
        {"13900001111", true, true},   {"23900001111", false, true},  {"1390000111", false, true},
        {"1390000111.", false, false}, {"139000011112", false, true}, {"", false, false},
        {"12.4", false, false},        {"123456", false, true},       {"1390000111a", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(A::IsValidPhone(QString::fromLatin1(c.text)), c.phone) << c.text;
        EXPECT_EQ(A::IsValidAuthCode(QString::fromLatin1(c.text)), c.code) << c.text;
    }
}

TEST(AccountRecoveryRulesTest, TakenAccountsLeaveTheSharedListEmptyAndAreWiped) {
    LockedValue<QList<Account>> shared;
    shared.set({{QStringLiteral("a"), QStringLiteral("secret-a"), 1},
                {QStringLiteral("b"), QStringLiteral("secret-b"), 2}});
    // takeAccounts moves the list out: afterwards the shared value is empty and the caller holds
    // both entries in their original order.
    QList<Account> taken = A::takeAccounts(shared);
    EXPECT_TRUE(shared.get().isEmpty());
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[1].password, QStringLiteral("secret-b"));

    // A copy handed out before the wipe keeps its own text.
    const QString handedOut = taken[0].password;
    // wipe empties the list, but the string copied out beforehand still reads secret-a, so wiping
    // does not reach copies already handed out.
    A::wipe(taken);
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_EQ(handedOut, QStringLiteral("secret-a"));
}

TEST(AccountRecoveryRulesTest, TheFoundOneMessageMasksThePassword) {
    // The text shows the user name and always six asterisks in place of the password, since no
    // password is passed in.
    const QString text = A::FoundOneText(QStringLiteral("lisi"));
    EXPECT_EQ(text, QStringLiteral("成功找回账号！\n\n用户名：lisi  密码：******\n\n"
                                   "用户名和密码已自动填充，请直接登录使用"));
    const QString fixed = A::NotReservedNumberText(QStringLiteral("客服 1"));
    // Split on newlines, the fixed message has nine lines; it opens with the fixed prompt and ends
    // with a blank line followed by the contact text passed in.
    EXPECT_EQ(fixed.split(QLatin1Char('\n')).size(), 9);
    EXPECT_TRUE(fixed.startsWith(QStringLiteral("该手机号码不是该用户名下预留的号码！请输入\n")));
    EXPECT_TRUE(fixed.endsWith(QStringLiteral("\n\n客服 1")));
}

}  // namespace
