/*
 * Drives the registration dialog TfrmRegPost through the AccountGuiTest fixture. The fixture's
 * fake service records every request and can hold, release or script replies, and its recorder
 * captures each message box the form shows. Every test starts from a fresh form built in SetUp.
 * Helpers fill every field validly, pick a province the way a member does, and send a registration
 * while the answer is held. The tests cover the field checks, the province and city lists, the
 * user-name check, success and refusal, closing while a request is out, small screens and the help
 * panel.
 */
#include "gui/account/RadioGroup.h"
#include "gui/account/RegistrationRules.h"
#include "gui/account/TfrmRegPost.h"
#include "gui/widgets/ScreenFit.h"
#include "platform/RegistrySettings.h"
#include "tests/gui/DropDownCheck.h"
#include "tests/gui/MemberPath.h"
#include "tests/gui/account/AccountGuiSupport.h"
#include "tests/webapi/AccountTestSupport.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <functional>

namespace {

using namespace AccountGuiSupport;
using R = RegistrationRules;

class RegistrationFormTest : public AccountGuiTest {
protected:
    void SetUp() override {
        AccountGuiTest::SetUp();
        // Each test gets its own form over the fixture's adapter; tests that need a clean form
        // partway through replace it the same way.
        form = std::make_unique<TfrmRegPost>(*adapter);
    }
    void TearDown() override {
        // Any replies a test left held are released first, while the form still exists. Only then
        // is the form destroyed and the base fixture torn down.
        env->service().releaseReplies();
        form.reset();
        AccountGuiTest::TearDown();
    }

    QComboBox* province() { return child<QComboBox>(form.get(), "cboProvince"); }
    QComboBox* city() { return child<QComboBox>(form.get(), "cboCity"); }
    RadioGroup* group(const char* name) { return child<RadioGroup>(form.get(), name); }

    // The member picks a province from the list.
    void pickProvince(const QString& name) {
        // findText gives -1 for a name not in the list; the assertion stops there instead of
        // selecting nothing.
        const int index = province()->findText(name);
        ASSERT_GE(index, 0);
        province()->setCurrentIndex(index);
        // Only the activated signal makes the form refill the city list; setCurrentIndex alone
        // does not, as the Shanghai test shows. Both calls are needed to imitate a member's pick.
        emit province()->activated(index);
    }
    // There is no check here: a missing city name sets index -1, which leaves no city selected.
    void pickCity(const QString& name) { city()->setCurrentIndex(city()->findText(name)); }

    // Every required field filled so the form passes its checks.
    void fillValid(const QString& userName = QStringLiteral("newbie")) {
        // Province and city are left alone because the form starts on 上海 with its only city
        // selected, which passes both checks. The default name newbie and password pw123 are what
        // expectTheNewMemberKept looks for.
        setText(form.get(), "edtUserName", userName);
        setText(form.get(), "edtPassword", QStringLiteral("pw123"));
        setText(form.get(), "edtConfirmPassword", QStringLiteral("pw123"));
        setText(form.get(), "edtRealName", QStringLiteral("张三"));
        setText(form.get(), "edtCardNo", QStringLiteral("110101199001011234"));
        setText(form.get(), "edtMobileNo", QStringLiteral("13900001111"));
        setText(form.get(), "edtAddr", QStringLiteral("世纪大道1号"));
        setText(form.get(), "edtCompany", QStringLiteral("远航物流"));
    }

    // This computer has not registered before.
    void forgetRegistration() {
        // Clears both the stored flag and the util's cached copies, so a later true from
        // ReadHaveRegUser or registeredNow can only come from this registration.
        RegistrySettings::writeBool(QStringLiteral("HaveRegUser"), false);
        util->haveRegUserWritten = false;
        util->registeredNow = false;
    }

