/*
 * Drives the password-recovery and device-unbinding dialog against the fake web service, checking
 * what it shows, what it sends and what it fills in. The fixture seeds three members, two of which
 * share a phone number, then opens a TestFindPwd whose fill callback appends each name and
 * password to `filled`. Most tests call requestCode and then submit, and each of these waits for
 * exactly one new message box before it returns. When several accounts match, TestFindPwd swaps
 * the chooser's nested loop for a hook the test scripts. Results are read from the boxes, the
 * requests the fake service recorded, the shared MiscUtil state and the log written since SetUp.
 */
#include "gui/account/AccountRecoveryRules.h"
#include "gui/account/TfrmAccount.h"
#include "gui/account/TfrmFindPwd.h"
#include "tests/gui/account/AccountGuiSupport.h"
#include "webapi/RequestTypes.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

using namespace AccountGuiSupport;
using A = AccountRecoveryRules;

// kShared matches two members, so a find by it leads to the chooser, while kOwn matches one and is
// filled in directly.
const QString kShared = QStringLiteral("13900001111");  // lisi's and lisi2's
const QString kOwn = QStringLiteral("13600000000");     // wang's only

// The recovery dialog with the chooser driven by the test instead of a nested event loop.
class TestFindPwd : public TfrmFindPwd {
public:
    using TfrmFindPwd::TfrmFindPwd;
    // Runs inside runAccountChooser with the real chooser. If it is unset, the chooser is never
    // driven and nothing gets chosen.
    std::function<void(TfrmAccount&)> onChooser;
    int choosersShown = 0;
    // Captures isHidden() at the moment the chooser is handed over, so a test can check that the
    // recovery dialog hides first.
    bool hiddenDuringChooser = false;

protected:
    // Stands in for the dialog's own run of the chooser, so the test's hook does the choosing
    // synchronously on this call.
    void runAccountChooser(TfrmAccount& chooser) override {
        ++choosersShown;
        hiddenDuringChooser = isHidden();
        if (onChooser)
            onChooser(chooser);
    }
};

class AccountRecoveryTest : public AccountGuiTest {
protected:
    void SetUp() override {
        AccountGuiTest::SetUp();
        // lisi2 holds kShared under "mobilephone3", not "cellphone", and the several-accounts test
        // still expects both lisi and lisi2, so the lookup must reach that field too.
        addMember("lisi", "lisi-secret", "OLD-PC", {{"cellphone", kShared}});
        addMember("lisi2", "lisi2-secret", "OTHER-PC",
                  {{"cellphone", QStringLiteral("13700000000")}, {"mobilephone3", kShared}});
        addMember("wang", "wang-secret", "WANG-PC", {{"cellphone", kOwn}});
        // Taken after seeding, so expectPasswordsNowhere only scans log output written by the test
        // itself.
        logMark = env->logMark();
    }

    void addMember(const char* name, const char* password, const char* device,
                   const QJsonObject& profile) {
        FakeMember member;
        member.userName = QString::fromLatin1(name);
        member.password = QString::fromLatin1(password);
        member.deviceId = QString::fromLatin1(device);
        member.profile = profile;
        env->state().addMember(member);
    }

    // The callback records each fill with 0 as the third field. The dialog is shown so that the
    // visibility checks after accept or reject mean something.
    std::unique_ptr<TestFindPwd> open(int mode, const QString& userName = QString()) {
        auto dialog = std::make_unique<TestFindPwd>(
            *adapter, userName, mode, [this](const QString& name, const QString& password) {
                filled.append({name, password, 0});
            });
        dialog->show();
        return dialog;
    }

    // Asks for the SMS code and returns it once the dialog has reported the outcome.
    QString requestCode(TfrmFindPwd& dialog, const QString& phone) {
        // Counting first makes the wait target one new box, whatever boxes came before. The
        // returned code is whatever the fake recorded for that phone, and callers assert it is
        // non-empty before using it.
        const int before = env->boxCount();
        setText(&dialog, "edtPhone", phone);
        click(&dialog, "btnAuthCode");
        EXPECT_TRUE(waitForBoxes(before + 1));
        return env->state().sentAuthCode(phone);
    }

