// The profile dialogs' rules without widgets: label texts, the lookup check, the completion
// checks and change counts, the certification list and the promise letter's name.
#include "gui/account/CertificationRules.h"
#include "gui/account/ProfileFillRules.h"
#include "gui/account/ProfileRules.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using F = ProfileFillRules;

TEST(ProfileRulesTest, LabelsFollowTheRecord) {
    // The record mixes the empty-value spellings ("NULL", "null", "Null" and empty) to show they
    // are all treated as no value.
    CUserData user;
    user.userCode = 10427;
    user.telephone = QStringLiteral("57112345");
    user.telephone2 = QStringLiteral("NULL");
    user.cellphone = QString();
    user.mphone1Type = 0;
    user.mobilephone2 = QStringLiteral("null");
    user.mphone2Type = 2;
    user.mobilephone3 = QStringLiteral("13912345678");
    user.mphone3Type = 3;
    user.companyurl = QStringLiteral("Null");
    user.refundRule = QStringLiteral("null");
    user.balanceCycle = QStringLiteral("月结");
    user.usertype = 22;
    user.promise = 1;

    const ProfileRules::Labels labels = ProfileRules::labelsOf(user);
    EXPECT_EQ(labels.userCode, QStringLiteral("10427"));
    // An 8-digit landline is split 4+4.
    EXPECT_EQ(labels.tel1, QStringLiteral("5711 2345"));
    EXPECT_EQ(labels.tel2, QString());
    // An empty mobile with shift 0 still shows "(全天)". A "null" mobile hides its shift (code 2)
    // completely.
    EXPECT_EQ(labels.mobile1, QStringLiteral("(全天)"));
    EXPECT_EQ(labels.mobile2, QString());
    // An 11-digit mobile is split 3-4-4, followed by the shift text for code 3.
    EXPECT_EQ(labels.mobile3, QStringLiteral("139 1234 5678(晚班)"));
    EXPECT_EQ(labels.url, QString());
    EXPECT_EQ(labels.refundRule, QString());
    EXPECT_EQ(labels.cycle, QStringLiteral("月结"));
    // usertype 22 reads "司机".
    EXPECT_EQ(labels.type, QStringLiteral("司机"));
    EXPECT_EQ(labels.promise, QStringLiteral("已提交承诺书"));

    user.promise = 0;
    EXPECT_EQ(ProfileRules::labelsOf(user).promise, QString());
}

TEST(ProfileRulesTest, CodesBecomeTheirTexts) {
    // Codes 1 and 2 share a text. Unknown codes, including 0, 4 and 23, give an empty text.
    const std::pair<int, const char*> types[] = {{1, "我是车主"}, {2, "我是车主"}, {3, "物流企业"},
                                                 {21, "飞箱"},    {22, "司机"},    {0, ""},
                                                 {4, ""},         {23, ""}};
    for (const auto& [type, text] : types)
        EXPECT_EQ(ProfileRules::UserTypeText(type), QString::fromUtf8(text)) << type;

    // The own view has texts only for 0 and 1. The member view calls only isauth 1 verified; 0, 2
    // and -1 all get the warning.
    EXPECT_EQ(ProfileRules::OwnAuthText(1), QStringLiteral("已验证"));
    EXPECT_EQ(ProfileRules::OwnAuthText(0), QStringLiteral("未验证"));
    EXPECT_EQ(ProfileRules::OwnAuthText(2), QString());
    EXPECT_EQ(ProfileRules::MemberAuthText(1), QStringLiteral("该用户已经通过身份证核实，属实！"));
    for (int isauth : {0, 2, -1})
        EXPECT_EQ(ProfileRules::MemberAuthText(isauth),
                  QStringLiteral("该用户资料还未验证，交易请慎行！"));
    // SexText gives "男" only for 1, and "女" for every other code.
    EXPECT_EQ(ProfileRules::SexText(1), QStringLiteral("男"));
    EXPECT_EQ(ProfileRules::SexText(0), QStringLiteral("女"));
    EXPECT_EQ(ProfileRules::SexText(2), QStringLiteral("女"));
}

