// The member's publications outlive the publish dialog: a publish whose result is unknown is
// checked to its end after the dialog closed, a copy the service stores late or twice is told
// and removed only when the member says so, and a failed repeat schedule is told as such.
// Choosing a history entry keeps its kind and leaves what the member typed one undo away.
#include "tests/gui/publish/PublishGuiSupport.h"

#include "gui/publish/PublishHooks.h"
#include "gui/publish/PublishSession.h"
#include "gui/publish/TfrmChoHistories.h"
#include "gui/publish/TfrmUpload.h"
#include "tests/gui/MemberPath.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

constexpr int AllRights = 0x1FF;
const QByteArray kUpload = "/vd/msg/upload/v2";
const QByteArray kRepeat = "/vd/msg/put_repeat_upload/v2";
const QByteArray kSelfMsgs = "/vd/msg/get_self_msgs";
const QByteArray kRepeatList = "/vd/msg/get_repeat_upload_status";
const QByteArray kUpdate = "/vd/msg/update";
constexpr int Later = 60000;  // a pause the test's clock holds until it moves on

// The session's clock: pauses of a moment run at once, the long ones wait for advance().
struct TestClock {
    QList<QPointer<QTimer>> held;
    void start(QTimer& timer, int ms) {
        timer.stop();
        if (ms == 0)
            timer.start(0);
        else
            held.append(&timer);
    }
    void advance() {
        const QList<QPointer<QTimer>> due = std::exchange(held, {});
        for (const QPointer<QTimer>& timer : due) {
            if (timer)
                timer->start(0);
        }
    }
};

// Puts the fake's handlers back at the end.
struct HandlersGuard {
    FakeService& service;
    FakeService::Handler upload = service.handler(kUpload);
    FakeService::Handler repeat = service.handler(kRepeat);
    FakeService::Handler selfMsgs = service.handler(kSelfMsgs);
    ~HandlersGuard() {
        service.setHandler(kUpload, upload);
        service.setHandler(kRepeat, repeat);
        service.setHandler(kSelfMsgs, selfMsgs);
    }
};

// The first request to a path gets no answer in time; the service stores it only when the test
// says so (storeHeld). Later requests are served as usual.
FakeService::Handler holdFirst(FakeService::Handler usual) {
    auto first = std::make_shared<std::atomic<bool>>(true);
    return [first, usual](const FakeRequest& request) {
        if (first->exchange(false)) {
            FakeReply late = FakeReply::service(0, 1);
            late.delayMs = 60000;
            return late;
        }
        return usual(request);
    };
}

class PublishSessionTest : public PublishGuiTest {
protected:
    void SetUp() override {
        PublishGuiTest::SetUp();
        MemberPath::setUpApplication();
        owner = std::make_unique<QObject>();
    }
    void TearDown() override {
        dialog.reset();
        owner.reset();  // the session goes with the window that owns it
        BoxRecorder::setAnswer(0);
        PublishGuiTest::TearDown();
    }

    // The session the publish hook gives the main window, on the test's clock.
    PublishSession& session() {
        PublishSession::Options options;
        options.now = [this] { return clock; };
        options.checkDelaysMs = checkDelays;
        options.watchDelaysMs = watchDelays;
        options.repeatCheckDelayMs = Later;
        options.repeatListTimeoutMs = Later;
        options.startTimer = [this](QTimer& timer, int ms) { testClock.start(timer, ms); };
        return publishSessionFor(*adapter, owner.get(), options);
    }

    // Opens the publish dialog as the main window does, shown and active.
    TfrmUpload& openDialog() {
        dialog = std::make_unique<TfrmUpload>(session());
        EXPECT_TRUE(MemberPath::showAndActivate(dialog.get()));
        return *dialog;
    }

    // Escape, and the dialog goes as after its modal run.
    void closeDialog() {
        ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
        MemberPath::pressKey(Qt::Key_Escape);
        ASSERT_FALSE(dialog->isVisible());
        dialog.reset();
    }

