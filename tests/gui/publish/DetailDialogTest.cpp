/*
 * Tests the message detail dialog TfrmShowInfo against the fixture's fake service and state. Each
 * test logs a member in, stores a poster and a message in the fake state, and opens the dialog on
 * a grid row built from that same message. It then checks the dialog's widgets, the boxes the
 * recorder caught, and the form values sent to the update path. The stored message has to exist
 * before the dialog opens. Tests that hold and release the service's replies control when the
 * contact read ends, relative to the dialog being shown, closed or destroyed.
 */
#include "tests/gui/publish/PublishGuiSupport.h"

#include "gui/publish/PublishHooks.h"
#include "gui/publish/TfrmShowInfo.h"
#include "gui/widgets/CaptionStrip.h"
#include "gui/widgets/ClickableLabel.h"
#include "tests/gui/DropDownCheck.h"
#include "tests/gui/MemberPath.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace {

// Paths the fake service files requests under; requestsFor on them counts and reads what the
// dialog sent.
const QByteArray kContact = "/vd/user/get_contact_info";
const QByteArray kUpdate = "/vd/msg/update";

class DetailDialogTest : public PublishGuiTest {
protected:
    // A poster with contact data and one message of theirs on the board; the row as the grid
    // would hand it over.
    postinfo2_tag posterMessage(qint32 poster, int status, int type = 1) {
        // The row's id comes from addMessage, so a deal, delete or type change can be read back
        // through env->state().message(row.id). The stored text's second line starts with spaces,
        // and the tests expect the dialog to show it without them.
        FakeMessage message;
        message.userId = poster;
        message.type = type;
        message.status = status;
        message.content = QStringLiteral("宁波到上海 拼箱 5方\n  联系 王先生");
        // Five days back while showDate says yesterday, so a test can tell which of the two dates
        // the dialog shows.
        message.addTime = QDateTime::currentDateTime().addDays(-5);
        const qint64 id = env->state().addMessage(message);
        postinfo2_tag row;
        row.id = qint32(id);
        row.userid = poster;
        row.status = status;
        row.type = type;
        row.content = message.content;
        row.postDate = message.addTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        row.showDate = QStringLiteral("昨天 ") + message.addTime.toString(QStringLiteral("hh:mm"));
        // Marked verified in the row; another member's message shows it as verified, the member's
        // own shows it as not.
        row.isauth = 1;
        row.sourceIcon = 10;
        return row;
    }

    // The member must already exist, since memberById's result is used unchecked. The tests below
    // expect phone types 2 and 3 to read as "(白班)" and "(晚班)", the telephone to be split 4-4 and
    // the mobiles 3-4-4.
    void giveContact(qint32 userId, int role = 0) {
        FakeMember* member = env->state().memberById(userId);
        member->role = role;
        member->profile.insert(QStringLiteral("telephone"), QStringLiteral("57112345"));
        member->profile.insert(QStringLiteral("cellphone"), QStringLiteral("13800001111"));
        member->profile.insert(QStringLiteral("mphone1Type"), 2);
        member->profile.insert(QStringLiteral("mobilephone2"), QStringLiteral("13900002222"));
        member->profile.insert(QStringLiteral("mphone2Type"), 3);
        member->profile.insert(QStringLiteral("refundRule"), QStringLiteral("三天内可退"));
        member->profile.insert(QStringLiteral("balanceCycle"), QStringLiteral("月结"));
        member->profile.insert(QStringLiteral("promise"), 1);
        member->profile.insert(QStringLiteral("userCode"), 880001);
        member->profile.insert(QStringLiteral("title"), QStringLiteral("金牌会员"));
    }

    // Waits for the contact read to finish, then runs queued events so its reply is in the widgets
    // on return; EXPECT rather than ASSERT still hands back the dialog after a timeout.
    std::unique_ptr<TfrmShowInfo> open(const std::optional<postinfo2_tag>& row) {
        auto dialog = std::make_unique<TfrmShowInfo>(*adapter, row);
        dialog->show();
        EXPECT_TRUE(waitIdle(REQ_GET_CONTACT));
        QCoreApplication::processEvents();
        return dialog;
    }

    bool waitUpdate() { return waitIdle(REQ_UPDATE_DATA); }