    // Waits for the one box that reports the submit's outcome, whether that is success, an input
    // error or a service error.
    void submit(TfrmFindPwd& dialog, const QString& code) {
        const int before = env->boxCount();
        setText(&dialog, "edtAuthCode", code);
        click(&dialog, "btnSubmit");
        EXPECT_TRUE(waitForBoxes(before + 1));
    }

    QPushButton* codeButton(QWidget* dialog) { return child<QPushButton>(dialog, "btnAuthCode"); }

    // No recovered password reached a box or the log.
    void expectPasswordsNowhere() {
        // Each of the three passwords is checked against every box text shown and against the raw
        // log bytes since logMark.
        const QByteArray log = env->logSince(logMark);
        for (const char* secret : {"lisi-secret", "lisi2-secret", "wang-secret"}) {
            for (const QString& text : boxTexts())
                EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret;
            EXPECT_FALSE(log.contains(secret)) << secret;
        }
    }

    // The accounts the fill callback received, in order. Only the third field is not checked here.
    QList<Account> filled;
    qint64 logMark = 0;
};

TEST_F(AccountRecoveryTest, TheModeChoosesCaptionsAndTheUserNameRow) {
    auto find = open(TfrmFindPwd::ModeFindPassword, QStringLiteral("someone"));
    EXPECT_EQ(find->windowTitle(), QStringLiteral("找回密码"));
    EXPECT_EQ(child<QPushButton>(find.get(), "btnSubmit")->text(), QStringLiteral("找回密码"));
    EXPECT_FALSE(child<QLineEdit>(find.get(), "edtUsername")->isVisible());
    saveScreenshot(find.get(), QStringLiteral("account-find-password"));

    auto unbind = open(TfrmFindPwd::ModeUnbindDevice, QStringLiteral("someone"));
    EXPECT_EQ(unbind->windowTitle(), QStringLiteral("解绑"));
    EXPECT_EQ(child<QPushButton>(unbind.get(), "btnSubmit")->text(), QStringLiteral("解绑"));
    EXPECT_TRUE(child<QLineEdit>(unbind.get(), "edtUsername")->isVisible());
    EXPECT_EQ(child<QLineEdit>(unbind.get(), "edtUsername")->text(), QStringLiteral("someone"));
    saveScreenshot(unbind.get(), QStringLiteral("account-unbind"));
}

