// The member's publications outlive the publish dialog: a publish whose result is unknown is
// checked to its end after the dialog closed, a copy the service stores late or twice is told
// and removed only when the member says so, and a failed repeat schedule is told as such.
// Choosing a history entry keeps its kind and leaves what the member typed one undo away.
#include "tests/gui/publish/PublishGuiSupport.h"

#include "core/DraftStore.h"
#include "feed/WebdataAdapter.h"
#include "gui/publish/PublishHooks.h"
#include "gui/publish/PublishSession.h"
#include "gui/publish/PublishTexts.h"
#include "gui/publish/TfrmChoHistories.h"
#include "gui/publish/TfrmUpload.h"
#include "gui/publish/TfrmUploadRepeatManager.h"
#include "tests/gui/MemberPath.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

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
    // Moves on only the pauses of `owner`'s timers.
    void advance(const QObject* owner) {
        for (qsizetype i = held.size() - 1; i >= 0; --i) {
            if (held[i] && held[i]->parent() == owner)
                held.takeAt(i)->start(0);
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

    // Types the text (Enter for each line break) and presses "发布".
    void typeAndPress(const QString& text) {
        QTest::mouseClick(dialog->txtContent->viewport(), Qt::LeftButton);
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                MemberPath::pressKey(Qt::Key_Return);
            MemberPath::typeText(lines[i]);
        }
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
    EXPECT_EQ(dialog->lblOutcome->text(), PublishTexts::stillCheckingNote());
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

// The upload is never answered; the service stores it before the look (found), or after the last
// look (told later that it was published after all). While the watch goes on, the member publishes
// the same text again, answered: that copy is wanted, never a double of the first, and the first
// is still told and its true double offered for removal as before.
TEST_F(PublishSessionTest, TheTextPublishedAgainDuringTheWatchIsNoDouble) {
    const QString lateNote = QStringLiteral("刚才核对时没有找到的信息，服务器稍后已经发布");
    const struct {
        const char* name;
        bool storedBeforeTheLook;
        bool storedTwice;  // the service stores the first upload once more
    } cases[] = {
        {"found, published again", true, false},
        {"found, published again, the first stored twice", true, true},
        {"stored late, published again", false, false},
        {"stored late, published again, the first stored twice", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        env->service().clearRequests();
        BoxRecorder::clear();
        BoxRecorder::setAnswer(0);
        state->mFirstPublish = true;
        owner = std::make_unique<QObject>();
        testClock.held.clear();
        logIn(0, AllRights);
        adapter->postDataRequest().mTimeouts.receiveTimeout = 1500;
        HandlersGuard handlers{env->service()};
        env->service().setHandler(kUpload, holdFirst(handlers.upload));
        checkDelays = {Later};
        openDialog();
        const QString text = QStringLiteral("厦门到福州 再发一次是想要的");
        typeAndPress(text);
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return session().check().state() == PublishCheck::State::Waiting; }));
        if (c.storedBeforeTheLook)
            storeHeld(kUpload, handlers.upload);
        testClock.advance();
        ASSERT_TRUE(TestSupport::waitFor([&] { return !session().check().busy(); }));
        ASSERT_TRUE(waitForBoxes(1));
        ASSERT_TRUE(session().watching());
        if (!c.storedBeforeTheLook) {
            EXPECT_EQ(lastBox(), QStringLiteral("已核对：信息没有发布成功，您可以再次发布"));
            storeHeld(kUpload, handlers.upload);
            testClock.advance();
            ASSERT_TRUE(waitForBoxes(2));
            EXPECT_TRUE(lastBox().startsWith(lateNote)) << lastBox().toStdString();
        }
        ASSERT_EQ(stored().size(), 1);
        const qint32 first = stored().first().id;

        // A minute later the member publishes the text again, on purpose; this one is answered.
        clock = clock.addSecs(60);
        const int boxes = BoxRecorder::count();
        ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
        QTest::mouseClick(dialog->txtContent->viewport(), Qt::LeftButton);
        MemberPath::pressKey(Qt::Key_A, Qt::ControlModifier);
        MemberPath::pressKey(Qt::Key_Backspace);
        typeAndPress(text);
        ASSERT_TRUE(waitForBoxes(boxes + 1));
        EXPECT_EQ(lastBox(), text);
        ASSERT_EQ(stored().size(), 2);
        const qint32 again = stored().last().id;
        ASSERT_TRUE(session().watching());
        if (c.storedTwice)
            storeHeld(kUpload, handlers.upload);

        // The watch's next look.
        BoxRecorder::setAnswer(MessageBoxService::IdYes);
        const int looks = requests(kSelfMsgs);
        testClock.advance();
        ASSERT_TRUE(TestSupport::waitFor([&] { return requests(kSelfMsgs) > looks; }));
        ASSERT_TRUE(waitIdle(REQ_GET_SELF_MSGS));
        if (c.storedTwice) {
            ASSERT_TRUE(waitForBoxes(boxes + 2));
            EXPECT_TRUE(lastBox().contains(QStringLiteral("同一条信息发布了2次")))
                << lastBox().toStdString();
            ASSERT_TRUE(TestSupport::waitFor([&] { return stored().size() == 2; }));
        } else {
            // Two copies: judged beside the repeat posts, and left alone.
            ASSERT_TRUE(TestSupport::waitFor([&] { return requests(kRepeatList) == 1; }));
            ASSERT_TRUE(waitIdle(REQ_GET_REPEAT_POST));
            QCoreApplication::processEvents();
            EXPECT_EQ(BoxRecorder::count(), boxes + 1) << lastBox().toStdString();
        }
        EXPECT_EQ(requests(kUpdate), c.storedTwice ? 1 : 0);
        QList<qint32> left;
        for (const FakeMessage& message : stored())
            left.append(qint32(message.id));
        EXPECT_EQ(left, (QList<qint32>{first, again}));
        EXPECT_EQ(requests(kUpload), 2);
        dialog.reset();
    }
}