TEST(ProfileRulesTest, WebAddressesKeepTheirOwnScheme) {
    const std::pair<const char*, const char*> cases[] = {
        {"www.example.cn", "http://www.example.cn"},
        {"  www.example.cn ", "http://www.example.cn"},
        {"http://www.example.cn/a", "http://www.example.cn/a"},
        {"HTTPS://example.cn", "HTTPS://example.cn"},
        {"", ""},
        {"null", ""},
        {"NULL", ""},
        // Anything else still goes through the opener's own check.
        {"javascript:alert(1)", "http://javascript:alert(1)"},
    };
    for (const auto& [text, url] : cases)
        EXPECT_EQ(ProfileRules::webAddressToOpen(QString::fromUtf8(text)), QString::fromUtf8(url))
            << text;
}

TEST(ProfileRulesTest, LookupAcceptsFiveEightOrElevenDigitNumbers) {
    // Accepted lengths are 5, 8 and 11 characters. Each neighbouring length, any letter, an inner
    // space and the empty string are refused, while "-1234" is accepted.
    const std::pair<const char*, bool> cases[] = {
        {"10427", true},         {"57112345", true},   {"13912345678", true},
        {"-1234", true},         {"1042", false},      {"104271", false},
        {"1234567", false},      {"123456789", false}, {"1234567890", false},
        {"139123456789", false}, {"abcde", false},     {"1234a", false},
        {"12 45", false},        {"", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(ProfileRules::IsValidQuery(QString::fromUtf8(text)), valid) << text;
}

// --- profile completion ---------------------------------------------------------------------

F::Input openInput() {
    // Type index 1 is the individual choice, matching typeIndexOf for usertype 1.
    F::Input in;
    in.typeIndex = 1;
    return in;
}

userinfo_tag individual() {
    userinfo_tag user;
    user.usertype = 1;
    return user;
}

// errorField is the index of the first bad field in the order tel, telExt, mobile, mobile2,
// mobile3, refundRule (0 to 5), and -1 when all pass.
TEST(ProfileFillRulesTest, TypedValuesAreCheckedBeforeAnythingCounts) {
    struct Case {
        const char* name;
        std::function<void(F::Input&)> fill;
        int errorField;  // -1: valid
    };
    const Case cases[] = {
        {"landline of 8 digits", [](F::Input& in) { in.tel.text = "57112345"; }, -1},
        {"landline with a dash", [](F::Input& in) { in.tel.text = "0571-8812345"; }, -1},
        {"landline of 7 digits", [](F::Input& in) { in.tel.text = "5711234"; }, 0},
        {"landline of 16 characters", [](F::Input& in) { in.telExt.text = "0571123456789012"; }, 1},
        {"landline with letters", [](F::Input& in) { in.telExt.text = "0571abcd12"; }, 1},
        {"landline of dashes", [](F::Input& in) { in.tel.text = "--------"; }, 0},
        {"mobile of 11 digits", [](F::Input& in) { in.mobile.text = " 13912345678 "; }, -1},
        {"mobile of 10 digits", [](F::Input& in) { in.mobile.text = "1391234567"; }, 2},
        {"mobile of 12 digits", [](F::Input& in) { in.mobile2.text = "139123456789"; }, 3},
        {"mobile with a letter", [](F::Input& in) { in.mobile3.text = "1391234567x"; }, 4},
        {"refund rule of 101 characters",
         [](F::Input& in) { in.refundRule.text = QString(101, QLatin1Char('a')); }, 5},
        {"settlement of 100 characters",
         [](F::Input& in) { in.balanceCycle.text = QString(100, QChar(0x6708)); }, -1},
        {"a locked field is not checked",
         [](F::Input& in) {
             // The second member marks the field as locked. A locked field is skipped by the
             // checks whatever its text.
             in.mobile = F::Field{"12", false};
         },
         -1},
        {"the first bad field is named",
         [](F::Input& in) {
             // mobile2 is set first, yet tel is reported, because the checks run in field order,
             // not in the order values were typed.
             in.mobile2.text = "1";
             in.tel.text = "1";
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        F::Input in = openInput();
        c.fill(in);
        const F::Outcome out = F::read(in, individual());
        EXPECT_EQ(out.errorField, c.errorField);
        EXPECT_EQ(out.error.isEmpty(), c.errorField < 0) << out.error.toStdString();
        if (c.errorField >= 0) {
            // Each reported index must have a name in fieldNames().
            EXPECT_FALSE(F::fieldNames().value(c.errorField).isEmpty());
        }
    }
}

// changeCount counts only values that differ from the current record. UpdateUserinfoPara leaves
// unchanged or unsent items at 0 or empty.
TEST(ProfileFillRulesTest, ChangesAreCountedAgainstTheCurrentRecord) {
    struct Case {
        const char* name;
        int usertype;
        std::function<void(F::Input&, userinfo_tag&)> fill;
        int changes;
        std::function<void(const UpdateUserinfoPara&)> check;
    };
    const Case cases[] = {
        {"all filled, company, shifts current", 3,
         [](F::Input& in, userinfo_tag& u) {
             // Index 0 is the company type, which already matches usertype 3. Each shift index
             // plus one equals the current code, so nothing is counted.
             in.typeIndex = 0;
             in.mobile = F::Field{"13912345678", false};
             in.mobile2 = F::Field{"13912345679", false};
             in.mobile3 = F::Field{"13912345670", false};
             in.shift1Index = 0;
             in.shift2Index = 1;
             in.shift3Index = 2;
             u.mphone1Type = 1;
             u.mphone2Type = 2;
             u.mphone3Type = 3;
         },
         0, [](const UpdateUserinfoPara& p) { EXPECT_EQ(p.usertype, 0); }},
        {"type 1 switched to company", 1, [](F::Input& in, userinfo_tag&) { in.typeIndex = 0; }, 1,
         [](const UpdateUserinfoPara& p) { EXPECT_EQ(p.usertype, 3); }},
        {"type 21 shown as individual sends 1", 21, [](F::Input&, userinfo_tag&) {}, 1,
         [](const UpdateUserinfoPara& p) { EXPECT_EQ(p.usertype, 1); }},
        {"filled number with shift 0 sends shift 1", 1,
         [](F::Input& in, userinfo_tag&) {
             // The locked number itself is not sent (mobilephone stays empty), but shift index 0
             // against the unset current code is sent as mphone1Type 1.
             in.mobile = F::Field{"13912345678", false};
             in.shift1Index = 0;
         },
         1,
         [](const UpdateUserinfoPara& p) {
             EXPECT_EQ(p.mobilephone, QString());
             EXPECT_EQ(p.mphone1Type, 1);
         }},
        {"shift of an empty number is not sent", 1,
         [](F::Input& in, userinfo_tag&) { in.shift2Index = 2; }, 0,
         [](const UpdateUserinfoPara& p) { EXPECT_EQ(p.mphone2Type, 0); }},
        {"typed number and texts", 1,
         [](F::Input& in, userinfo_tag&) {
             // One typed number, its shift and one text make three changes. The text is sent
             // trimmed.
             in.mobile2.text = "13912345678";
             in.shift2Index = 2;
             in.refundRule.text = "  不退  ";
         },
         3,
         [](const UpdateUserinfoPara& p) {
             EXPECT_EQ(p.mobilephone2, QStringLiteral("13912345678"));
             EXPECT_EQ(p.mphone2Type, 3);
             EXPECT_EQ(p.refundRule, QStringLiteral("不退"));
         }},
        {"blanks only count as nothing", 1,
         [](F::Input& in, userinfo_tag&) { in.balanceCycle.text = "   "; }, 0,
         [](const UpdateUserinfoPara& p) { EXPECT_EQ(p.balanceCycle, QString()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        F::Input in = openInput();
        userinfo_tag user;
        user.usertype = c.usertype;
        c.fill(in, user);
        // read() both checks the input and builds the update against the given record.
        const F::Outcome out = F::read(in, user);
        EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
        EXPECT_EQ(out.changeCount, c.changes);
        c.check(out.para);
    }
}

TEST(ProfileFillRulesTest, CurrentValuesChooseLocksAndSelections) {
    // Only an empty value or "null" in any case leaves a field open.
    EXPECT_TRUE(F::isOpen(QString()));
    EXPECT_TRUE(F::isOpen(QStringLiteral("nULl")));
    EXPECT_FALSE(F::isOpen(QStringLiteral("57112345")));
    // Codes 0 and 1 both select the first shift, 2 and 3 select the next ones, and anything else
    // gives -1.
    const std::pair<int, int> shifts[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, -1}, {-1, -1}};
    for (const auto& [code, index] : shifts)
        EXPECT_EQ(F::shiftIndexOf(code), index) << code;
    // Only usertype 3 maps to the company index 0. Every other type, 0 included, shows as
    // individual.
    for (int type : {1, 2, 21, 22, 0})
        EXPECT_EQ(F::typeIndexOf(type), 1) << type;
    EXPECT_EQ(F::typeIndexOf(3), 0);
}

// --- certification ----------------------------------------------------------------------------

TEST(CertificationRulesTest, ChoosingAKindAgainMovesItToTheEnd) {
    QList<PictureItem> list;
    // choose() replaces an entry of the same type and moves it to the end: after choosing 3, 7, 3
    // the order is 7, 3 with the newer path.
    CertificationRules::choose(list, 3, QStringLiteral("/p/licence.jpg"));
    CertificationRules::choose(list, 7, QStringLiteral("/p/contract.png"));
    CertificationRules::choose(list, 3, QStringLiteral("/p/licence2.jpg"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].type, 7);
    EXPECT_EQ(list[1].type, 3);
    EXPECT_EQ(list[1].filePath, QStringLiteral("/p/licence2.jpg"));
    CertificationRules::remove(list, 7);
    // Removing a type that is not in the list changes nothing.
    CertificationRules::remove(list, 9);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].type, 3);
}

TEST(CertificationRulesTest, OnlyStatusOneAndTwoMarkASlot) {
    // Items pair a type with a status. Only statuses 1 and 2 count; order and duplicates are kept,
    // giving 1, 3, 1, 12.
    const QList<UploadPicItem> items = {{1, 1}, {3, 2}, {4, 0}, {5, 3}, {1, 2}, {12, 1}};
    EXPECT_EQ(CertificationRules::kindsOnFile(items), QList<int>({1, 3, 1, 12}));
    // kindsOnFile keeps type 12 even though kind() knows no kind 12.
    EXPECT_EQ(CertificationRules::kind(12), nullptr);
    EXPECT_EQ(CertificationRules::kind(0), nullptr);
    int company = 0;
    // Every kind is either company or personal, and the two counts add up to the whole list.
    for (const CertificationRules::Kind& kind : CertificationRules::kinds())
        company += kind.company ? 1 : 0;
    EXPECT_EQ(company, CertificationRules::CompanyKinds);
    EXPECT_EQ(CertificationRules::kinds().size() - company, CertificationRules::PersonalKinds);
}

TEST(CertificationRulesTest, ThePromiseLetterEndsInDoc) {
    // The path is trimmed and ".doc" is appended unless it already ends in lowercase ".doc". So
    // "A.DOC" and ".docx" both get the suffix, and a blank choice gives an empty path.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/m/承诺书", "/home/m/承诺书.doc"}, {"/home/m/承诺书.doc", "/home/m/承诺书.doc"},
        {" /home/m/a.doc  ", "/home/m/a.doc"},    {"/home/m/A.DOC", "/home/m/A.DOC.doc"},
        {"/home/m/a.docx", "/home/m/a.docx.doc"}, {"   ", ""},
    };
    for (const auto& [chosen, path] : cases)
        EXPECT_EQ(CertificationRules::promisePath(QString::fromUtf8(chosen)),
                  QString::fromUtf8(path))
            << chosen;
}

TEST(CertificationRulesTest, AFolderIsWritableOnlyWhenAFileCanBeMadeThere) {
    // canWriteInto is true for a folder where a file can actually be created, and false for a
    // missing folder and for /proc.
    const QString folder = TestSupport::tempRoot() + QStringLiteral("/writable-probe");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(CertificationRules::canWriteInto(folder));
    // The probe leaves nothing behind.
    EXPECT_TRUE(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_FALSE(CertificationRules::canWriteInto(folder + QStringLiteral("/missing")));
    EXPECT_FALSE(CertificationRules::canWriteInto(QStringLiteral("/proc")));
}

}  // namespace