// Modes are given as raw numbers, and the cases named for unbinding use 2. The "  " user name is
// refused like an empty one, so the name is trimmed before the check.
TEST_F(AccountRecoveryTest, InputRulesRefuseBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        int mode;
        const char* user;
        const char* phone;
        const char* code;
        const char* button;
        QString message;
    };
    const Case cases[] = {
        {"phone beginning with 2", 1, "", "23900001111", "123456", "btnAuthCode",
         A::MsgPhoneInvalid},
        {"ten digits", 1, "", "1390000111", "123456", "btnSubmit", A::MsgPhoneInvalid},
        {"ten digits and a full stop", 1, "", "1390000111.", "123456", "btnAuthCode",
         A::MsgPhoneInvalid},
        {"empty code", 1, "", "13900001111", "", "btnSubmit", A::MsgCodeInvalid},
        {"code with a full stop", 1, "", "13900001111", "12.45", "btnSubmit", A::MsgCodeInvalid},
        {"unbinding without a user name (code)", 2, "  ", "13900001111", "", "btnAuthCode",
         A::MsgUserNameEmpty},
        {"unbinding without a user name (submit)", 2, "", "13900001111", "123456", "btnSubmit",
         A::MsgUserNameEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on each pass so that the count of one below covers only this case's box.
        env->clearBoxes();
        auto dialog = open(c.mode, QString::fromLatin1(c.user));
        setText(dialog.get(), "edtPhone", QString::fromLatin1(c.phone));
        setText(dialog.get(), "edtAuthCode", QString::fromLatin1(c.code));

        click(dialog.get(), c.button);

        // Exactly one error box, an unchanged code button and an open dialog per case. The check
        // after the loop confirms that no case sent a request.
        ASSERT_EQ(env->boxCount(), 1);
        EXPECT_EQ(lastBox().text, c.message);
        EXPECT_EQ(lastBox().caption, QStringLiteral("错误"));
        EXPECT_EQ(lastBox().flags, MessageBoxService::Ok | MessageBoxService::Error);
        EXPECT_EQ(codeButton(dialog.get())->text(), QStringLiteral("获取验证码"));
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_TRUE(env->service().requests().isEmpty());
}

// Keys outside digits and '.' are dropped: "13a9 .x0" becomes "139.0". In the code box "12-34567"
// loses the dash, and the seventh digit is refused, which leaves "123456".
TEST_F(AccountRecoveryTest, TheNumberBoxesTakeOnlyDigitsAndFullStops) {
    auto dialog = open(TfrmFindPwd::ModeFindPassword);
    auto* phone = child<QLineEdit>(dialog.get(), "edtPhone");
    QTest::keyClicks(phone, QStringLiteral("13a9 .x0"));
    EXPECT_EQ(phone->text(), QStringLiteral("139.0"));
    auto* code = child<QLineEdit>(dialog.get(), "edtAuthCode");
    QTest::keyClicks(code, QStringLiteral("12-34567"));
    EXPECT_EQ(code->text(), QStringLiteral("123456"));
}

TEST_F(AccountRecoveryTest, TheCodeButtonCountsDownFromSixtyAndComesBackAfterZero) {
    auto dialog = open(TfrmFindPwd::ModeFindPassword);
    // The test gives the ticks itself.
    child<QTimer>(dialog.get(), "tmr1")->setInterval(24 * 3600 * 1000);
    QPushButton* button = codeButton(dialog.get());
    requestCode(*dialog, kShared);
    EXPECT_EQ(lastBox().text, A::MsgCodeSent);
    EXPECT_EQ(lastBox().caption, QStringLiteral("提示"));

    // The button starts at 60 and is disabled. Sixty ticks take it down to "0", still disabled,
    // and the 61st restores the caption, enables the button and stops the timer.
    EXPECT_EQ(button->text(), QStringLiteral("60"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(child<QTimer>(dialog.get(), "tmr1")->isActive());
    saveScreenshot(dialog.get(), QStringLiteral("account-find-password-countdown"));
    for (int expected = 59; expected >= 0; --expected) {
        dialog->tmr1Timer();
        ASSERT_EQ(button->text(), QString::number(expected));
        ASSERT_FALSE(button->isEnabled());
    }
    dialog->tmr1Timer();
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(child<QTimer>(dialog.get(), "tmr1")->isActive());

    // The code request carried no user name and the recovery use type.
    const QList<FakeRequest> sent = env->service().requestsFor("/vd/user/get_auth_code");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].formValues().value("useType"), QStringLiteral("2"));
    EXPECT_EQ(sent[0].formValues().value("username"), QString());
}

TEST_F(AccountRecoveryTest, TheTimerDrivesTheCountdownToTheEnd) {
    auto dialog = open(TfrmFindPwd::ModeFindPassword);
    // A 1 ms interval lets the real timer deliver all 61 ticks, and waitFor polls until the button
    // is enabled again.
    child<QTimer>(dialog.get(), "tmr1")->setInterval(1);
    requestCode(*dialog, kShared);
    QPushButton* button = codeButton(dialog.get());
    EXPECT_TRUE(TestSupport::waitFor([&] { return button->isEnabled(); }));
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
}

TEST_F(AccountRecoveryTest, AFailedCodeRequestGivesTheButtonBackAtOnce) {
    auto dialog = open(TfrmFindPwd::ModeFindPassword);
    // The service's error text is shown as it stands, and the button comes back at once with no
    // countdown.
    requestCode(*dialog, QStringLiteral("13500000000"));  // no account has it
    EXPECT_EQ(lastBox().text, QStringLiteral("账号不存在"));
    EXPECT_EQ(lastBox().caption, QStringLiteral("错误"));
    EXPECT_EQ(lastBox().flags, MessageBoxService::Ok | MessageBoxService::Error);
    EXPECT_EQ(codeButton(dialog.get())->text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(codeButton(dialog.get())->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
}

// A single match skips the chooser: the account goes straight to the callback, foundAccounts is
// left empty, and the dialog is accepted and hidden.
TEST_F(AccountRecoveryTest, OneAccountFoundIsFilledInWithItsPasswordMasked) {
    auto dialog = open(TfrmFindPwd::ModeFindPassword);
    const QString sms = requestCode(*dialog, kOwn);
    ASSERT_FALSE(sms.isEmpty());
    submit(*dialog, sms);

    EXPECT_EQ(lastBox().text, A::FoundOneText(QStringLiteral("wang")));
    EXPECT_EQ(lastBox().caption, QStringLiteral("提示"));
    ASSERT_EQ(filled.size(), 1);
    EXPECT_EQ(filled[0].username, QStringLiteral("wang"));
    EXPECT_EQ(filled[0].password, QStringLiteral("wang-secret"));
    EXPECT_TRUE(util->foundAccounts.get().isEmpty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->choosersShown, 0);
    expectPasswordsNowhere();
}

TEST_F(AccountRecoveryTest, SeveralAccountsGoToTheChooserMaskedAndOnlyTheChosenOneIsFilled) {
    auto dialog = open(TfrmFindPwd::ModeFindPassword);
    QStringList rows;
    // Runs while the recovery dialog is hidden. foundAccounts is already empty by then, and rows
    // are gathered as "number name password column".
    dialog->onChooser = [&](TfrmAccount& chooser) {
        EXPECT_TRUE(util->foundAccounts.get().isEmpty());
        EXPECT_EQ(chooser.windowTitle(), QStringLiteral("账号"));
        auto* list = chooser.findChild<QTreeWidget*>(QStringLiteral("lv1"));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows.append(item->text(0) + QLatin1Char(' ') + item->text(1) + QLatin1Char(' ') +
                        item->text(2));
        }
        saveScreenshot(&chooser, QStringLiteral("account-chooser"));

        // Nothing chosen yet.
        click(&chooser, "btnDone");
        EXPECT_EQ(lastBox().text, A::MsgChooseOne);
        EXPECT_TRUE(filled.isEmpty());

        list->setCurrentItem(list->topLevelItem(1));
        click(&chooser, "btnDone");
        EXPECT_EQ(chooser.result(), QDialog::Accepted);
    };
    const QString sms = requestCode(*dialog, kShared);
    setText(dialog.get(), "edtAuthCode", sms);
    click(dialog.get(), "btnSubmit");
    // Submitting with several matches ends in the chooser rather than in a box, so the wait polls
    // for the hook's single run instead.
    ASSERT_TRUE(TestSupport::waitFor([&] { return dialog->choosersShown == 1; }));

    EXPECT_TRUE(dialog->hiddenDuringChooser);
    // Rows are numbered from 1 and both passwords appear only as six asterisks, yet the callback
    // below still receives lisi2's real password.
    EXPECT_EQ(rows,
              QStringList({QStringLiteral("1 lisi ******"), QStringLiteral("2 lisi2 ******")}));
    ASSERT_EQ(filled.size(), 1);
    EXPECT_EQ(filled[0].username, QStringLiteral("lisi2"));
    EXPECT_EQ(filled[0].password, QStringLiteral("lisi2-secret"));
    EXPECT_EQ(lastBox().text, A::MsgFilled);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(util->foundAccounts.get().isEmpty());
    expectPasswordsNowhere();
}

TEST_F(AccountRecoveryTest, ClosingTheChooserFillsNothing) {
    // Built straight from three accounts. The first column shows the third field, so row 2 reads
    // "3". Closing rejects the chooser, fills nothing and shows no box.
    TfrmAccount chooser({{QStringLiteral("a"), QStringLiteral("pa"), 1},
                         {QStringLiteral("b"), QStringLiteral("pb"), 2},
                         {QStringLiteral("c"), QStringLiteral("pc"), 3}},
                        [this](const QString& name, const QString& password) {
                            filled.append({name, password, 0});
                        });
    chooser.show();
    auto* list = child<QTreeWidget>(&chooser, "lv1");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("3"));
    click(&chooser, "btnClose");
    EXPECT_EQ(chooser.result(), QDialog::Rejected);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_TRUE(filled.isEmpty());
    EXPECT_EQ(env->boxCount(), 0);
}

TEST_F(AccountRecoveryTest, AFindWithNoAccountSaysSoAndCloses) {
    auto dialog = open(TfrmFindPwd::ModeFindPassword);
    const QString sms = requestCode(*dialog, kOwn);
    // The scripted empty array replaces the fake's lookup for kOwn. The box pairs an Error flag
    // with the "提示" caption, and the dialog closes.
    env->service().script("/vd/user/find_account", FakeReply::service(0, QJsonArray()));
    submit(*dialog, sms);
    EXPECT_EQ(lastBox().text, A::MsgNoAccount);
    EXPECT_EQ(lastBox().caption, QStringLiteral("提示"));
    EXPECT_EQ(lastBox().flags, MessageBoxService::Ok | MessageBoxService::Error);
    EXPECT_TRUE(filled.isEmpty());
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(AccountRecoveryTest, UnbindingOutcomes) {
    // A number that is not one of the account's: the fixed text, and the dialog stays.
    auto dialog = open(TfrmFindPwd::ModeUnbindDevice, QStringLiteral("  wang  "));
    requestCode(*dialog, kShared);
    EXPECT_EQ(lastBox().text, A::NotReservedNumberText(util->serviceContactText));
    EXPECT_EQ(lastBox().caption, QStringLiteral("错误"));
    EXPECT_EQ(lastBox().flags, MessageBoxService::Ok | MessageBoxService::Error);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(codeButton(dialog.get())->isEnabled());
    const QList<FakeRequest> sent = env->service().requestsFor("/vd/user/get_auth_code");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].formValues().value("useType"), QStringLiteral("3"));
    EXPECT_EQ(sent[0].formValues().value("username"), QStringLiteral("wang"));

    // A wrong code: the service's own words.
    setText(dialog.get(), "edtUsername", QStringLiteral("lisi"));
    const QString sms = requestCode(*dialog, kShared);
    ASSERT_FALSE(sms.isEmpty());
    submit(*dialog,
           QStringLiteral("000000") == sms ? QStringLiteral("111111") : QStringLiteral("000000"));
    EXPECT_EQ(lastBox().text, QStringLiteral("验证码错误或已失效"));
    EXPECT_EQ(lastBox().caption, QStringLiteral("错误"));
    EXPECT_TRUE(dialog->isVisible());

    // A failure without a reply of its own shows the text of its status, not an older "msg".
    env->service().script("/vd/user/unlock_device", FakeReply::page(404));
    submit(*dialog, sms);
    EXPECT_EQ(lastBox().text, QString::fromUtf8(util->errorText(ERR_CLIENT_REQUEST)));
    EXPECT_EQ(lastBox().caption, QStringLiteral("错误"));

    submit(*dialog, sms);
    EXPECT_EQ(lastBox().text, A::MsgUnbound);
    EXPECT_EQ(lastBox().caption, QStringLiteral("提示"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    // The state lock is held while reading the member, and unbinding has emptied lisi's deviceId.
    const auto guard = env->state().lock();
    EXPECT_TRUE(env->state().memberByName(QStringLiteral("lisi"))->deviceId.isEmpty());
}

}  // namespace