    // What the dialog says about the poster's contact data beside the data itself; empty when it
    // says nothing.
    static QString contactState(const TfrmShowInfo& dialog) {
        // A missing or hidden label both count as saying nothing.
        const auto* label = dialog.findChild<QLabel*>(QStringLiteral("lblContactState"));
        return label && label->isVisible() ? label->text() : QString();
    }
};

// Role 0 viewing a message of their own: no chat, but deal, delete and view-repeat links, and the
// contact fields filled and formatted.
TEST_F(DetailDialogTest, OwnMessageShowsItsLinksAndContact) {
    logIn(0, 0x1FF);
    giveContact(memberId);
    const postinfo2_tag row = posterMessage(memberId, 0);
    auto dialog = open(row);
    EXPECT_TRUE(dialog->btnChat->isHidden());
    EXPECT_FALSE(dialog->btnViewRepeat->isHidden());
    EXPECT_FALSE(dialog->DealSText->isHidden());
    EXPECT_FALSE(dialog->DelSText->isHidden());
    EXPECT_EQ(dialog->CaptionSText->text(), QStringLiteral("自己发布,点击查看详细资料"));
    EXPECT_EQ(dialog->lblUserid->text(), QStringLiteral("880001"));
    EXPECT_EQ(dialog->lblLevel->text(), QStringLiteral("金牌会员"));
    EXPECT_EQ(dialog->lblPhone->text(), QStringLiteral("5711 2345"));
    EXPECT_EQ(dialog->lblMobilephone->text(),
              QStringLiteral("138 0000 1111(白班),139 0000 2222(晚班)"));
    EXPECT_EQ(dialog->lblPromise->text(), QStringLiteral("已提交承诺书"));
    EXPECT_EQ(dialog->lblAuth->text(), QStringLiteral("此用户资料未验证"));  // own record: 0
    EXPECT_EQ(dialog->lblRefundRule->text(), QStringLiteral("三天内可退"));
    EXPECT_EQ(dialog->redtContent->toPlainText(),
              QStringLiteral("宁波到上海 拼箱 5方\n联系 王先生"));
    // Five days old: the real day, not yesterday's.
    EXPECT_EQ(dialog->TimeSText->text(), QStringLiteral("发布时间: ") + row.postDate.left(16));
    EXPECT_EQ(dialog->captionStrip->text(), QStringLiteral("T o v a n"));
    // Profile values must show as plain text, never as rich text.
    for (QLabel* label : {dialog->lblUserid, dialog->lblPhone, dialog->lblRefundRule})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // Deal: the service confirms, the member is told.
    emit dialog->DealSText->clicked();
    // The click sends an update; events are run after the wait so the confirmation box has been
    // shown.
    ASSERT_TRUE(waitUpdate());
    QCoreApplication::processEvents();
    EXPECT_EQ(lastBox(), QStringLiteral("状态修改成功，状态会立即全网更新"));
    EXPECT_EQ(env->state().message(row.id)->status, 1);
    const QMap<QString, QString> sent = env->service().requestsFor(kUpdate).value(0).formValues();
    // A deal sends action 1 and, outside the view checked in the next test, no type field.
    EXPECT_EQ(sent.value(QStringLiteral("action")), QStringLiteral("1"));
    EXPECT_FALSE(sent.contains(QStringLiteral("type")));
}

// With view 11 selected and a message of type 10, a delete sends action 2 with type and newType
// both 10, and the message leaves the fake state.
TEST_F(DetailDialogTest, DeleteInTheBlankBoxViewSendsItsKind) {
    logIn(0, 0x1FF);
    state->mCurType = 11;
    const postinfo2_tag row = posterMessage(memberId, 0, 10);
    auto dialog = open(row);
    emit dialog->DelSText->clicked();
    ASSERT_TRUE(waitUpdate());
    const QMap<QString, QString> sent = env->service().requestsFor(kUpdate).value(0).formValues();
    EXPECT_EQ(sent.value(QStringLiteral("action")), QStringLiteral("2"));
    EXPECT_EQ(sent.value(QStringLiteral("type")), QStringLiteral("10"));
    EXPECT_EQ(sent.value(QStringLiteral("newType")), QStringLiteral("10"));
    EXPECT_FALSE(env->state().message(row.id).has_value());
}