// Told "not published", the member publishes the text again; the service stores it but its answer
// never comes. The watch of the first looks before the second's check: the copy there may be the
// second's, so the member is not told the first was published after all. The second's check
// finds it.
TEST_F(PublishSessionTest, TheCopyOfAPublishStillInDoubtIsNotTheEarlierOnesLateCopy) {
    logIn(0, AllRights);
    adapter->postDataRequest().mTimeouts.receiveTimeout = 1500;
    HandlersGuard handlers{env->service()};
    const FakeService::Handler usual = handlers.upload;
    env->service().setHandler(kUpload, holdFirst(usual));
    checkDelays = {Later};
    openDialog();
    const QString text = QStringLiteral("南京到合肥 第二次还在核对");
    typeAndPress(text);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return session().check().state() == PublishCheck::State::Waiting; }));
    testClock.advance();
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_EQ(lastBox(), QStringLiteral("已核对：信息没有发布成功，您可以再次发布"));
    ASSERT_TRUE(session().watching());
    ASSERT_TRUE(stored().isEmpty());

    env->service().setHandler(kUpload, [usual](const FakeRequest& request) {
        // Stored at once; the answer comes too late.
        FakeReply reply = usual(request);
        reply.delayMs = 60000;
        return reply;
    });
    clock = clock.addSecs(60);
    ASSERT_TRUE(TestSupport::waitFor([&] { return dialog->btnMulti->isEnabled(); }));
    QTest::mouseClick(dialog->btnMulti, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return session().check().state() == PublishCheck::State::Waiting; }));
    ASSERT_EQ(stored().size(), 1);

    // The first's watch looks first.
    const int looks = requests(kSelfMsgs);
    testClock.advance(&session().watch());
    ASSERT_TRUE(TestSupport::waitFor([&] { return requests(kSelfMsgs) > looks; }));
    ASSERT_TRUE(waitIdle(REQ_GET_SELF_MSGS));
    QCoreApplication::processEvents();
    EXPECT_EQ(BoxRecorder::count(), 1) << lastBox().toStdString();

    // Then the second's check finds its copy.
    testClock.advance();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !session().check().busy(); }));
    EXPECT_EQ(session().lastOutcome(), PublishCheck::Outcome::Found);
    ASSERT_TRUE(waitForBoxes(2));
    EXPECT_EQ(boxTexts(),
              (QStringList{QStringLiteral("已核对：信息没有发布成功，您可以再次发布"), text}));
    EXPECT_EQ(session().check().publishedId(), stored().first().id);
    EXPECT_EQ(stored().size(), 1);
}