    // Fills the form, shows it as the member sees it and presses "确定" while the service holds
    // its answer; true once the registration has reached the service.
    bool sendWithTheAnswerHeld() {
        MemberPath::setUpApplication();
        forgetRegistration();
        // The saved login differs from the new one, so keeping it and replacing it can be told
        // apart.
        util->localUserInfo.username = QStringLiteral("old");
        util->localUserInfo.password = QStringLiteral("oldpw");
        fillValid();
        // The form must be shown and active for the real mouse click below and for the key and
        // close-box presses that tests make afterwards.
        if (!MemberPath::showAndActivate(form.get()))
            return false;
        // Replies are held after showing and before the click, so the request is recorded but its
        // answer waits until releaseReplies.
        env->service().holdReplies();
        QTest::mouseClick(child<QPushButton>(form.get(), "btnRegister"), Qt::LeftButton);
        // Polls until exactly one register request has arrived, and gives false if it never does.
        return TestSupport::waitFor([this] { return registerRequests() == 1; });
    }

    // The success of "newbie" has been kept: saved login, this computer marked as registered.
    void expectTheNewMemberKept() {
        EXPECT_TRUE(util->ReadHaveRegUser());
        EXPECT_TRUE(util->registeredNow);
        EXPECT_EQ(util->localUserInfo.username, QStringLiteral("newbie"));
        EXPECT_EQ(util->localUserInfo.password, QStringLiteral("pw123"));
        // 注册成功 must be the only box, so any extra error box also fails.
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("注册成功")});
    }

    int registerRequests() const {
        // Counts only requests to the register path, not those to the user-name check.
        return int(env->service().requestsFor("/vd/user/register").size());
    }

    std::unique_ptr<TfrmRegPost> form;
};

