// The own profile, another member's profile and the member lookup against the fake service.
#include "gui/account/ProfilePanel.h"
#include "gui/account/ProfileRules.h"
#include "gui/account/TfrmQuerUser.h"
#include "gui/account/TfrmSelfInfo.h"
#include "gui/account/TfrmUserInfo.h"
#include "gui/widgets/CaptionStrip.h"
#include "gui/widgets/ClickableLabel.h"
#include "platform/UrlOpener.h"
#include "tests/gui/account/ProfileGuiSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

namespace {

using namespace ProfileGuiSupport;
using R = ProfileRules;

// The two request paths the member-profile dialog can use: an id given to TfrmUserInfo leads to
// get_user_info, and a name leads to get_user_data. The lookup dialog also uses get_user_data,
// sending qtype "1" where the chat-window path sends "0".
const QByteArray kInfoPath = "/vd/user/get_user_info";
const QByteArray kDataPath = "/vd/user/get_user_data";

// A member's profile as the service keeps it; names, company and address hold text that would
// be markup if it were not shown as plain text.
QJsonObject poster() {
    // Codes here drive the expected labels in expectPoster: usertype 3 gives "物流企业", mphone1Type 2
    // gives "(白班)", mphone3Type 3 gives "(晚班)", the "null" second mobile gives an empty label, and
    // isauth 1 gives the verified sentence.
    return {{"usertype", 3},
            {"truename", "<b>王</b>建国"},
            {"province", "浙江"},
            {"city", "杭州"},
            {"telephone", "57188886666"},
            {"telephone2", "57188887777"},
            {"cellphone", "13900002222"},
            {"mphone1Type", 2},
            {"mobilephone2", "null"},
            {"mobilephone3", "13700003333"},
            {"mphone3Type", 3},
            {"addr", "杭州市<a href='x'>滨江区</a>江南大道1号"},
            {"company", "杭州顺达物流有限公司"},
            {"companyurl", "www.shunda.example"},
            {"refundRule", "装货前24小时可退单，双方互不追究"},
            {"balanceCycle", "月结，次月10日前付清"},
            {"isauth", 1},
            {"promise", 1},
            {"userCode", 20318},
            {"title", "金牌会员"}};
}

// Each test starts with "self" logged in from the record below and "shunda" added to the fake with
// poster(). URL clicks go into `opened` instead of a real browser.
class MemberProfileTest : public ProfileGuiTest {
protected:
    // The base SetUp runs first, so the global state and hooks it saves are the ones from before
    // this fixture changes them.
    void SetUp() override {
        ProfileGuiTest::SetUp();
        userinfo_tag record;
        // usertype 1 is shown as "我是车主".
        record.usertype = 1;
        record.userCode = 10427;
        record.city = QStringLiteral("宁波");
        record.title = QStringLiteral("普通会员");
        // An 8-digit landline is expected back split 4+4 as "5741 2345".
        record.telephone = QStringLiteral("57412345");
        // An empty first mobile still shows its shift, "(全天)", on the own profile.
        record.cellphone = QString();
        record.mobilephone2 = QStringLiteral("null");
        record.mobilephone3 = QStringLiteral("13812345678");
        record.mphone3Type = 2;
        // The markup is kept so the tests can check that labels show it as literal text.
        record.truename = QStringLiteral("李<i>四</i>");
        record.company = QStringLiteral("宁波货运");
        // The https scheme and the non-ASCII path must reach the opener unchanged.
        record.companyurl = QStringLiteral("https://nb.example/路线");
        // sex 0 is shown as "女", like any value other than 1.
        record.sex = 0;
        record.idnumber = QStringLiteral("330201199001011234");
        // isauth 2 gives an empty label on the own profile but the unverified sentence on the
        // member profile.
        record.isauth = 2;
        record.promise = 0;
        record.balanceCycle = QStringLiteral("现结");
        self = logIn(QStringLiteral("self"), record);
        other = addOther(QStringLiteral("shunda"), poster());
        // The opener returns true so the dialogs treat each click as handled. The calls are only
        // recorded.
        UrlOpener::setOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }

    void TearDown() override {
        // The opener is reset before the base TearDown so no later test reaches a lambda that
        // captures this destroyed fixture.
        UrlOpener::setOpener({});
        ProfileGuiTest::TearDown();
    }

    // "<missing>" makes an absent label fail the equality instead of dereferencing null. Each
    // label found is also required to be plain text, which is what keeps names and addresses from
    // rendering as markup.
    static QString value(QWidget* dialog, const char* name) {
        QLabel* label = child<QLabel>(dialog, name);
        if (!label)
            return QStringLiteral("<missing>");
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
        return label->text();
    }

    // Waits until the member-profile dialog has its answer (its labels filled).
    static bool waitForProfile(QWidget* dialog) {
        // lblAuth is the readiness signal because the member-auth text is non-empty for every
        // isauth value. Once it is filled, the reply has been applied.
        return TestSupport::waitFor(
            [&] { return !child<QLabel>(dialog, "lblAuth")->text().isEmpty(); });
    }

    // The other member's login name is never shown; lblUser holds R::HiddenUserName. Mobiles are
    // split 3-4-4 with the shift in parentheses. An 11-digit landline stays unsplit.
    void expectPoster(QWidget* dialog) {
        EXPECT_EQ(value(dialog, "lblUser"), R::HiddenUserName);
        EXPECT_EQ(value(dialog, "lblID"), QStringLiteral("20318"));
        EXPECT_EQ(value(dialog, "lblCity"), QStringLiteral("杭州"));
        EXPECT_EQ(value(dialog, "lblLevel"), QStringLiteral("金牌会员"));
        EXPECT_EQ(value(dialog, "lblTel1"), QStringLiteral("57188886666"));
        EXPECT_EQ(value(dialog, "lblMobilephone"), QStringLiteral("139 0000 2222(白班)"));
        EXPECT_EQ(value(dialog, "lblMobilephone2"), QString());
        EXPECT_EQ(value(dialog, "lblMobilephone3"), QStringLiteral("137 0000 3333(晚班)"));
        EXPECT_EQ(value(dialog, "lblType"), QStringLiteral("物流企业"));
        EXPECT_EQ(value(dialog, "lblRealName"), QStringLiteral("<b>王</b>建国"));
        EXPECT_EQ(value(dialog, "lblAddr"),
                  QStringLiteral("杭州市<a href='x'>滨江区</a>江南大道1号"));
        EXPECT_EQ(value(dialog, "lblURL"), QStringLiteral("www.shunda.example"));
        EXPECT_EQ(value(dialog, "lblPromise"), QStringLiteral("已提交承诺书"));
        EXPECT_EQ(value(dialog, "lblAuth"), QStringLiteral("该用户已经通过身份证核实，属实！"));
    }