// --- a repeat schedule that fails --------------------------------------------------------------

// The message is published; its schedule (every minute, 50 times) is refused with the service's
// reason, or its answer never comes (and the service stores it meanwhile, or never). A refusal
// shows the service's reason and is not offered again; a schedule without an answer is looked
// for among the repeat posts and offered again only when it is not there.
TEST_F(PublishSessionTest, AFailedRepeatScheduleIsToldCheckedAndOfferedAgain) {
    using State = PublishSession::RepeatState;
    enum class Fake { Refuses, HoldsAndStores, HoldsAndDrops };
    PublishSession::RepeatOrder order;
    order.interval = 60;
    order.times = 50;
    order.timeType = 1;
    const struct {
        const char* name;
        Fake fake;
        State end;
        QString extraBox;  // after the published text; empty: none
        int orders;        // schedule requests sent
        int looks;         // lists of repeat posts read
        int stored;        // schedules the service holds at the end
        QString text;
        // The member already has a schedule of this text, count and interval for another kind
        // of message: it is not this one.
        bool otherKindStands = false;
    } cases[] = {
        {"refused", Fake::Refuses, State::Refused, QStringLiteral("para error"), 1, 0, 0,
         QStringLiteral("郑州到西安 每分钟重发")},
        {"held and stored",
         Fake::HoldsAndStores,
         State::Found,
         {},
         1,
         1,
         1,
         QStringLiteral("郑州到西安 每分钟重发")},
        // The list gives the text in its one-line form.
        {"held and stored, two lines",
         Fake::HoldsAndStores,
         State::Found,
         {},
         1,
         1,
         1,
         QStringLiteral("郑州到西安\n每分钟重发")},
        {"held and never stored", Fake::HoldsAndDrops, State::Stored,
         PublishTexts::repeatAgainQuestion(order), 2, 1, 1,
         QStringLiteral("郑州到西安 每分钟重发")},
        {"held and never stored, the same under another kind", Fake::HoldsAndDrops, State::Stored,
         PublishTexts::repeatAgainQuestion(order), 2, 1, 2, QStringLiteral("郑州到西安 每分钟重发"),
         true},
    };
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
        if (c.fake == Fake::Refuses)
            env->service().script(kRepeat,
                                  FakeReply::service(204, {}, QStringLiteral("para error")));
        else
            env->service().setHandler(kRepeat, holdFirst(handlers.repeat));
        TfrmUpload& window = openDialog();
        window.cboRepeat->setCurrentIndex(1);
        emit window.cboRepeat->activated(1);
        window.cboRepeatCount->setCurrentIndex(
            window.cboRepeatCount->findText(QStringLiteral("一共重复50次")));
        if (c.otherKindStands) {
            FakeRepeatPost other;
            other.userId = memberId;
            other.parentId = 1;
            other.type = window.GetSelectedType() == 1 ? 2 : 1;
            other.content = c.text;
            other.timeType = order.timeType;
            other.timeInterval = order.interval;
            other.times = order.times;
            other.remainTimes = order.times;
            other.addTime = QDateTime::currentDateTime();
            env->state().addRepeatPost(other);
        }
        BoxRecorder::setAnswer(MessageBoxService::IdYes);
        typeAndPress(c.text);
        if (c.fake != Fake::Refuses) {
            ASSERT_TRUE(
                TestSupport::waitFor([&] { return session().repeatState() == State::Failed; }));
            ASSERT_TRUE(waitForBoxes(1));
            EXPECT_EQ(boxTexts(), QStringList{c.text});
            EXPECT_EQ(window.lblOutcome->text(), PublishTexts::repeatNote(State::Failed));
            if (c.fake == Fake::HoldsAndStores)
                storeHeld(kRepeat, handlers.repeat);
            testClock.advance();
        }
        ASSERT_TRUE(TestSupport::waitFor([&] { return session().repeatState() == c.end; }));
        ASSERT_TRUE(waitIdle(REQ_REPEAT_POST));
        ASSERT_TRUE(waitIdle(REQ_GET_REPEAT_POST));
        QStringList expected{c.text};
        if (!c.extraBox.isEmpty())
            expected.append(c.extraBox);
        ASSERT_TRUE(waitForBoxes(int(expected.size())));
        EXPECT_EQ(boxTexts(), expected);
        EXPECT_EQ(requests(kRepeat), c.orders);
        EXPECT_EQ(requests(kRepeatList), c.looks);
        const QList<FakeRepeatPost> repeats = env->state().repeatPosts(memberId);
        ASSERT_EQ(repeats.size(), c.stored);
        if (c.stored == 1) {
            EXPECT_EQ(repeats[0].timeInterval, 60);
            EXPECT_EQ(repeats[0].times, 50);
        }
        const QString note = PublishTexts::repeatNote(c.end);
        if (!note.isEmpty()) {
            EXPECT_EQ(window.lblOutcome->text(), note);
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

// --- only a copy stored after this "发布" counts ------------------------------------------------

// The member publishes a text he published an hour ago. The service never answers the upload; it
// stores it before the look, or never. The hour-old copy is not this publication: only a copy
// stored after this "发布" is told as published, and a text not published stays in the memo.
TEST_F(PublishSessionTest, AnOlderCopyOfTheSameTextIsNotThisPublication) {
    const struct {
        const char* name;
        bool storedBeforeTheLook;
        PublishCheck::Outcome outcome;
        QString box;
    } cases[] = {
        {"never stored", false, PublishCheck::Outcome::NotPublished,
         QStringLiteral("已核对：信息没有发布成功，您可以再次发布")},
        {"stored before the look", true, PublishCheck::Outcome::Found, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        env->service().clearRequests();
        BoxRecorder::clear();
        state->mFirstPublish = true;
        owner = std::make_unique<QObject>();
        logIn(0, AllRights);
        const QString text = QStringLiteral("上海到广州 每天都发的信息");
        FakeMessage old;
        old.userId = memberId;
        old.type = 1;
        old.content = text;
        old.addTime = QDateTime::currentDateTime().addSecs(-3600);
        const qint64 oldId = env->state().addMessage(old);
        util->AddSelfPost(text, 1);
        adapter->postDataRequest().mTimeouts.receiveTimeout = 1500;
        HandlersGuard handlers{env->service()};
        env->service().setHandler(kUpload, holdFirst(handlers.upload));
        checkDelays = {Later};
        openDialog();
        typeAndPress(text);
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return session().check().state() == PublishCheck::State::Waiting; }));
        if (c.storedBeforeTheLook)
            storeHeld(kUpload, handlers.upload);
        testClock.advance();
        ASSERT_TRUE(TestSupport::waitFor([&] { return !session().check().busy(); }));
        EXPECT_EQ(session().lastOutcome(), c.outcome);
        ASSERT_TRUE(waitForBoxes(1));
        EXPECT_EQ(lastBox(), c.box.isEmpty() ? text : c.box);
        if (c.storedBeforeTheLook) {
            ASSERT_EQ(stored().size(), 2);
            EXPECT_EQ(session().check().publishedId(), stored().last().id);
            EXPECT_NE(session().check().publishedId(), oldId);
            EXPECT_TRUE(dialog->txtContent->toPlainText().isEmpty());
        } else {
            EXPECT_EQ(stored().size(), 1);
            EXPECT_EQ(dialog->lblOutcome->text(), QStringLiteral("已核对：信息没有发布"));
            EXPECT_EQ(dialog->txtContent->toPlainText(), text);
        }
        dialog.reset();
    }
}