// View-repeat is hidden only when a privileged poster is seen by a plain viewer; change-type and
// permission buttons show only to viewer role 3.
TEST_F(DetailDialogTest, AnotherMembersMessage) {
    const struct {
        const char* name;
        int viewerRole;
        int posterRole;
        bool viewRepeat;
    } cases[] = {
        {"plain poster", 0, 0, true},
        {"privileged poster", 0, 3, false},
        {"privileged viewer", 3, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts from empty state and a fresh log-in, so members and messages from
        // earlier passes don't count.
        env->state().clear();
        logIn(c.viewerRole, 0x1FF);
        const qint32 poster = addMember(QStringLiteral("poster"));
        giveContact(poster, c.posterRole);
        auto dialog = open(posterMessage(poster, 0));
        EXPECT_FALSE(dialog->btnChat->isHidden());
        EXPECT_TRUE(dialog->DealSText->isHidden());
        EXPECT_TRUE(dialog->DelSText->isHidden());
        EXPECT_EQ(dialog->btnViewRepeat->isHidden(), !c.viewRepeat);
        EXPECT_EQ(dialog->lblAuth->text(), QStringLiteral("此用户资料已验证"));
        EXPECT_EQ(dialog->CaptionSText->text(), QStringLiteral("手机发布,点击查看详细资料"));
        EXPECT_EQ(dialog->btnChangeType->isHidden(), c.viewerRole != 3);
        EXPECT_EQ(dialog->btnSetPermission->isHidden(), c.viewerRole != 3);
    }
}

// While the service does not answer, the details show what the row says at once: the text, and
// whose message it is (another member's offers no "成交"/"删除"; the member's own offers them and
// "查看重发"), and say that the contact data is loading, then why it is missing, in the dialog.
// An answer that comes after the member closed the details shows nothing at all.
TEST_F(DetailDialogTest, WithoutTheContactDataTheRowDecidesAndTheDialogSaysWhy) {
    // A real application setup, so showing, activating and key presses go through as for a member.
    MemberPath::setUpApplication();
    logIn(0, 0x1FF);
    const qint32 poster = addMember(QStringLiteral("poster"));
    giveContact(poster);
    giveContact(memberId);
    // A reply that closes without an answer makes the read fail as a network error.
    FakeReply dropped;
    dropped.closeWithoutReply = true;

    const struct {
        const char* name;
        qint32 posterId;
        bool links;
        bool viewRepeat;
        bool chat;
    } cases[] = {
        {"another member's message", poster, false, false, true},
        {"the member's own message", memberId, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxRecorder::clear();
        // The service takes the request and drops it, once the test lets it.
        env->service().script(kContact, dropped);
        env->service().holdReplies();
        // Counted before the dialog opens so the wait below proves this dialog has asked before
        // the loading note is checked.
        const qsizetype asked = env->service().requestsFor(kContact).size();
        auto dialog = std::make_unique<TfrmShowInfo>(*adapter, posterMessage(c.posterId, 0));
        ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return env->service().requestsFor(kContact).size() == asked + 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->redtContent->toPlainText(),
                  QStringLiteral("宁波到上海 拼箱 5方\n联系 王先生"));
        EXPECT_EQ(dialog->DealSText->isVisible(), c.links);
        EXPECT_EQ(dialog->DelSText->isVisible(), c.links);
        EXPECT_EQ(dialog->btnViewRepeat->isVisible(), c.viewRepeat);
        EXPECT_EQ(dialog->btnChat->isVisible(), c.chat);
        EXPECT_EQ(dialog->CaptionSText->text().startsWith(QStringLiteral("自己发布")),
                  c.posterId == memberId);
        EXPECT_EQ(contactState(*dialog), QStringLiteral("正在读取用户资料…"));

        // The request is dropped: the dialog says so, and no box interrupts.
        env->service().releaseReplies();
        // Releasing lets the dropped reply through; the read ends in failure.
        ASSERT_TRUE(waitIdle(REQ_GET_CONTACT));
        QCoreApplication::processEvents();
        EXPECT_EQ(contactState(*dialog), QStringLiteral("用户资料读取失败：网络异常"));
        EXPECT_EQ(dialog->DealSText->isVisible(), c.links);
        // A failed read fills no contact field, and the links the row decided stay as they were.
        EXPECT_TRUE(dialog->lblUserid->text().isEmpty());
        // The streamed text names the box if one appeared.
        EXPECT_EQ(BoxRecorder::count(), 0) << lastBox().toStdString();
        // Escape only hides the dialog; the pointer keeps it until the pass ends.
        MemberPath::pressKey(Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
    }

    // Closed before the service answered: the late failure shows no box.
    BoxRecorder::clear();
    env->service().script(kContact, dropped);
    env->service().holdReplies();
    const qsizetype asked = env->service().requestsFor(kContact).size();
    auto closed = std::make_unique<TfrmShowInfo>(*adapter, posterMessage(poster, 0));
    ASSERT_TRUE(MemberPath::showAndActivate(closed.get()));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return env->service().requestsFor(kContact).size() == asked + 1; }));
    MemberPath::pressKey(Qt::Key_Escape);
    ASSERT_FALSE(closed->isVisible());
    // Destroyed before the reply is released, so the late failure has no dialog to land in.
    closed.reset();
    env->service().releaseReplies();
    ASSERT_TRUE(waitIdle(REQ_GET_CONTACT));
    QCoreApplication::processEvents();
    EXPECT_EQ(BoxRecorder::count(), 0) << lastBox().toStdString();

    // Once the service answers, the contact data replaces the note.
    auto answered = open(posterMessage(poster, 0));
    EXPECT_EQ(contactState(*answered), QString());
    EXPECT_EQ(answered->lblUserid->text(), QStringLiteral("880001"));
    // Another member's message, so deal stays hidden with the contact data in too.
    EXPECT_TRUE(answered->DealSText->isHidden());
}