    // Both pointers point into the fake's member store and are set in SetUp.
    FakeMember* self = nullptr;
    FakeMember* other = nullptr;
    QList<QUrl> opened;
};

// --- own profile -----------------------------------------------------------------------------

TEST_F(MemberProfileTest, OwnProfileShowsTheLoginRecordAndLeadsOn) {
    // These counters replace the dialog hooks. The base TearDown puts the saved hooks back.
    int fillOpened = 0;
    int certificationOpened = 0;
    DialogHooks::instance().fillUserInfo = [&](QWidget*) { ++fillOpened; };
    DialogHooks::instance().onlineCertification = [&](QWidget*) { ++certificationOpened; };

    // TfrmSelfInfo fills its labels from the global record alone, so no wait is needed before
    // reading them.
    TfrmSelfInfo dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("我的资料"));
    EXPECT_EQ(dialog.size(), QSize(708, 555));
    QWidget* d = &dialog;
    EXPECT_EQ(value(d, "lblUser"), QStringLiteral("self"));
    EXPECT_EQ(value(d, "lblUserID"), QStringLiteral("10427"));
    EXPECT_EQ(value(d, "lblCity"), QStringLiteral("宁波"));
    EXPECT_EQ(value(d, "lblServiceDate"), QString());
    // OwnAuthText gives an empty text for any code other than 0 and 1.
    EXPECT_EQ(value(d, "lblAuth"), QString());  // isauth 2
    EXPECT_EQ(value(d, "lblTel1"), QStringLiteral("5741 2345"));
    EXPECT_EQ(value(d, "lblMobilephone"), QStringLiteral("(全天)"));
    EXPECT_EQ(value(d, "lblMobilephone2"), QString());
    EXPECT_EQ(value(d, "lblMobilephone3"), QStringLiteral("138 1234 5678(白班)"));
    EXPECT_EQ(value(d, "lblRealName"), QStringLiteral("李<i>四</i>"));
    EXPECT_EQ(value(d, "lblType"), QStringLiteral("我是车主"));
    EXPECT_EQ(value(d, "lblSex"), QStringLiteral("女"));
    EXPECT_EQ(value(d, "lblIDNumber"), QStringLiteral("330201199001011234"));
    // promise 0 and an unset refund rule both leave their labels empty.
    EXPECT_EQ(value(d, "lblPromise"), QString());
    EXPECT_EQ(value(d, "lblRefundRule"), QString());
    EXPECT_EQ(value(d, "lblCycle"), QStringLiteral("现结"));
    screenshot(d, QStringLiteral("own-profile"));

    // The web address opens as typed (https kept), and only through the opener.
    auto* url = child<ClickableLabel>(d, "lblURL");
    // The label has no text format check here. The click must reach UrlOpener exactly once.
    QTest::mouseClick(url, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://nb.example/路线")));

    click(d, "btnFillUserinfo");
    click(d, "btnOnlineAuth");
    EXPECT_EQ(fillOpened, 1);
    EXPECT_EQ(certificationOpened, 1);
    // The dialog asks the service nothing.
    EXPECT_TRUE(env->service().requests().isEmpty());
}

TEST_F(MemberProfileTest, AnEmptyWebAddressOpensNothingAndTheLabelFollowsTheMouse) {
    // "NULL" in any letter case counts as no address, so the label is empty and the click has
    // nothing to open.
    state->mUserInfo.update([](userinfo_tag& u) { u.companyurl = QStringLiteral("NULL"); });
    TfrmSelfInfo dialog;
    dialog.show();
    auto* url = child<ClickableLabel>(&dialog, "lblURL");
    EXPECT_EQ(url->text(), QString());
    QTest::mouseClick(url, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    // The hover signals are emitted directly. Entering sets the red style and leaving sets the
    // black one.
    emit url->entered();
    EXPECT_TRUE(url->styleSheet().contains(QLatin1String("#ff0000")));
    emit url->left();
    EXPECT_TRUE(url->styleSheet().contains(QLatin1String("#000000")));
}

// --- member profile ----------------------------------------------------------------------------

TEST_F(MemberProfileTest, AMemberIsShownByIdOrByName) {
    // Each case opens the same member through a different entry point. Both must end in one
    // request and the same labels.
    struct Case {
        const char* name;
        QString userName;
        qint32 userId;
        QByteArray path;
    };
    const Case cases[] = {
        {"by id from the message detail", QString(), other->userId, kInfoPath},
        {"by name from the chat window", QStringLiteral("shunda"), 0, kDataPath},
    };
    // A by-id lookup is only sent while a message is selected; without one nothing is asked (see
    // the failure cases). 812 stands for any selected post.
    state->mSelectedPostId = 812;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request log is cleared so each case counts only its own single request.
        env->service().clearRequests();
        TfrmUserInfo dialog(*adapter, c.userName, c.userId);
        dialog.show();
        ASSERT_TRUE(waitForProfile(&dialog));
        expectPoster(&dialog);
        const QList<FakeRequest> sent = env->service().requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].path, c.path);
        // Only the by-name path sends qtype, and from the chat window it is "0".
        if (c.path == kDataPath) {
            EXPECT_EQ(sent[0].formValues().value("qtype"), QStringLiteral("0"));
        }
        EXPECT_EQ(env->boxCount(), 0);
        // Only the by-id case clicks the URL, so `opened`, which is never cleared, holds exactly
        // one entry.
        if (c.userId != 0) {
            QTest::mouseClick(child<ClickableLabel>(&dialog, "lblURL"), Qt::LeftButton);
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://www.shunda.example")));
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("发布用户信息"));
            EXPECT_EQ(dialog.size(), QSize(656, 533));
            EXPECT_EQ(dialog.caption()->text(), QStringLiteral("T o v a n"));
        }
    }
}