TEST_F(RegistrationFormTest, EveryFieldCheckShowsItsMessageAndSendsNothing) {
    struct Case {
        const char* name;
        std::function<void()> change;
        QString message;
    };
    // Each case starts from fillValid and changes only what it names, so the single message it
    // expects comes from that change alone.
    const Case cases[] = {
        {"user name of blanks", [&] { setText(form.get(), "edtUserName", QStringLiteral("   ")); },
         R::MsgUserNameEmpty},
        {"special character last",
         [&] { setText(form.get(), "edtUserName", QStringLiteral("abc@")); },
         R::MsgUserNameSpecial},
        {"special character first",
         [&] { setText(form.get(), "edtUserName", QStringLiteral("#abc")); },
         R::MsgUserNameSpecial},
        {"full-width special character",
         [&] { setText(form.get(), "edtUserName", QStringLiteral("物流【1】")); },
         R::MsgUserNameSpecial},
        {"blank inside the user name",
         [&] { setText(form.get(), "edtUserName", QStringLiteral("a b")); }, R::MsgUserNameBlank},
        {"ideographic space inside the user name",
         [&] { setText(form.get(), "edtUserName", QStringLiteral("物流\u30001")); },
         R::MsgUserNameBlank},
        {"no member type", [&] { group("rgType")->setItemIndex(-1); }, R::MsgUserTypeEmpty},
        {"real name empty", [&] { setText(form.get(), "edtRealName", QStringLiteral("  ")); },
         R::MsgRealNameEmpty},
        {"ID card empty", [&] { setText(form.get(), "edtCardNo", QString()); }, R::MsgCardNoEmpty},
        {"password empty", [&] { setText(form.get(), "edtPassword", QStringLiteral(" ")); },
         R::MsgPasswordEmpty},
        {"password with a blank inside",
         [&] {
             // Both password fields get the same value with a blank inside, so the blank rule is
             // reached while the confirmation still matches.
             setText(form.get(), "edtPassword", QStringLiteral("pw 123"));
             setText(form.get(), "edtConfirmPassword", QStringLiteral("pw 123"));
         },
         R::MsgPasswordBlank},
        {"confirmation empty", [&] { setText(form.get(), "edtConfirmPassword", QString()); },
         R::MsgPasswordMismatch},
        {"confirmation differs",
         [&] { setText(form.get(), "edtConfirmPassword", QStringLiteral("pw124")); },
         R::MsgPasswordMismatch},
        {"no province", [&] { province()->setCurrentIndex(-1); }, R::MsgProvinceEmpty},
        {"another province without a city", [&] { pickProvince(QStringLiteral("北京")); },
         R::MsgCityEmpty},
        {"first mobile empty", [&] { setText(form.get(), "edtMobileNo", QString()); },
         R::MsgMobileEmpty},
        {"address empty", [&] { setText(form.get(), "edtAddr", QString()); }, R::MsgAddrEmpty},
        {"company empty", [&] { setText(form.get(), "edtCompany", QStringLiteral("  ")); },
         R::MsgCompanyEmpty},
        {"the first failing rule wins",
         [&] {
             // Real name and company are both empty and the real-name message is expected, so that
             // rule is checked before the company rule.
             setText(form.get(), "edtRealName", QString());
             setText(form.get(), "edtCompany", QString());
         },
         R::MsgRealNameEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a new form destroys the one changed by the previous case, so no change carries
        // over.
        form = std::make_unique<TfrmRegPost>(*adapter);
        // Cleared on each pass so the count below sees only this case's box.
        env->clearBoxes();
        fillValid();
        c.change();

        // No wait follows the click, so a failed check must show its box before click returns.
        click(form.get(), "btnRegister");

        ASSERT_EQ(env->boxCount(), 1);
        EXPECT_EQ(lastBox().text, c.message);
        EXPECT_EQ(lastBox().caption, QStringLiteral("提示"));
        EXPECT_EQ(lastBox().flags, MessageBoxService::Ok | MessageBoxService::Information);
        // The scroll area is disabled once a request goes out (see the successful registration
        // test), so it staying enabled means the check stopped the send.
        EXPECT_TRUE(child<QScrollArea>(form.get(), "scrlbx1")->isEnabled());
    }
    // Across all cases, neither a register request nor a request of any kind reached the fake
    // service.
    EXPECT_EQ(registerRequests(), 0);
    EXPECT_TRUE(env->service().requests().isEmpty());
}

TEST_F(RegistrationFormTest, ProvinceAndCityStartAtShanghaiAndFollowThePickedProvince) {
    // 34 provinces, matching ProvinceCityTable, starting on 上海 with its single city already
    // selected.
    EXPECT_EQ(province()->count(), 34);
    EXPECT_EQ(province()->currentText(), QStringLiteral("上海"));
    EXPECT_EQ(city()->count(), 1);
    EXPECT_EQ(city()->currentIndex(), 0);
    EXPECT_EQ(city()->currentText(), QStringLiteral("上海"));

    // A selection made by code is not a pick: the cities stay.
    province()->setCurrentIndex(0);
    // Index 0 is 北京, yet the city still reads 上海 because no activated signal was sent.
    EXPECT_EQ(city()->currentText(), QStringLiteral("上海"));

    struct Case {
        const char* province;
        int cities;
        const char* first;
        const char* last;
    };
    // Each case gives the city count and the first and last names expected after the pick; for
    // example 广东 has 22 cities, so itemText(21) must be 阳江.
    const Case cases[] = {
        {"北京", 11, "北京", "丰台"}, {"广东", 22, "广州", "阳江"}, {"山东", 4, "青岛", "日照"},
        {"天津", 1, "天津", "天津"},  {"上海", 1, "上海", "上海"},  {"重庆", 1, "重庆", "重庆"},
        {"香港", 1, "香港", "香港"},  {"澳门", 1, "澳门", "澳门"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.province);
        pickProvince(QString::fromUtf8(c.province));
        ASSERT_EQ(city()->count(), c.cities);
        EXPECT_EQ(city()->itemText(0), QString::fromUtf8(c.first));
        EXPECT_EQ(city()->itemText(c.cities - 1), QString::fromUtf8(c.last));
        // After a pick no city is selected, even when the list holds one name, unlike the initial
        // 上海 state above.
        EXPECT_EQ(city()->currentIndex(), -1);
        EXPECT_TRUE(city()->currentText().isEmpty());
    }
}

TEST_F(RegistrationFormTest, ProvinceAndCityListsShowEachNameWhole) {
    MemberPath::setUpApplication();
    ASSERT_TRUE(MemberPath::showAndActivate(form.get()));
    // Converting to std::string makes a failure print the reported names; an empty result means no
    // item is reported as clipped.
    EXPECT_EQ(DropDownCheck::clippedItems(province()).toStdString(), "");
    // Each province brings its own cities, after the form is shown.
    for (int i = 0; i < province()->count(); ++i) {
        // The pick goes through pickProvince, so each province's own city list is loaded before it
        // is measured.
        pickProvince(province()->itemText(i));
        EXPECT_EQ(DropDownCheck::clippedItems(city()).toStdString(), "");
    }
}

TEST_F(RegistrationFormTest, TheNameCheckAsksTheServiceAboutTheTrimmedName) {
    // A member named taken exists in the fake service's state, so checking that name draws the
    // taken answer.
    AccountTestSupport::addMember(env->state(), QStringLiteral("taken"), QStringLiteral("x"));

    struct Case {
        const char* typed;
        QString sent;  // empty: nothing is sent
        QString message;
    };
    // The typed text is trimmed before the check, so "  free  " is sent as free. Names that fail a
    // local rule get their message without any request, and "a@b" draws the blank message here
    // rather than the special-character one.
    const Case cases[] = {
        {"  free  ", QStringLiteral("free"), QStringLiteral("用户名可用")},
        {"taken", QStringLiteral("taken"), QStringLiteral("用户名已被注册")},
        {"   ", QString(), R::MsgUserNameEmpty},
        {"a b", QString(), R::MsgUserNameBlank},
        {"a@b", QString(), R::MsgUserNameBlank},
        {"abc#", QString(), R::MsgUserNameSpecial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Reset and cleared on each pass, so the request list and the single box belong to this
        // case.
        env->reset();
        env->clearBoxes();
        setText(form.get(), "edtUserName", QString::fromUtf8(c.typed));

        click(form.get(), "btnCheckUsername");

        // The answer may come from the service, so the box is waited for rather than expected at
        // once.
        ASSERT_TRUE(waitForBoxes(1));
        EXPECT_EQ(lastBox().text, c.message);
        EXPECT_EQ(lastBox().caption, QStringLiteral("提示"));
        const QList<FakeRequest> sent = env->service().requestsFor("/vd/user/check_username");
        if (c.sent.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty());
        } else {
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent[0].formValues().value(QStringLiteral("username")), c.sent);
        }
        // The form must be enabled again after every answer, whether it was local or from the
        // service.
        EXPECT_TRUE(form->isEnabled());
    }
}