    void typeAndPress(const QString& text) {
        QTest::mouseClick(dialog->txtContent->viewport(), Qt::LeftButton);
        MemberPath::typeText(text);
        QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
    }

    // Has the service store the request it held back.
    void storeHeld(const QByteArray& path, const FakeService::Handler& usual) {
        const QList<FakeRequest> requests = env->service().requestsFor(path);
        ASSERT_FALSE(requests.isEmpty());
        usual(requests.first());
    }

    bool waitForBoxes(int count) {
        return TestSupport::waitFor([&] { return BoxRecorder::count() >= count; });
    }

    QList<FakeMessage> stored() const { return env->state().messages(); }
    int requests(const QByteArray& path) const {
        return int(env->service().requestsFor(path).size());
    }

    std::unique_ptr<QObject> owner;
    std::unique_ptr<TfrmUpload> dialog;
    TestClock testClock;
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1765700000);
    QList<int> checkDelays = {0, Later};
    QList<int> watchDelays = {Later, Later};
};

}  // namespace

// --- closing the dialog while the result is unknown ---------------------------------------------

// The upload is held past the client's patience; the member closes the dialog while the result
// is unknown, opens it again and types the same text. The new dialog says the check goes on, a
// publish asks first, and the check ends after the dialog closed again: one post.
TEST_F(PublishSessionTest, AClosedDialogsPublishIsStillCheckedAndTheNextOneAsksFirst) {
    logIn(0, AllRights);
    adapter->postDataRequest().mTimeouts.receiveTimeout = 1500;
    HandlersGuard handlers{env->service()};
    env->service().setHandler(kUpload, holdFirst(handlers.upload));
    openDialog();
    const QString text = QStringLiteral("上海到宁波 关窗后仍核对");
    typeAndPress(text);
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return dialog->publishState() == PublishCheck::State::Waiting && requests(kSelfMsgs) == 1;
    }));
    EXPECT_EQ(dialog->lblOutcome->text(),
              QStringLiteral("发布结果未知，服务器可能仍在处理，稍后再核对…"));
    closeDialog();

    openDialog();
    EXPECT_TRUE(dialog->lblOutcome->isVisible());
    EXPECT_EQ(dialog->lblOutcome->text(), PublishSession::stillCheckingNote());
    EXPECT_TRUE(dialog->btnMulti->isEnabled());
    BoxRecorder::setAnswer(MessageBoxService::IdNo);
    typeAndPress(text);
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("发布两次"))) << lastBox().toStdString();
    EXPECT_EQ(requests(kUpload), 1);
    closeDialog();

    // The service stores what it held; the next look, with no dialog open, finds it.
    storeHeld(kUpload, handlers.upload);
    BoxRecorder::clear();
    testClock.advance();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !session().check().busy(); }));
    EXPECT_EQ(session().lastOutcome(), PublishCheck::Outcome::Found);
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_EQ(boxTexts(), QStringList{text});
    EXPECT_EQ(requests(kUpload), 1);
    EXPECT_EQ(stored().size(), 1);
}

// --- a copy stored after the last look, or stored twice -----------------------------------------

