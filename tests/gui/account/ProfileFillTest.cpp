// Profile completion against the fake service: checks before the confirmation, the update sent,
// and the profile counted as completed only when the service accepted it.
#include "gui/MainWindowLink.h"
#include "gui/account/AccountHooks.h"
#include "gui/account/ProfileFillRules.h"
#include "gui/account/RadioGroup.h"
#include "gui/account/TfrmFillUserinfo.h"
#include "tests/gui/account/ProfileGuiSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

using namespace ProfileGuiSupport;
using F = ProfileFillRules;

// The only request path the completion dialog sends to.
const QByteArray kPath = "/vd/user/update_userinfo";

// The fake service's profile gets the same four fields as the global record, so what the update
// writes can be read back through storedProfile.
class ProfileFillTest : public ProfileGuiTest {
protected:
    // A member of type 1 whose first landline and first mobile number are on file.
    void SetUp() override {
        ProfileGuiTest::SetUp();
        userinfo_tag record;
        record.usertype = 1;
        record.telephone = QStringLiteral("57188881234");
        record.cellphone = QStringLiteral("13900001111");
        // Shift code 2 selects index 1 in the first shift group.
        record.mphone1Type = 2;
        // A literal "null" counts as empty, so the second landline is left open.
        record.telephone2 = QStringLiteral("null");
        member = logIn(QStringLiteral("filler"), record,
                       {{"usertype", 1},
                        {"telephone", "57188881234"},
                        {"cellphone", "13900001111"},
                        {"mphone1Type", 2}});
    }

    std::unique_ptr<TfrmFillUserinfo> open() {
        auto dialog = std::make_unique<TfrmFillUserinfo>(*adapter);
        dialog->show();
        return dialog;
    }

    // A missing box is skipped instead of dereferenced.
    static void setTextBox(QWidget* dialog, const char* name, const QString& text) {
        if (auto* box = child<QTextEdit>(dialog, name))
            box->setPlainText(text);
    }

    // Presses "提交" and waits until the dialog has heard from the service.
    void submitAndWait(TfrmFillUserinfo& dialog) {
        click(&dialog, "btnConfirm");
        // The confirmation box is answered by the fake box service inside the click, so sending
        // has already begun when the click returns.
        ASSERT_TRUE(dialog.isSending());
        ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog.isSending(); }));
    }

    QJsonObject storedProfile() const {
        // The profile is read under the fake state's lock because the service writes the same
        // object when it handles the update.
        const auto guard = env->state().lock();
        return member->profile;
    }

    FakeMember* member = nullptr;
};

// Fields with a value on file are disabled and keep that value. Empty or "null" fields stay
// editable.
TEST_F(ProfileFillTest, FieldsOnFileAreLockedAndTheOthersOpen) {
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("补登资料"));
    EXPECT_EQ(dialog->size(), QSize(478, 427));
    auto* tel = child<QLineEdit>(dialog.get(), "edtTel");
    EXPECT_FALSE(tel->isEnabled());
    EXPECT_EQ(tel->text(), QStringLiteral("57188881234"));
    auto* telExt = child<QLineEdit>(dialog.get(), "edtTelExt");
    EXPECT_TRUE(telExt->isEnabled());
    EXPECT_EQ(telExt->text(), QString());  // "null" counts as empty
    EXPECT_FALSE(child<QLineEdit>(dialog.get(), "edtMobileNo")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(dialog.get(), "edtMobileNo2")->isEnabled());
    EXPECT_TRUE(child<QTextEdit>(dialog.get(), "redtRefundRule")->isEnabled());
    // usertype 1 maps to index 1, the individual choice.
    EXPECT_EQ(child<RadioGroup>(dialog.get(), "rgType")->itemIndex(), 1);
    EXPECT_EQ(child<RadioGroup>(dialog.get(), "rgMobilephone1")->itemIndex(), 1);
    // A shift code of 0 selects "全天", whatever the design chose.
    EXPECT_EQ(child<RadioGroup>(dialog.get(), "rgMobilephone2")->itemIndex(), 0);
    EXPECT_EQ(child<RadioGroup>(dialog.get(), "rgMobilephone3")->itemIndex(), 0);
    // The shift groups stay usable for locked numbers.
    EXPECT_TRUE(child<RadioGroup>(dialog.get(), "rgMobilephone1")->isEnabled());
    screenshot(dialog.get(), QStringLiteral("profile-fill"));
}