// The member posted the text an hour ago from his phone: the copy is on the service, not in this
// computer's history. The board has read its first page since (the old copy as its newest row, or
// a later message of another member). The upload is never answered; the service stores it before
// the look, or never. The old copy is neither this publication nor, later, a double of it.
TEST_F(PublishSessionTest, ACopyPostedElsewhereBeforeThisPublishIsNotThisPublication) {
    const struct {
        const char* name;
        bool laterMessageOnTheBoard;
        bool storedBeforeTheLook;
    } cases[] = {
        {"never stored, the old copy the board's newest", false, false},
        {"never stored, a later message on the board", true, false},
        {"stored before the look", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        env->service().clearRequests();
        BoxRecorder::clear();
        state->mFirstPublish = true;
        owner = std::make_unique<QObject>();
        testClock.held.clear();
        logIn(0, AllRights);
        const QString text = QStringLiteral("上海到武汉 手机上一小时前发过");
        FakeMessage old;
        old.userId = memberId;
        old.type = 1;
        old.content = text;
        old.addTime = QDateTime::currentDateTime().addSecs(-3600);
        const qint64 oldId = env->state().addMessage(old);
        qint64 newest = oldId;
        if (c.laterMessageOnTheBoard) {
            FakeMessage later;
            later.userId = addMember(QStringLiteral("other"));
            later.type = 1;
            later.content = QStringLiteral("大连到沈阳 别的会员");
            newest = env->state().addMessage(later);
        }
        ASSERT_GT(newest, 0);
        // The board reads its first page, as the main window's feed does.
        {
            WebdataAdapter::Options options;
            options.startThreads = false;
            WebdataAdapter board(options);
            board.mToken = adapter->mToken;
            board.RequestUserData(0, 0, true, false);
            board.onUserEventTimer();
            ASSERT_EQ(board.ListCounts().maxMsgId, newest);
        }
        // Not in this computer's history (an earlier case's "发布" put it there).
        util->mSelfPosts.clear();
        adapter->postDataRequest().mTimeouts.receiveTimeout = 1500;
        HandlersGuard handlers{env->service()};
        env->service().setHandler(kUpload, holdFirst(handlers.upload));
        checkDelays = {Later};
        openDialog();
        typeAndPress(text);
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return session().check().state() == PublishCheck::State::Waiting; }));
        if (c.storedBeforeTheLook)
            storeHeld(kUpload, handlers.upload);
        testClock.advance();
        ASSERT_TRUE(TestSupport::waitFor([&] { return !session().check().busy(); }));
        ASSERT_TRUE(waitForBoxes(1));
        if (!c.storedBeforeTheLook) {
            EXPECT_EQ(session().lastOutcome(), PublishCheck::Outcome::NotPublished);
            EXPECT_EQ(boxTexts(),
                      QStringList{QStringLiteral("已核对：信息没有发布成功，您可以再次发布")});
            EXPECT_EQ(dialog->lblOutcome->text(), QStringLiteral("已核对：信息没有发布"));
            EXPECT_EQ(dialog->txtContent->toPlainText(), text);
            EXPECT_EQ(stored().size(), c.laterMessageOnTheBoard ? 2 : 1);
            dialog.reset();
            continue;
        }
        EXPECT_EQ(session().lastOutcome(), PublishCheck::Outcome::Found);
        EXPECT_EQ(boxTexts(), QStringList{text});
        ASSERT_EQ(stored().size(), 3);
        EXPECT_EQ(session().check().publishedId(), stored().last().id);
        EXPECT_TRUE(dialog->txtContent->toPlainText().isEmpty());

        // The watch's next look sees both copies: the old one is no double of this one.
        ASSERT_TRUE(session().watching());
        ASSERT_TRUE(TestSupport::waitFor([&] { return !testClock.held.isEmpty(); }));
        testClock.advance();
        ASSERT_TRUE(TestSupport::waitFor([&] { return requests(kSelfMsgs) == 2; }));
        ASSERT_TRUE(waitIdle(REQ_GET_SELF_MSGS));
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitIdle(REQ_GET_REPEAT_POST));
        QCoreApplication::processEvents();
        EXPECT_TRUE(session().watching());
        EXPECT_EQ(testClock.held.size(), 1);
        EXPECT_EQ(requests(kRepeatList), 0);
        EXPECT_EQ(boxTexts(), QStringList{text});
        EXPECT_EQ(requests(kUpdate), 0);
        EXPECT_EQ(stored().size(), 3);
        dialog.reset();
    }
}