// The README's picture of another member's profile: a member as the board's posters are, whose
// name and address read as they would on the service.
TEST_F(MemberProfileTest, Screenshot) {
    // This copy of poster() drops the markup so the screenshot shows ordinary text.
    QJsonObject record = poster();
    record["truename"] = QStringLiteral("王建国");
    record["addr"] = QStringLiteral("杭州市滨江区江南大道1号");
    FakeMember* shown = addOther(QStringLiteral("wangjg"), record);
    state->mSelectedPostId = 812;
    // This opens by id, so mSelectedPostId must be set first, as in the cases above.
    TfrmUserInfo dialog(*adapter, QString(), shown->userId);
    dialog.show();
    ASSERT_TRUE(waitForProfile(&dialog));
    EXPECT_EQ(value(&dialog, "lblRealName"), QStringLiteral("王建国"));
    EXPECT_EQ(value(&dialog, "lblAddr"), QStringLiteral("杭州市滨江区江南大道1号"));
    EXPECT_EQ(value(&dialog, "lblCom"), QStringLiteral("杭州顺达物流有限公司"));
    const QString shot = screenshot(&dialog, QStringLiteral("member-profile"));
    EXPECT_TRUE(QFile::exists(shot));
}

TEST_F(MemberProfileTest, TheOwnIdShowsTheOwnRecordWithoutAsking) {
    // The dialog is never shown. With the own id, the labels are filled in the constructor from
    // the global record, and no request is made.
    TfrmUserInfo dialog(*adapter, QString(), self->userId);
    EXPECT_EQ(value(&dialog, "lblUser"), R::HiddenUserName);
    EXPECT_EQ(value(&dialog, "lblID"), QStringLiteral("10427"));
    // The member view uses MemberAuthText, so isauth 2 gives the unverified sentence, not the own
    // view's empty label.
    EXPECT_EQ(value(&dialog, "lblAuth"), QStringLiteral("该用户资料还未验证，交易请慎行！"));
    EXPECT_EQ(value(&dialog, "lblMobilephone"), QStringLiteral("(全天)"));
    EXPECT_TRUE(env->service().requests().isEmpty());
}