TEST_F(RegistrationFormTest, ASuccessfulRegistrationSendsTheRecordAndLeavesTheNewLogin) {
    util->localUserInfo.username = QStringLiteral("old");
    util->localUserInfo.password = QStringLiteral("oldpw");
    // Leading and trailing blanks on the user name and password must be dropped, both in the
    // request and in the saved login.
    fillValid(QStringLiteral("  newbie  "));
    setText(form.get(), "edtPassword", QStringLiteral(" pw123 "));
    // Item index 1 in each group is sent as usertype 1, sex 2 and mphone3Type 2, as the checks
    // below expect.
    group("rgType")->setItemIndex(1);
    group("rgSex")->setItemIndex(1);
    pickProvince(QStringLiteral("北京"));
    pickCity(QStringLiteral("丰台"));
    // A third mobile is filled in while the second stays empty.
    setText(form.get(), "edtMobileNo3", QStringLiteral("13700002222"));
    group("rgMobilephone3")->setItemIndex(1);
    screenshot(form.get(), QStringLiteral("account-registration-filled"));

    click(form.get(), "btnRegister");
    // The scroll area is disabled as soon as the request leaves, before any answer arrives.
    EXPECT_FALSE(child<QScrollArea>(form.get(), "scrlbx1")->isEnabled());
    ASSERT_TRUE(waitForBoxes(1));

    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("注册成功")});
    // Success accepts the dialog and replaces the saved login old/oldpw with the trimmed new one.
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(util->registeredNow);
    EXPECT_EQ(util->localUserInfo.username, QStringLiteral("newbie"));
    EXPECT_EQ(util->localUserInfo.password, QStringLiteral("pw123"));
    EXPECT_TRUE(util->ReadHaveRegUser());

    const QList<FakeRequest> sent = env->service().requestsFor("/vd/user/register");
    ASSERT_EQ(sent.size(), 1);
    const QMap<QString, QString> f = sent[0].formValues();
    EXPECT_EQ(f.value("username"), QStringLiteral("newbie"));
    EXPECT_EQ(f.value("password"), QStringLiteral("pw123"));
    EXPECT_EQ(f.value("usertype"), QStringLiteral("1"));
    EXPECT_EQ(f.value("sex"), QStringLiteral("2"));
    EXPECT_EQ(f.value("province"), QStringLiteral("北京"));
    EXPECT_EQ(f.value("city"), QStringLiteral("丰台"));
    // The first mobile is sent with type 1 while its group is left as the form set it.
    EXPECT_EQ(f.value("mphone1Type"), QStringLiteral("1"));
    // An empty second mobile sends no shift whatever its group shows.
    EXPECT_EQ(f.value("cellphone2"), QString());
    EXPECT_EQ(f.value("mphone2Type"), QStringLiteral("0"));
    EXPECT_EQ(f.value("mphone3Type"), QStringLiteral("2"));
    // deviceid is only checked to be present, not for any particular value.
    EXPECT_FALSE(f.value("deviceid").isEmpty());
    // The fake service's state is read under its lock; the guard lives until the end of the test.
    const auto guard = env->state().lock();
    EXPECT_NE(env->state().memberByName(QStringLiteral("newbie")), nullptr);
}