TEST_F(ProfileFillTest, AValidCompletionIsSentAndCountsOnlyOnceAccepted) {
    auto dialog = open();
    // Surrounding spaces are trimmed, so "0571-8765432" is sent.
    setText(dialog.get(), "edtTelExt", QStringLiteral(" 0571-8765432 "));
    setText(dialog.get(), "edtMobileNo2", QStringLiteral("13711112222"));
    // Index 2 is sent as mphone2Type "3": the sent code is the index plus one.
    child<RadioGroup>(dialog.get(), "rgMobilephone2")->setItemIndex(2);
    // The "&" must arrive as typed in the form value.
    setTextBox(dialog.get(), "redtBalanceCycle", QStringLiteral("月结 & 30天"));

    submitAndWait(*dialog);

    const QStringList texts = boxTexts();
    // Exactly two boxes: the Yes/No confirmation, then the success notice.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], F::MsgConfirm);
    EXPECT_EQ(env->boxes()[0].request.flags,
              MessageBoxService::YesNo | MessageBoxService::Information);
    EXPECT_EQ(texts[1], F::MsgDone);
    // The filled flag is set only after the service accepted the update.
    EXPECT_TRUE(state->mProfileFilled);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 1);
    const auto form = sent[0].formValues();
    EXPECT_EQ(form.value("userid"), QString::number(member->userId));
    EXPECT_EQ(form.value("phone2"), QStringLiteral("0571-8765432"));
    EXPECT_EQ(form.value("mobilephone2"), QStringLiteral("13711112222"));
    EXPECT_EQ(form.value("mphone2Type"), QStringLiteral("3"));
    EXPECT_EQ(form.value("balanceCycle"), QStringLiteral("月结 & 30天"));
    // Locked fields that did not change are left out of the form entirely.
    EXPECT_FALSE(form.contains("phone1"));
    EXPECT_FALSE(form.contains("usertype"));
    const QJsonObject stored = storedProfile();
    EXPECT_EQ(stored.value("mobilephone2").toString(), QStringLiteral("13711112222"));
    EXPECT_EQ(stored.value("balanceCycle").toString(), QStringLiteral("月结 & 30天"));

    // The rest of the run: the hook refuses to open it again.
    env->clearBoxes();
    // Once the flag is set, the hook shows a notice instead of opening the dialog again.
    AccountHooks::openFillUserinfo(nullptr);
    ASSERT_EQ(env->boxCount(), 1);
    EXPECT_EQ(lastBox().text, F::MsgAlreadyFilled);
    EXPECT_EQ(lastBox().caption, QStringLiteral("提示"));
}