// Status 1 is a dealt message; the dialog is shown without waiting, so the first checks run before
// the contact read ends.
TEST_F(DetailDialogTest, DealtMessageShowsItsRedPrefixAndCannotChange) {
    logIn(0, 0x1FF);
    const postinfo2_tag row = posterMessage(memberId, 1);
    auto dialog = std::make_unique<TfrmShowInfo>(*adapter, row);
    dialog->show();
    // A dealt message offers no status links, before the contact data too; a link that still
    // got a click changes nothing.
    EXPECT_TRUE(dialog->DealSText->isHidden());
    EXPECT_TRUE(dialog->DelSText->isHidden());
    // Emitting clicked reaches the handler even though the link is hidden; only a box answers.
    emit dialog->DelSText->clicked();
    EXPECT_EQ(lastBox(), QStringLiteral("状态不能修改"));
    ASSERT_TRUE(waitIdle(REQ_GET_CONTACT));
    QCoreApplication::processEvents();
    // Still no update after the read, and the link stays hidden.
    EXPECT_TRUE(env->service().requestsFor(kUpdate).isEmpty());
    EXPECT_TRUE(dialog->DealSText->isHidden());
    const QString prefix = QStringLiteral("[信息已成交] ");
    EXPECT_TRUE(dialog->redtContent->toPlainText().startsWith(prefix));
    // Each format range starting inside the prefix must be red and bold, every later one neither;
    // with the first range exactly the prefix's length, the prefix forms one range.
    const QTextBlock block = dialog->redtContent->document()->firstBlock();
    for (const QTextLayout::FormatRange& range : block.textFormats()) {
        const bool inPrefix = range.start < prefix.size();
        EXPECT_EQ(range.format.foreground().color() == QColor(Qt::red), inPrefix) << range.start;
        EXPECT_EQ(range.format.fontWeight() == QFont::Bold, inPrefix) << range.start;
    }
    EXPECT_EQ(block.textFormats().first().length, prefix.size());
}