// After a publish in doubt that the service stored, its repeat schedule (every minute) makes its
// own copies: the watch never offers them for removal. A true double of the upload beside them
// is offered, and only it goes.
TEST_F(PublishSessionTest, ARepeatSchedulesOwnCopiesAreNeverDoubles) {
    const struct {
        const char* name;
        int scheduleCopies;
        bool storedTwice;
    } cases[] = {
        {"two copies of the schedule", 2, false},
        {"a double beside a copy of the schedule", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        env->service().clearRequests();
        BoxRecorder::clear();
        state->mFirstPublish = true;
        owner = std::make_unique<QObject>();
        testClock.held.clear();
        logIn(0, AllRights);
        adapter->postDataRequest().mTimeouts.receiveTimeout = 1500;
        HandlersGuard handlers{env->service()};
        env->service().setHandler(kUpload, holdFirst(handlers.upload));
        checkDelays = {Later};
        TfrmUpload& window = openDialog();
        window.cboRepeat->setCurrentIndex(1);
        emit window.cboRepeat->activated(1);
        const QString text = QStringLiteral("北京到天津 每分钟重发一次");
        typeAndPress(text);
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return session().check().state() == PublishCheck::State::Waiting; }));
        storeHeld(kUpload, handlers.upload);
        const qint64 original = stored().first().id;
        testClock.advance();
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return session().repeatState() == PublishSession::RepeatState::Stored; }));
        ASSERT_TRUE(session().watching());
        // The service carries out the schedule, and may store the upload a second time.
        for (int i = 1; i <= c.scheduleCopies; ++i)
            ASSERT_EQ(env->state()
                          .carryOutRepeatPosts(QDateTime::currentDateTime().addSecs(61 * i))
                          .size(),
                      1);
        if (c.storedTwice)
            storeHeld(kUpload, handlers.upload);
        const int copies = 1 + c.scheduleCopies + (c.storedTwice ? 1 : 0);
        ASSERT_EQ(stored().size(), copies);

        BoxRecorder::setAnswer(MessageBoxService::IdYes);
        testClock.advance();
        if (c.storedTwice) {
            ASSERT_TRUE(waitForBoxes(2));
            EXPECT_TRUE(lastBox().contains(QStringLiteral("同一条信息发布了2次")))
                << lastBox().toStdString();
            ASSERT_TRUE(TestSupport::waitFor([&] { return int(stored().size()) == copies - 1; }));
            EXPECT_EQ(stored().first().id, original);
        } else {
            // Judged and left alone: nothing was asked.
            ASSERT_TRUE(TestSupport::waitFor([&] { return requests(kRepeatList) == 1; }));
            ASSERT_TRUE(waitIdle(REQ_GET_REPEAT_POST));
            QCoreApplication::processEvents();
            EXPECT_EQ(boxTexts(), QStringList{text});
            EXPECT_EQ(requests(kUpdate), 0);
            EXPECT_EQ(int(stored().size()), copies);
        }
        EXPECT_EQ(requests(kRepeatList), 1);
        dialog.reset();
    }
}