TEST_F(ProfileFillTest, InvalidFieldsAreRefusedBeforeTheConfirmation) {
    struct Case {
        const char* name;
        const char* field;
        QString text;
        QString message;
    };
    // "5711234" has 7 characters, one below the 8 a landline needs. Mobiles need exactly 11
    // digits.
    const Case cases[] = {
        {"short landline", "edtTelExt", QStringLiteral("5711234"),
         QStringLiteral("座机2须为8至15位数字（可含“-”）")},
        {"landline with letters", "edtTelExt", QStringLiteral("0571-ABCDEFG"),
         QStringLiteral("座机2须为8至15位数字（可含“-”）")},
        {"ten-digit mobile", "edtMobileNo2", QStringLiteral("1371111222"),
         QStringLiteral("第二个手机号码须为11位数字")},
        {"mobile with a letter", "edtMobileNo3", QStringLiteral("1371111222x"),
         QStringLiteral("第三个手机号码须为11位数字")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env->clearBoxes();
        // A fresh dialog per case keeps an earlier refusal's focus and text from carrying over.
        auto dialog = open();
        // A valid field beside it does not let the bad one through.
        setTextBox(dialog.get(), "redtRefundRule", QStringLiteral("不退单"));
        setText(dialog.get(), c.field, c.text);

        click(dialog.get(), "btnConfirm");

        ASSERT_EQ(env->boxCount(), 1);
        EXPECT_EQ(lastBox().text, c.message);
        EXPECT_EQ(lastBox().flags, MessageBoxService::Ok | MessageBoxService::Information);
        // A refused field keeps the dialog open, not sending, and moves focus to the bad field.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->isSending());
        EXPECT_EQ(dialog->focusWidget(), child<QWidget>(dialog.get(), c.field));
    }
    // None of the refused cases may send an update or mark the profile filled.
    EXPECT_TRUE(env->service().requestsFor(kPath).isEmpty());
    EXPECT_FALSE(state->mProfileFilled);
}

TEST_F(ProfileFillTest, NothingChangedSendsNothing) {
    auto dialog = open();
    // Blanks are no value, and a shift of an empty number is no change.
    setText(dialog.get(), "edtTelExt", QStringLiteral("   "));
    // Index 0 on the empty third mobile sends nothing.
    child<RadioGroup>(dialog.get(), "rgMobilephone3")->setItemIndex(0);
    // Index 1 equals the first mobile's current shift (code 2), so it is no change either.
    child<RadioGroup>(dialog.get(), "rgMobilephone1")->setItemIndex(1);
    click(dialog.get(), "btnConfirm");
    ASSERT_EQ(env->boxCount(), 1);
    EXPECT_EQ(lastBox().text, F::MsgNothingChanged);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(env->service().requestsFor(kPath).isEmpty());
}

TEST_F(ProfileFillTest, ARefusedOrFailedUpdateIsShownAndNotCountedAsDone) {
    struct Case {
        const char* name;
        FakeReply reply;
        QString box;
    };
    // The dropped reply has no expected text. Only its not being the success notice is checked.
    FakeReply dropped = FakeReply::service(0);
    dropped.dropMidBody = true;
    const Case cases[] = {
        {"refused by the service", FakeReply::service(204, {}, QStringLiteral("para error")),
         QStringLiteral("para error")},
        {"token no longer valid", FakeReply::service(203), QStringLiteral("token invalid")},
        {"connection dropped", dropped, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env->clearBoxes();
        env->service().script(kPath, c.reply);
        auto dialog = open();
        setText(dialog.get(), "edtMobileNo2", QStringLiteral("13711112222"));

        submitAndWait(*dialog);

        const QStringList texts = boxTexts();
        ASSERT_EQ(texts.size(), 2);
        EXPECT_EQ(texts[0], F::MsgConfirm);
        // Refusals show the service's message as a prefix of the second box.
        if (!c.box.isEmpty()) {
            EXPECT_TRUE(texts[1].startsWith(c.box)) << texts[1].toStdString();
        }
        EXPECT_NE(texts[1], F::MsgDone);
        EXPECT_FALSE(state->mProfileFilled);
        EXPECT_TRUE(dialog->isVisible());
        // A failure leaves the dialog open with the failure hint and the button enabled again, so
        // the same typed value can be resent.
        EXPECT_EQ(child<QLabel>(dialog.get(), "lblHints")->text(), F::MsgFailed);
        EXPECT_TRUE(child<QPushButton>(dialog.get(), "btnConfirm")->isEnabled());
        EXPECT_EQ(child<QLineEdit>(dialog.get(), "edtMobileNo2")->text(),
                  QStringLiteral("13711112222"));
        // Only the first case, the refusal, is photographed.
        if (&c == &cases[0])
            screenshot(dialog.get(), QStringLiteral("profile-fill-refused"));
    }
    // After all three failures the service still holds no second mobile.
    EXPECT_EQ(storedProfile().value("mobilephone2").toString(), QString());
}

}  // namespace

namespace {

TEST_F(ProfileFillTest, TheInstallerFillsTheAccountHooks) {
    // The hooks are reset to empty so install() is shown to set each of them. The base TearDown
    // restores the saved set.
    DialogHooks::instance() = DialogHooks();
    AccountHooks::install();
    const DialogHooks& hooks = DialogHooks::instance();
    EXPECT_TRUE(hooks.selfInfo);
    EXPECT_TRUE(hooks.queryUser);
    EXPECT_TRUE(hooks.fillUserInfo);
    EXPECT_TRUE(hooks.onlineCertification);
    EXPECT_TRUE(hooks.memberProfile);
    // The windows that need the service open nothing while there is no main window to reach
    // it through.
    ASSERT_EQ(MainWindowLink::current(), nullptr);
    hooks.queryUser(nullptr);
    hooks.fillUserInfo(nullptr);
    hooks.onlineCertification(nullptr);
    hooks.memberProfile(nullptr, QStringLiteral("shunda"), 0);
    EXPECT_TRUE(env->service().requests().isEmpty());
    EXPECT_EQ(env->boxCount(), 0);
}

}  // namespace