// The service stores the held upload only after the last look said "not published" and the
// member, as invited, published again: two copies. A later look tells the member and removes
// the extra copy only when the member says so.
TEST_F(PublishSessionTest, ACopyStoredAfterTheLastLookIsToldAndRemovedOnlyWhenAsked) {
    const struct {
        const char* name;
        int answer;
        int left;
    } cases[] = {
        {"the member removes it", MessageBoxService::IdYes, 1},
        {"the member keeps both", MessageBoxService::IdNo, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        env->service().clearRequests();
        BoxRecorder::clear();
        state->mFirstPublish = true;
        owner = std::make_unique<QObject>();
        logIn(0, AllRights);
        adapter->postDataRequest().mTimeouts.receiveTimeout = 1500;
        HandlersGuard handlers{env->service()};
        env->service().setHandler(kUpload, holdFirst(handlers.upload));
        checkDelays = {0};
        openDialog();
        const QString text = QStringLiteral("宁波到上海 最后一次核对之后才保存");
        BoxRecorder::setAnswer(0);
        typeAndPress(text);
        ASSERT_TRUE(waitForBoxes(1));
        EXPECT_EQ(boxTexts(),
                  QStringList{QStringLiteral("已核对：信息没有发布成功，您可以再次发布")});
        ASSERT_TRUE(TestSupport::waitFor([&] { return dialog->btnMulti->isEnabled(); }));

        // As invited: "发布" again, and this one is answered.
        QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
        ASSERT_TRUE(waitForBoxes(2));
        EXPECT_EQ(lastBox(), text);
        ASSERT_EQ(stored().size(), 1);
        const qint32 kept = stored().first().id;
        storeHeld(kUpload, handlers.upload);
        ASSERT_EQ(stored().size(), 2);

        BoxRecorder::setAnswer(c.answer);
        testClock.advance();
        ASSERT_TRUE(waitForBoxes(3));
        EXPECT_TRUE(lastBox().contains(QStringLiteral("同一条信息发布了2次")))
            << lastBox().toStdString();
        EXPECT_TRUE(lastBox().contains(text));
        ASSERT_TRUE(waitIdle(REQ_UPDATE_DATA));
        EXPECT_EQ(requests(kUpdate), c.left == 1 ? 1 : 0);
        ASSERT_EQ(stored().size(), c.left);
        if (c.left == 1) {
            EXPECT_EQ(stored().first().id, kept);
        }
        // Told once: later looks ask nothing more.
        testClock.advance();
        EXPECT_EQ(BoxRecorder::count(), 3);
        dialog.reset();
    }
}

// Told "not published" after the last look, the member waits; the service stores the upload
// later all the same, and the next look says so, so the member does not publish it again.
TEST_F(PublishSessionTest, AMessageStoredAfterTheLastLookIsToldAsPublished) {
    logIn(0, AllRights);
    adapter->postDataRequest().mTimeouts.receiveTimeout = 1500;
    HandlersGuard handlers{env->service()};
    env->service().setHandler(kUpload, holdFirst(handlers.upload));
    checkDelays = {0};
    openDialog();
    const QString text = QStringLiteral("广州到深圳 迟到的信息");
    typeAndPress(text);
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_EQ(lastBox(), QStringLiteral("已核对：信息没有发布成功，您可以再次发布"));
    storeHeld(kUpload, handlers.upload);
    testClock.advance();
    ASSERT_TRUE(waitForBoxes(2));
    EXPECT_TRUE(
        lastBox().startsWith(QStringLiteral("刚才核对时没有找到的信息，服务器稍后已经发布")))
        << lastBox().toStdString();
    EXPECT_TRUE(lastBox().contains(text)) << lastBox().toStdString();
    // Later looks say nothing more while there is one copy.
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return !session().watching() || testClock.held.size() == 1; }));
    testClock.advance();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !session().watching(); }));
    EXPECT_EQ(BoxRecorder::count(), 2);
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(requests(kUpload), 1);
}

// A service that stores one upload twice (once before the client's look, once after): the look
// finds the message, and a later one finds the second copy, which goes when the member says so.
TEST_F(PublishSessionTest, AnUploadStoredTwiceIsToldAndTheSecondCopyRemoved) {
    logIn(0, AllRights);
    adapter->postDataRequest().mTimeouts.receiveTimeout = 1500;
    HandlersGuard handlers{env->service()};
    env->service().setHandler(kUpload, holdFirst(handlers.upload));
    checkDelays = {Later};
    openDialog();
    const QString text = QStringLiteral("天津到青岛 服务器存了两次");
    typeAndPress(text);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return session().check().state() == PublishCheck::State::Waiting; }));
    storeHeld(kUpload, handlers.upload);
    const qint32 first = stored().first().id;
    testClock.advance();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !session().check().busy(); }));
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_EQ(boxTexts(), QStringList{text});

    storeHeld(kUpload, handlers.upload);
    ASSERT_EQ(stored().size(), 2);
    BoxRecorder::setAnswer(MessageBoxService::IdYes);
    testClock.advance();
    ASSERT_TRUE(waitForBoxes(2));
    EXPECT_TRUE(lastBox().contains(QStringLiteral("要删除多出的1条吗"))) << lastBox().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return stored().size() == 1; }));
    EXPECT_EQ(stored().first().id, first);
    EXPECT_EQ(requests(kUpload), 1);
}