// Viewer role 3 may change types.
TEST_F(DetailDialogTest, TypeChangeNeedsAChosenTypeAndAConfirmation) {
    logIn(3, 0x1FF);
    const qint32 poster = addMember(QStringLiteral("poster"));
    {
        // A "飞箱" message opens with no type chosen: nothing is sent.
        auto dialog = open(posterMessage(poster, 0, 10));
        EXPECT_EQ(dialog->cboType->currentIndex(), -1);
        dialog->btnChangeType->click();
        EXPECT_EQ(lastBox(), QStringLiteral("请先选择新的信息类型"));
        EXPECT_TRUE(env->service().requestsFor(kUpdate).isEmpty());
    }
    const postinfo2_tag row = posterMessage(poster, 0, 1);
    auto dialog = open(row);
    // Type 1 opens on entry 0; the confirmation text shows entry 0 is "拼箱" and entry 1 "散货".
    EXPECT_EQ(dialog->cboType->currentIndex(), 0);
    dialog->btnChangeType->click();
    EXPECT_EQ(lastBox(), QStringLiteral("信息类型没有变更，不需要提交"));

    dialog->cboType->setCurrentIndex(1);
    // Refusing still records the confirmation box, but nothing is sent.
    BoxRecorder::setAnswer(MessageBoxService::IdNo);
    dialog->btnChangeType->click();
    EXPECT_EQ(lastBox(), QStringLiteral("确定变更， 拼箱 --> 散货"));
    EXPECT_TRUE(env->service().requestsFor(kUpdate).isEmpty());

    // Answer 0 lets the change go through.
    BoxRecorder::setAnswer(0);
    dialog->btnChangeType->click();
    ASSERT_TRUE(waitUpdate());
    QCoreApplication::processEvents();
    EXPECT_EQ(lastBox(), QStringLiteral("状态修改成功，状态会立即全网更新"));
    EXPECT_EQ(env->state().message(row.id)->type, 2);
    const QMap<QString, QString> sent = env->service().requestsFor(kUpdate).value(0).formValues();
    // A type change sends action 3 with the old type and the new one.
    EXPECT_EQ(sent.value(QStringLiteral("action")), QStringLiteral("3"));
    EXPECT_EQ(sent.value(QStringLiteral("type")), QStringLiteral("1"));
    EXPECT_EQ(sent.value(QStringLiteral("newType")), QStringLiteral("2"));
}

TEST_F(DetailDialogTest, TheKindListShowsEachKindWhole) {
    MemberPath::setUpApplication();
    logIn(3, 0x1FF);
    auto dialog = open(posterMessage(addMember(QStringLiteral("poster")), 0, 2));
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    int checked = 0;
    // The helper reports list entries shown clipped; an empty string means every entry is whole.
    EXPECT_EQ(DropDownCheck::clippedItems(dialog.get(), &checked).toStdString(), "");
    EXPECT_EQ(checked, 1);
}

// After a change of type the dialog starts from the new type: the same choice again is no
// change, and the next change names the new type as the old one.
TEST_F(DetailDialogTest, AChangedTypeIsTheTypeOfTheNextChange) {
    // The type is chosen through the real popup with the mouse and keys, not by setting the index.
    MemberPath::setUpApplication();
    logIn(3, 0x1FF);
    const qint32 poster = addMember(QStringLiteral("poster"));
    const postinfo2_tag row = posterMessage(poster, 0, 1);
    auto dialog = open(row);
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    // The member opens the list of types and takes the one below the current one.
    const auto chooseNextType = [&] {
        QTest::mouseClick(dialog->cboType, Qt::LeftButton);
        MemberPath::pressKey(Qt::Key_Down);
        MemberPath::pressKey(Qt::Key_Return);
    };

    chooseNextType();
    ASSERT_EQ(dialog->cboType->currentText(), QStringLiteral("散货"));
    QTest::mouseClick(dialog->btnChangeType, Qt::LeftButton);
    EXPECT_EQ(lastBox(), QStringLiteral("确定变更， 拼箱 --> 散货"));
    ASSERT_TRUE(waitUpdate());
    QCoreApplication::processEvents();
    EXPECT_EQ(lastBox(), QStringLiteral("状态修改成功，状态会立即全网更新"));
    EXPECT_EQ(env->state().message(row.id)->type, 2);

    // The same entry again is now no change, and still only one update was sent.
    QTest::mouseClick(dialog->btnChangeType, Qt::LeftButton);
    EXPECT_EQ(lastBox(), QStringLiteral("信息类型没有变更，不需要提交"));
    EXPECT_EQ(env->service().requestsFor(kUpdate).size(), 1);

    chooseNextType();
    ASSERT_EQ(dialog->cboType->currentText(), QStringLiteral("铁路"));
    // Refused, so the count stays at one; the answer is set back to 0 before the test ends.
    BoxRecorder::setAnswer(MessageBoxService::IdNo);
    QTest::mouseClick(dialog->btnChangeType, Qt::LeftButton);
    EXPECT_EQ(lastBox(), QStringLiteral("确定变更， 散货 --> 铁路"));
    BoxRecorder::setAnswer(0);
    EXPECT_EQ(env->service().requestsFor(kUpdate).size(), 1);
}