// --- the text stays until the post is confirmed -------------------------------------------------

// The upload is never answered. The text stays kept (on disk too) from "发布" on; the member
// closes the dialog while it is in doubt, and the looks find it not published: it is back in the
// open dialog's memo, or in the next opening. A text confirmed published goes.
TEST_F(PublishSessionTest, TheTextStaysUntilThePostIsConfirmedAndComesBackWhenNotPublished) {
    enum class Then { ReopenedBeforeTheEnd, ClosedAtTheEnd, Stored };
    const struct {
        const char* name;
        Then then;
    } cases[] = {
        {"reopened while in doubt", Then::ReopenedBeforeTheEnd},
        {"closed when the looks end", Then::ClosedAtTheEnd},
        {"stored before the look", Then::Stored},
    };
    DraftStore& drafts = DraftStore::shared();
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
        checkDelays = {Later};
        openDialog();
        const QString text = QStringLiteral("宁波到杭州 在途中关掉");
        typeAndPress(text);
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return session().check().state() == PublishCheck::State::Waiting; }));
        // In doubt: kept, on disk as well (a kill now keeps it).
        EXPECT_EQ(drafts.publishDraft(QStringLiteral("pub")), text);
        ASSERT_TRUE(drafts.flush());
        EXPECT_EQ(DraftStore(drafts.path()).publishDraft(QStringLiteral("pub")), text);
        closeDialog();
        EXPECT_EQ(drafts.publishDraft(QStringLiteral("pub")), text);
        if (c.then == Then::ReopenedBeforeTheEnd) {
            openDialog();
            EXPECT_TRUE(dialog->txtContent->toPlainText().isEmpty());
        }
        if (c.then == Then::Stored)
            storeHeld(kUpload, handlers.upload);
        testClock.advance();
        ASSERT_TRUE(TestSupport::waitFor([&] { return !session().check().busy(); }));
        ASSERT_TRUE(waitForBoxes(1));
        if (c.then == Then::Stored) {
            EXPECT_EQ(lastBox(), text);
            EXPECT_TRUE(drafts.publishDraft(QStringLiteral("pub")).isEmpty());
            openDialog();
            EXPECT_TRUE(dialog->txtContent->toPlainText().isEmpty());
        } else {
            EXPECT_EQ(lastBox(), QStringLiteral("已核对：信息没有发布成功，您可以再次发布"));
            if (c.then == Then::ClosedAtTheEnd)
                openDialog();
            EXPECT_EQ(dialog->txtContent->toPlainText(), text);
            EXPECT_EQ(drafts.publishDraft(QStringLiteral("pub")), text);
        }
        dialog.reset();
    }
}