TEST_F(RegistrationFormTest, ARefusedRegistrationKeepsTheFieldsAndTheSavedLogin) {
    AccountTestSupport::addMember(env->state(), QStringLiteral("taken"), QStringLiteral("x"));
    util->localUserInfo.username = QStringLiteral("old");
    util->localUserInfo.password = QStringLiteral("oldpw");
    fillValid(QStringLiteral("taken"));

    click(form.get(), "btnRegister");
    ASSERT_TRUE(waitForBoxes(1));
    auto* scroll = child<QScrollArea>(form.get(), "scrlbx1");
    // The box can arrive before the form turns the scroll area back on, so that is waited for
    // separately.
    ASSERT_TRUE(TestSupport::waitFor([&] { return scroll->isEnabled(); }));

    EXPECT_TRUE(lastBox().text.startsWith(QStringLiteral("此用户名已经注册")));
    // A refusal leaves the result Rejected, the saved login as old/oldpw, and the typed fields in
    // place.
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(util->registeredNow);
    EXPECT_EQ(util->localUserInfo.username, QStringLiteral("old"));
    EXPECT_EQ(util->localUserInfo.password, QStringLiteral("oldpw"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "edtUserName")->text(), QStringLiteral("taken"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "edtPassword")->text(), QStringLiteral("pw123"));
}

TEST_F(RegistrationFormTest, WhileSendingTheFormWaitsForTheResult) {
    ASSERT_TRUE(sendWithTheAnswerHeld());
    // A guarded pointer lets the close-box attempt refer to the form without owning it.
    const QPointer<TfrmRegPost> open(form.get());
    const struct {
        const char* name;
        std::function<void()> tryToClose;
    } attempts[] = {
        {"Escape", [] { MemberPath::pressKey(Qt::Key_Escape); }},
        {"close box", [open] { EXPECT_FALSE(MemberPath::pressCloseBox(open)); }},
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        // Each attempt runs while the answer is held; pressCloseBox returning false means the
        // window did not close.
        attempt.tryToClose();
        // Lets any posted close handling run before the form's state is checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(child<QScrollArea>(form.get(), "scrlbx1")->isEnabled());
    }

    // Once the answer arrives, the form accepts and hides itself, and the success is kept as
    // usual.
    env->service().releaseReplies();
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    expectTheNewMemberKept();
}