TEST_F(DetailDialogTest, ProfileAndChatGoWhereTheyBelong) {
    logIn(0, 0x1FF);
    const qint32 poster = addMember(QStringLiteral("poster"));
    DialogHooksGuard hooks;
    QString profileName = QStringLiteral("unset");
    qint64 profileId = 0;
    // Records what the dialog hands the profile hook.
    DialogHooks::instance().memberProfile = [&](QWidget*, const QString& name, qint64 id) {
        profileName = name;
        profileId = id;
    };
    auto dialog = open(posterMessage(poster, 0));
    emit dialog->CaptionSText->clicked();
    // The hook gets an empty name and the poster's id.
    EXPECT_EQ(profileName, QString());
    EXPECT_EQ(profileId, poster);
    dialog->btnChat->click();
    // Chat first asks the service for the poster's name.
    ASSERT_TRUE(waitIdle(REQ_GET_USER_NAME));
    EXPECT_EQ(adapter->userNameRequest().mPara.userid, poster);
    // With the hook cleared, a second click on the caption must go through with no hook set.
    DialogHooks::instance().memberProfile = nullptr;
    emit dialog->CaptionSText->clicked();
}

// With no row there is nothing to read: no contact request, empty fields.
TEST_F(DetailDialogTest, WithoutASelectionNothingIsAsked) {
    logIn(0, 0x1FF);
    auto dialog = open(std::nullopt);
    EXPECT_TRUE(env->service().requestsFor(kContact).isEmpty());
    EXPECT_TRUE(dialog->lblUserid->text().isEmpty());
}

// The first dialog's read is held and the dialog destroyed; a second dialog for another poster
// asks too. Its fields must stay empty, and the service must have seen two contact requests.
TEST_F(DetailDialogTest, LateContactDataIsDropped) {
    logIn(0, 0x1FF);
    const qint32 first = addMember(QStringLiteral("first"));
    const qint32 second = addMember(QStringLiteral("second"));
    giveContact(first);
    env->service().holdReplies();
    auto closed = std::make_unique<TfrmShowInfo>(*adapter, posterMessage(first, 0));
    closed->show();
    ASSERT_TRUE(env->service().waitForRequests(1, std::chrono::seconds(10)));
    closed.reset();
    // A detail dialog for another poster opens meanwhile: the first poster's phone numbers
    // must never show in it.
    auto open = std::make_unique<TfrmShowInfo>(*adapter, posterMessage(second, 0));
    open->show();
    // The failure reply is set after both requests were made, then released.
    env->service().script(kContact, FakeReply::service(203, {}, QStringLiteral("token invalid")));
    env->service().releaseReplies();
    ASSERT_TRUE(waitIdle(REQ_GET_CONTACT));
    QCoreApplication::processEvents();
    EXPECT_TRUE(open->lblPhone->text().isEmpty());
    EXPECT_TRUE(open->lblUserid->text().isEmpty());
    EXPECT_EQ(env->service().requestsFor(kContact).size(), 2);
}

TEST_F(DetailDialogTest, HookOpensTheSelectedMessage) {
    // No main window in this test: the hook then opens nothing and returns.
    DialogHooksGuard hooks;
    installPublishHooks();
    ASSERT_TRUE(bool(DialogHooks::instance().messageDetail));
    ASSERT_TRUE(bool(DialogHooks::instance().publish));
    DialogHooks::instance().messageDetail(nullptr);
    DialogHooks::instance().publish(nullptr);
}

// A dealt message with a long three-line text and a second telephone, seen by a role-3 viewer.
TEST_F(DetailDialogTest, Screenshot) {
    logIn(3, 0x1FF);
    const qint32 poster = addMember(QStringLiteral("poster"));
    giveContact(poster);
    env->state().memberById(poster)->profile.insert(QStringLiteral("telephone2"),
                                                    QStringLiteral("02188886666"));
    postinfo2_tag row = posterMessage(poster, 1);
    row.content = QStringLiteral(
        "宁波北仑 → 上海洋山 拼箱 5方 今天下午装货\n"
        "要求：带尾板车 价格面议\n联系人 王先生 13800001111");
    auto dialog = open(row);
    screenshot(dialog.get(), QStringLiteral("detail"));
}

}  // namespace