// --- what the member types while the answer is awaited -------------------------------------------

// He publishes and, while the answer is awaited, writes on: after the published text, or over it
// (Ctrl+A and a new message, longer than the published one). The dialog stays open, or he closes
// it with Escape before the answer comes. The success takes the published text alone out of the
// memo and the draft: what he wrote stays whole, in the open dialog and in the next one.
TEST_F(PublishSessionTest, WhatIsTypedWhileThePublishIsAwaitedOutlivesItsSuccess) {
    const QString sent = QStringLiteral("NB to SH 3t");
    const QString over = QStringLiteral("SH to NB 5t, two trucks tomorrow");
    const QString after = QStringLiteral(" and 2t more");
    const struct {
        const char* name;
        bool selectAll;  // Ctrl+A before he types
        bool closed;     // Escape before the answer
    } cases[] = {
        {"over it, the dialog open", true, false},
        {"over it, the dialog closed", true, true},
        {"after it, the dialog open", false, false},
        {"after it, the dialog closed", false, true},
    };
    DraftStore& drafts = DraftStore::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->state().clear();
        env->service().clearRequests();
        BoxRecorder::clear();
        state->mFirstPublish = true;
        owner = std::make_unique<QObject>();
        logIn(0, AllRights);
        openDialog();
        env->service().holdReplies();
        typeAndPress(sent);
        ASSERT_TRUE(env->service().waitForRequests(1, std::chrono::seconds(20)));
        ASSERT_TRUE(dialog->isPosting());
        ASSERT_EQ(MemberPath::focus(), dialog->txtContent);
        if (c.selectAll)
            MemberPath::pressKey(Qt::Key_A, Qt::ControlModifier);
        const QString typed = c.selectAll ? over : after;
        MemberPath::typeText(typed);
        ASSERT_EQ(dialog->txtContent->toPlainText(), c.selectAll ? over : sent + after);
        if (c.closed)
            closeDialog();
        env->service().releaseReplies();
        ASSERT_TRUE(TestSupport::waitFor([&] { return !session().check().busy(); }));
        ASSERT_TRUE(waitForBoxes(1));
        EXPECT_EQ(lastBox(), sent);
        EXPECT_EQ(stored().size(), 1);

        EXPECT_EQ(drafts.publishDraft(QStringLiteral("pub")), typed);
        if (c.closed)
            openDialog();
        EXPECT_EQ(dialog->txtContent->toPlainText(), typed);
        dialog->txtContent->clear();
        dialog.reset();
    }
}