TEST_F(RegistrationFormTest, ASuccessArrivingAfterTheFormWentIsKept) {
    ASSERT_TRUE(sendWithTheAnswerHeld());
    // The form is destroyed while the request is still out; the answer released afterwards must
    // still save the login and the registered flag and show its box.
    form.reset();
    env->service().releaseReplies();
    ASSERT_TRUE(waitForBoxes(1));
    expectTheNewMemberKept();

    // A form opened afterwards works as usual.
    util->localUserInfo.username = QStringLiteral("old");
    form = std::make_unique<TfrmRegPost>(*adapter);
    fillValid(QStringLiteral("second"));
    // The next register request gets a scripted service reply with code 102, which the form must
    // report with a box starting 此设备已经注册.
    env->service().script("/vd/user/register",
                          FakeReply::service(102, {}, QStringLiteral("device registered")));
    click(form.get(), "btnRegister");
    // Two boxes in all, because the earlier 注册成功 box was not cleared.
    ASSERT_TRUE(waitForBoxes(2));
    auto* scroll = child<QScrollArea>(form.get(), "scrlbx1");
    ASSERT_TRUE(TestSupport::waitFor([&] { return scroll->isEnabled(); }));
    EXPECT_TRUE(lastBox().text.startsWith(QStringLiteral("此设备已经注册")));
    EXPECT_EQ(util->localUserInfo.username, QStringLiteral("old"));
}

TEST_F(RegistrationFormTest, SmallScreensScrollAndTheHelpPanelWidensTheForm) {
    auto* scroll = child<QScrollArea>(form.get(), "scrlbx1");
    // A 750-pixel-high area gives a form 650 high at the top of the area, with the vertical scroll
    // bar always on.
    form->FitToScreen(QRect(0, 0, 1280, 750));
    EXPECT_EQ(form->height(), 650);
    EXPECT_EQ(ScreenFit::corner(form.get()).y(), 0);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    screenshot(form.get(), QStringLiteral("account-registration-small-screen"));

    // One pixel more and the full RegPanelHeight is used, centred vertically: y is (751 -
    // RegPanelHeight) / 2.
    form->FitToScreen(QRect(0, 0, 1280, 751));
    EXPECT_EQ(form->height(), TfrmRegPost::RegPanelHeight);
    EXPECT_EQ(ScreenFit::corner(form.get()).y(), (751 - TfrmRegPost::RegPanelHeight) / 2);
    EXPECT_EQ(form->width(), TfrmRegPost::RegPanelWidth);
    // An area beside panels at the top and the left: the same place from the area's corner.
    form->FitToScreen(QRect(40, 30, 1240, 751));
    // With the area's corner at (40, 30), the form is centred inside the area, so both offsets are
    // added: x = 40 + (1240 - width) / 2.
    EXPECT_EQ(ScreenFit::corner(form.get()), QPoint(40 + (1240 - form->width()) / 2,
                                                    30 + (751 - TfrmRegPost::RegPanelHeight) / 2));
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    screenshot(form.get(), QStringLiteral("account-registration"));

    // The help button toggles the help panel: the form grows by HelpPanelWidth and shrinks back on
    // the second click.
    click(form.get(), "btnHelp");
    EXPECT_EQ(form->width(), TfrmRegPost::RegPanelWidth + TfrmRegPost::HelpPanelWidth);
    EXPECT_TRUE(child<QWidget>(form.get(), "pnlHelp")->isVisible());
    screenshot(form.get(), QStringLiteral("account-registration-help"));
    click(form.get(), "btnHelp");
    EXPECT_EQ(form->width(), TfrmRegPost::RegPanelWidth);
    EXPECT_FALSE(child<QWidget>(form.get(), "pnlHelp")->isVisible());
}

TEST_F(RegistrationFormTest, TheHelpHeadingsAreMarked) {
    QTextDocument* help = child<QTextEdit>(form.get(), "edtHelp")->document();
    // The help text has 26 paragraphs; headings are recognised by the format of each paragraph's
    // first fragment.
    ASSERT_EQ(help->blockCount(), 26);
    auto formatOf = [&](int line) {
        return help->findBlockByNumber(line).begin().fragment().charFormat();
    };
    EXPECT_EQ(help->findBlockByNumber(0).text(), QStringLiteral("一、登录账号如何填写"));
    EXPECT_EQ(formatOf(0).foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(formatOf(0).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatOf(19).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(formatOf(19).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatOf(24).foreground().color(), QColor(0, 0, 255));
    EXPECT_NE(formatOf(1).fontWeight(), QFont::Bold);
    EXPECT_TRUE(child<QTextEdit>(form.get(), "edtHelp")->isReadOnly());
}

}  // namespace