// --- a repeat schedule that fails --------------------------------------------------------------

// The message is published; its schedule (every minute, 50 times) is refused, or its answer never
// comes though the service stores it. The member is told about the schedule, not a bare network
// error; it is looked for among the repeat posts and offered again only when it is not there.
TEST_F(PublishSessionTest, AFailedRepeatScheduleIsToldCheckedAndOfferedAgain) {
    const struct {
        const char* name;
        bool held;  // no answer in time, stored by the service meanwhile
    } cases[] = {{"refused", false}, {"held", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        env->service().clearRequests();
        BoxRecorder::clear();
        state->mFirstPublish = true;
        owner = std::make_unique<QObject>();
        logIn(0, AllRights);
        adapter->repeatPostRequest().mTimeouts.receiveTimeout = 1500;
        HandlersGuard handlers{env->service()};
        if (c.held)
            env->service().setHandler(kRepeat, holdFirst(handlers.repeat));
        else
            env->service().script(kRepeat,
                                  FakeReply::service(204, {}, QStringLiteral("para error")));
        TfrmUpload& window = openDialog();
        window.cboRepeat->setCurrentIndex(1);
        emit window.cboRepeat->activated(1);
        window.cboRepeatCount->setCurrentIndex(
            window.cboRepeatCount->findText(QStringLiteral("一共重复50次")));
        const QString text = QStringLiteral("郑州到西安 每分钟重发");
        BoxRecorder::setAnswer(MessageBoxService::IdYes);
        typeAndPress(text);
        if (c.held) {
            ASSERT_TRUE(TestSupport::waitFor(
                [&] { return session().repeatState() == PublishSession::RepeatState::Failed; }));
            EXPECT_EQ(boxTexts(), QStringList{text});
            EXPECT_EQ(window.lblOutcome->text(),
                      PublishSession::repeatNote(PublishSession::RepeatState::Failed));
            storeHeld(kRepeat, handlers.repeat);
            testClock.advance();
        }
        ASSERT_TRUE(TestSupport::waitFor([&] {
            const PublishSession::RepeatState now = session().repeatState();
            return now == PublishSession::RepeatState::Found ||
                   now == PublishSession::RepeatState::Stored;
        }));
        ASSERT_TRUE(waitIdle(REQ_REPEAT_POST));
        const QList<FakeRepeatPost> repeats = env->state().repeatPosts(memberId);
        ASSERT_EQ(repeats.size(), 1);
        EXPECT_EQ(repeats[0].timeInterval, 60);
        EXPECT_EQ(repeats[0].times, 50);
        EXPECT_EQ(requests(kRepeatList), 1);
        PublishSession::RepeatOrder order;
        order.interval = 60;
        order.times = 50;
        order.timeType = 1;
        // Refused: offered again (and set, as the member said yes). Held and stored: found, not
        // offered; the note says it is set.
        QStringList expected{text};
        if (!c.held)
            expected.append(PublishSession::repeatAgainQuestion(order));
        EXPECT_EQ(boxTexts(), expected);
        EXPECT_EQ(requests(kRepeat), c.held ? 1 : 2);
        if (c.held) {
            EXPECT_EQ(window.lblOutcome->text(), QStringLiteral("已核对：自动重发已经设置"));
        }
        dialog.reset();
    }
}

// --- history entries ----------------------------------------------------------------------------

// A history entry replaces the typed text as one edit: Ctrl+Z in the text gives it back, from the
// pop-up list and from the history dialog alike.
TEST_F(PublishSessionTest, ChoosingAHistoryEntryLeavesTheTypedTextOneUndoAway) {
    logIn(0, AllRights);
    util->AddSelfPost(QStringLiteral("旧信息 第一行\n第二行"), 2);
    const struct {
        const char* name;
        bool picker;
    } cases[] = {{"pop-up list", false}, {"history dialog", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmUpload& window = openDialog();
        const QString typed = QStringLiteral("我刚打的字");
        QTest::mouseClick(window.txtContent->viewport(), Qt::LeftButton);
        MemberPath::typeText(typed);
        if (c.picker) {
            bool picked = false;
            QTimer::singleShot(0, [&] {
                auto* picker = qobject_cast<TfrmChoHistories*>(QApplication::activeModalWidget());
                ASSERT_NE(picker, nullptr);
                picker->lstHistories->setCurrentRow(0);
                QTest::mouseClick(picker->btnOK, Qt::LeftButton);
                picked = true;
            });
            QTest::mouseClick(window.btnHistories, Qt::LeftButton);
            ASSERT_TRUE(picked);
            // The window manager gives the keyboard back to the dialog.
            ASSERT_TRUE(MemberPath::showAndActivate(&window));
        } else {
            QTest::mouseClick(window.btnHistPopup, Qt::LeftButton);
            ASSERT_TRUE(window.pnlPopup->isVisible());
            QListWidget* list = window.lstMessage;
            const QPoint at = list->visualItemRect(list->item(0)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        }
        EXPECT_EQ(window.txtContent->toPlainText(), QStringLiteral("旧信息 第一行\n第二行"));
        EXPECT_TRUE(window.rbGoods->isChecked());
        QTest::mouseClick(window.txtContent->viewport(), Qt::LeftButton);
        MemberPath::pressKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(window.txtContent->toPlainText(), typed);
        window.txtContent->clear();
        dialog.reset();
    }
}

// A "[飞箱]" entry of the history dialog keeps its kind and is published as 飞箱, under the
// kind rule: a member who may not publish 飞箱 is told so and keeps text and kind.
TEST_F(PublishSessionTest, AHistoryDialogEntryKeepsItsKindUnderTheKindRule) {
    const struct {
        int usertype;
        const char* refusal;
    } cases[] = {{5, nullptr}, {21, nullptr}, {3, "不能发布【飞箱】类型，请选择其他历史记录"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usertype);
        env->state().clear();
        BoxRecorder::clear();
        state->mFirstPublish = true;
        util->mSelfPosts.clear();
        util->AddSelfPost(QStringLiteral("飞箱 旧信息"), 10);
        logIn(0, AllRights, QStringLiteral("kind"), c.usertype);
        TfrmUpload& window = openDialog();
        QTest::mouseClick(window.txtContent->viewport(), Qt::LeftButton);
        MemberPath::typeText(QStringLiteral("先打的字"));
        bool picked = false;
        QTimer::singleShot(0, [&] {
            auto* picker = qobject_cast<TfrmChoHistories*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            picker->lstHistories->setCurrentRow(0);
            QTest::mouseClick(picker->btnOK, Qt::LeftButton);
            picked = true;
        });
        QTest::mouseClick(window.btnHistories, Qt::LeftButton);
        ASSERT_TRUE(picked);
        if (c.refusal) {
            EXPECT_EQ(lastBox(), QString::fromUtf8(c.refusal));
            EXPECT_EQ(window.txtContent->toPlainText(), QStringLiteral("先打的字"));
            EXPECT_TRUE(window.rbBox->isChecked());
            dialog.reset();
            continue;
        }
        EXPECT_TRUE(window.rbBlankBox->isChecked());
        QTest::mouseClick(window.btnMulti, Qt::LeftButton);
        ASSERT_TRUE(TestSupport::waitFor([&] { return !window.isPosting(); }));
        ASSERT_EQ(stored().size(), 1);
        EXPECT_EQ(stored()[0].type, 10);
        EXPECT_EQ(stored()[0].content, QStringLiteral("飞箱 旧信息"));
        dialog.reset();
    }
}