// --- the looks keep their own schedule ----------------------------------------------------------

// A publish in doubt is found; while the member still has the success box open, the look for a
// late or double copy is due: it goes at once, not after the box is closed.
TEST_F(PublishSessionTest, TheLookForALateCopyGoesWhileTheSuccessBoxIsOpen) {
    logIn(0, AllRights);
    adapter->postDataRequest().mTimeouts.receiveTimeout = 1500;
    HandlersGuard handlers{env->service()};
    env->service().setHandler(kUpload, holdFirst(handlers.upload));
    checkDelays = {Later};
    openDialog();
    const QString text = QStringLiteral("苏州到无锡 成功框还开着");
    typeAndPress(text);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return session().check().state() == PublishCheck::State::Waiting; }));
    storeHeld(kUpload, handlers.upload);
    // The member reads the success box; meanwhile the watch's first pause ends.
    bool lookedWhileOpen = false;
    int shown = 0;
    MessageBoxService::setSink([&](const MessageBoxRequest& box) {
        ++shown;
        if (box.text == text) {
            testClock.advance();
            lookedWhileOpen = TestSupport::waitFor([&] { return requests(kSelfMsgs) == 2; });
        }
        return int(MessageBoxService::IdOk);
    });
    const auto restore = qScopeGuard([] { BoxRecorder::install(); });
    testClock.advance();
    ASSERT_TRUE(TestSupport::waitFor([&] { return shown >= 1; }));
    EXPECT_TRUE(lookedWhileOpen);
    EXPECT_EQ(session().lastOutcome(), PublishCheck::Outcome::Found);
}

// --- each answer to whoever asked ---------------------------------------------------------------

// The repeat manager is open while the publish session looks for a schedule that got no answer:
// the session reads its own list, and the manager still hears the answer to its deletion (its
// row goes, its buttons come back).
TEST_F(PublishSessionTest, TheRepeatManagerKeepsItsAnswersWhileASessionLooksForASchedule) {
    logIn(0, AllRights);
    FakeRepeatPost earlier;
    earlier.userId = memberId;
    earlier.parentId = 1;
    earlier.type = 1;
    earlier.content = QStringLiteral("早先的重发");
    earlier.timeType = 1;
    earlier.timeInterval = 60;
    earlier.times = 10;
    earlier.remainTimes = 10;
    env->state().addRepeatPost(earlier);
    adapter->repeatPostRequest().mTimeouts.receiveTimeout = 1500;
    HandlersGuard handlers{env->service()};
    env->service().setHandler(kRepeat, holdFirst(handlers.repeat));
    TfrmUpload& window = openDialog();
    window.cboRepeat->setCurrentIndex(1);
    emit window.cboRepeat->activated(1);
    typeAndPress(QStringLiteral("杭州到上海 重发结果未知"));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return session().repeatState() == PublishSession::RepeatState::Failed; }));

    // Not ordered again when the look does not find it: the manager's list stays as it is.
    BoxRecorder::setAnswer(MessageBoxService::IdNo);
    TfrmUploadRepeatManager manager(*adapter, memberId, dialog.get());
    manager.show();
    ASSERT_TRUE(TestSupport::waitFor([&] { return manager.lv1->topLevelItemCount() == 1; }));
    // The session's look runs now, and its list answer is the session's.
    testClock.advance();
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return session().repeatState() == PublishSession::RepeatState::NotStored; }));
    manager.lv1->topLevelItem(0)->setCheckState(0, Qt::Checked);
    QTest::mouseClick(manager.btnDelete, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !manager.isSubmitting(); }));
    EXPECT_EQ(manager.lv1->topLevelItemCount(), 0);
    EXPECT_TRUE(manager.btnDelete->isEnabled());
    EXPECT_TRUE(manager.btnDone->isEnabled());
    EXPECT_TRUE(env->state().repeatPosts(memberId).isEmpty());
    EXPECT_EQ(requests(kRepeatList), 2);
}