TEST_F(MemberProfileTest, NothingFoundOrAFailureLeavesTheLabelsEmpty) {
    struct Case {
        const char* name;
        QString userName;
        qint32 userId;
        // -1 means no message is selected.
        qint32 selected;
        std::function<void()> script;
        // Only cases that send a request get a box. Those with an empty box must send nothing at
        // all.
        QString box;  // empty: no request, no box
    };
    const Case cases[] = {
        {"unknown name", QStringLiteral("nobody"), 0, -1, [] {}, QStringLiteral("账号不存在")},
        {"unknown id", QString(), 99999, 5, [] {}, QStringLiteral("userid no exists")},
        {"service error", QStringLiteral("shunda"), 0, -1,
         [this] { env->service().script(kDataPath, FakeReply::page(501)); },
         QStringLiteral("服务器错误")},
        {"malformed reply", QString(), other->userId, 5,
         [this] {
             // The body is cut off inside the JSON object, so parsing fails after a 200 status.
             env->service().script(kInfoPath, FakeReply::raw(200, "{\"status\":0,\"data\":"));
         },
         QStringLiteral("分析返回数据错误")},
        {"an id without a selected message", QString(), other->userId, -1, [] {}, QString()},
        {"neither id nor name", QString(), 0, 5, [] {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes, requests and the selection are reset so each case starts clean.
        env->clearBoxes();
        env->service().clearRequests();
        state->mSelectedPostId = c.selected;
        // The script is installed before the dialog exists because the request goes out when it is
        // built and shown.
        c.script();
        TfrmUserInfo dialog(*adapter, c.userName, c.userId);
        dialog.show();
        if (c.box.isEmpty()) {
            EXPECT_TRUE(env->service().requests().isEmpty());
        } else {
            // The box text is matched by prefix only, since the dialog may append detail after it.
            ASSERT_TRUE(waitForBoxes(1));
            EXPECT_TRUE(lastBox().text.startsWith(c.box)) << lastBox().text.toStdString();
            // Anything posted after the box has arrived by the time the adapter is free.
            ASSERT_TRUE(TestSupport::waitFor([&] {
                // Both request kinds are waited for because each case uses either one, depending
                // on whether it gives a name or an id.
                return !adapter->isBusy(REQ_GET_USER_DATA) && !adapter->isBusy(REQ_GET_USER_INFO);
            }));
        }
        // lblAuth also stays empty here, which is why waitForProfile cannot be used in these
        // cases.
        for (const char* label : {"lblUser", "lblID", "lblCity", "lblMobilephone", "lblAuth"})
            EXPECT_EQ(value(&dialog, label), QString()) << label;
    }
}

// --- member lookup -----------------------------------------------------------------------------

class MemberLookupTest : public MemberProfileTest {
protected:
    // The dialog is held in a unique_ptr so one instance serves several queries.
    std::unique_ptr<TfrmQuerUser> open() {
        auto dialog = std::make_unique<TfrmQuerUser>(*adapter);
        dialog->show();
        return dialog;
    }

    // Queries and waits for the answer's message to have been handled.
    void query(TfrmQuerUser& dialog, const QString& text) {
        // The query box's text is typed first, then the button is pressed.
        setText(&dialog, "edtQuery", text);
        click(&dialog, "btnQuery");
        // The wait is complete only when a data request exists and the adapter is idle. Callers
        // must clear the request log before a second query, or this returns at once on the old
        // request.
        ASSERT_TRUE(TestSupport::waitFor([&] {
            return !env->service().requestsFor(kDataPath).isEmpty() &&
                   !adapter->isBusy(REQ_GET_USER_DATA);
        }));
    }

    // Single-line fields are tried first. Anything else is read as a QTextEdit's plain text.
    QString field(QWidget* dialog, const char* name) {
        if (auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name)))
            return edit->text();
        return child<QTextEdit>(dialog, name)->toPlainText();
    }
};

TEST_F(MemberLookupTest, AMemberFoundFillsTheFieldsAsTheServiceGaveThem) {
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("查询用户资料"));
    EXPECT_EQ(value(dialog.get(), "lblQueryHint"), QString());
    // The surrounding spaces must be trimmed before the number is sent.
    query(*dialog, QStringLiteral("  13700003333 "));
    EXPECT_EQ(env->service().requestsFor(kDataPath)[0].formValues().value("username"),
              QStringLiteral("13700003333"));
    EXPECT_EQ(env->service().requestsFor(kDataPath)[0].formValues().value("qtype"),
              QStringLiteral("1"));
    EXPECT_EQ(value(dialog.get(), "lblQueryHint"), R::QueryFound);
    EXPECT_EQ(field(dialog.get(), "edtUserCode"), QStringLiteral("20318"));
    EXPECT_EQ(field(dialog.get(), "edtTel"), QStringLiteral("57188886666"));
    EXPECT_EQ(field(dialog.get(), "edtMobileNo"), QStringLiteral("13900002222"));
    // Unlike the profile labels, the lookup fields keep the service's values verbatim, including
    // the literal "null".
    EXPECT_EQ(field(dialog.get(), "edtMobileNo2"), QStringLiteral("null"));
    EXPECT_EQ(field(dialog.get(), "edtAddr"),
              QStringLiteral("杭州市<a href='x'>滨江区</a>江南大道1号"));
    EXPECT_EQ(field(dialog.get(), "redtRefundRule"),
              QStringLiteral("装货前24小时可退单，双方互不追究"));
    EXPECT_EQ(field(dialog.get(), "redtBalanceCycle"), QStringLiteral("月结，次月10日前付清"));
    // Rich text is off and the fields are disabled, so returned markup stays text and cannot be
    // edited.
    EXPECT_FALSE(child<QTextEdit>(dialog.get(), "redtRefundRule")->acceptRichText());
    EXPECT_FALSE(child<QLineEdit>(dialog.get(), "edtAddr")->isEnabled());
    EXPECT_EQ(env->boxCount(), 0);
    screenshot(dialog.get(), QStringLiteral("member-lookup"));

    // The next query empties the last result first; nobody found leaves it empty.
    env->service().clearRequests();
    // An unknown number is not an error. The hint changes and the fields are emptied, with no box.
    query(*dialog, QStringLiteral("99999"));
    EXPECT_EQ(value(dialog.get(), "lblQueryHint"), R::QueryNotFound);
    EXPECT_EQ(field(dialog.get(), "edtUserCode"), QString());
    EXPECT_EQ(field(dialog.get(), "redtRefundRule"), QString());
    EXPECT_EQ(env->boxCount(), 0);
}

TEST_F(MemberLookupTest, AServiceErrorIsShownAsAFailedQuery) {
    // The third reply is cut off mid-body to stand for a dropped connection.
    FakeReply dropped = FakeReply::service(0);
    dropped.dropMidBody = true;
    // Service status 203, an HTTP 404 page and a dropped body must all end the same way.
    const FakeReply replies[] = {FakeReply::service(203), FakeReply::page(404), dropped};
    auto dialog = open();
    // The same dialog is reused, so each round also checks that an earlier failure leaves nothing
    // behind.
    for (const FakeReply& reply : replies) {
        env->clearBoxes();
        env->service().clearRequests();
        env->service().script(kDataPath, reply);
        query(*dialog, QStringLiteral("20318"));
        ASSERT_EQ(env->boxCount(), 1);
        EXPECT_EQ(lastBox().text, R::MsgQueryFailed);
        EXPECT_EQ(value(dialog.get(), "lblQueryHint"), QString());
        EXPECT_EQ(field(dialog.get(), "edtUserCode"), QString());
    }
}

TEST_F(MemberLookupTest, InputTheCheckRefusesIsNotSent) {
    // Blank input gets the empty-query message. 4, 6 and 10 digits and any letter get the invalid
    // message.
    const std::pair<const char*, QString> cases[] = {
        {"   ", R::MsgQueryEmpty},           {"1234", R::MsgQueryInvalid},
        {"123456", R::MsgQueryInvalid},      {"1234567890", R::MsgQueryInvalid},
        {"1390000222a", R::MsgQueryInvalid}, {"abcde", R::MsgQueryInvalid},
    };
    auto dialog = open();
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        env->clearBoxes();
        setText(dialog.get(), "edtQuery", QString::fromUtf8(text));
        click(dialog.get(), "btnQuery");
        ASSERT_EQ(env->boxCount(), 1);
        EXPECT_EQ(lastBox().text, message);
        // A refused query also clears the query box.
        EXPECT_EQ(child<QLineEdit>(dialog.get(), "edtQuery")->text(), QString());
    }
    // No refused input may reach the service.
    EXPECT_TRUE(env->service().requestsFor(kDataPath).isEmpty());
}

}  // namespace
