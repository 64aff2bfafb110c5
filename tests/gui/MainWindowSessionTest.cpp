// The main window when its session with the service breaks: a login the service no longer
// accepts (told in the status bar and once in a box, polling stopped, the login offered again and
// the board resumed by it), and a first page that failed once (asked again until it arrives);
// and files that cannot be written while it runs (told in the status bar).
#include "core/GlobalValUtil.h"
#include "core/KeptAside.h"
#include "core/MiscUtil.h"
#include "gui/DesktopServices.h"
#include "gui/board/BoardPage.h"
#include "gui/board/SearchBox.h"
#include "gui/main/LoginStateNote.h"
#include "gui/main/MainToolbar.h"
#include "gui/main/SaveStateNote.h"
#include "gui/main/TfrmLogin.h"
#include "gui/widgets/DrawGrid.h"
#include "tests/gui/BoxRecorder.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"
#include "webapi/WebNormalAdapter.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

using TestSupport::waitFor;
using namespace std::chrono_literals;

namespace {

const QByteArray kFirstPage = "/vd/msg/get_sub";
const QByteArray kPoll = "/vd/msg/get_new_msgs";
const QString kLapseBox = QStringLiteral("登录已失效，可能已在其他电脑上登录。\n是否重新登录？");

class MainWindowSessionTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        feedPoll = 300ms;
        GlobalValUtil* state = GlobalValUtil::instance();
        state->mAutoScroll = true;
        state->mListAtTop = true;
        state->mIsSearching = false;
        // The feed takes its round from the first member it sees: none of an earlier test.
        state->mUserInfo.set(userinfo_tag());
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < kMessages; ++i) {
            FakeMessage message;
            message.userId = 900;
            message.type = 1;
            message.content = QStringLiteral("上海到北京，钢材 %1 吨").arg(10 + i);
            message.addTime = now.addSecs(i - kMessages);
            env->state().addMessage(message);
        }
        FakeMember* alice = addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
        alice->config.insert(QStringLiteral("refreshTime"), 1);
        MiscUtil::instance()->consentAsked = true;
    }

    // Logs alice in through the dialog; with `waitForBoard` waits for the board's first page.
    void logIn(bool waitForBoard = true) {
        openWindow();
        loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
        if (waitForBoard) {
            ASSERT_TRUE(waitFor([&] { return list().RowCount() == kMessages; }))
                << "rows " << list().RowCount();
        }
    }

    DrawGrid& list() const { return *window->board()->dgdListMessage; }
    LoginStateNote& note() const { return *window->lblLoginState; }

    int lapseBoxes() const {
        int n = 0;
        for (const BoxRecorder::Box& box : BoxRecorder::boxes())
            n += box.request.text == kLapseBox;
        return n;
    }
    // The service's note on not answering, when the status bar shows it.
    QString silenceNote() const {
        for (const QLabel* label : window->pnlStatusBar->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(QStringLiteral("无响应")))
                return label->text();
        }
        return QString();
    }
    QString aliceToken() const { return env->state().memberByName(QStringLiteral("alice"))->token; }
    // No poll reaches the service for a while (bounded: several poll rounds).
    bool pollsStay() {
        const int polls = requestCount(kPoll);
        return !waitFor([&] { return requestCount(kPoll) > polls; }, 2s);
    }
    // The member types his password into the dialog's focus and presses Enter; waits for the
    // board's first page of the new login.
    void typePasswordAndLogIn() {
        const int pages = requestCount(kFirstPage);
        // He has read the box and the dialog before he types.
        MemberPath::pause();
        MemberPath::pressKey(Qt::Key_A, Qt::ControlModifier);  // a saved password is replaced
        MemberPath::typeText(QStringLiteral("pw-alice"));
        MemberPath::pressKey(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return window->mLoggedIn && !window->loginDialog(); }));
        ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
        ASSERT_TRUE(waitForRequests(kFirstPage, pages + 1));
    }
    // Polls go again, with the new login's token.
    void expectPollsWithTheNewToken() {
        const int polls = requestCount(kPoll);
        ASSERT_TRUE(waitForRequests(kPoll, polls + 2));
        const auto sent = env->service().requestsFor(kPoll);
        EXPECT_EQ(sent.last().field(QStringLiteral("token")), aliceToken());
        EXPECT_FALSE(aliceToken().isEmpty());
    }

    static constexpr int kMessages = 30;
};

// The service forgets the member's login while the board polls (he logged in on another
// computer): the status bar says since when, one box offers the login again, polling stops; the
// dialog comes with his name and the keyboard in the password box, and his login resumes the
// board with the new token.
TEST_F(MainWindowSessionTest, AForgottenLoginIsToldOnceAndALoginAgainResumesTheBoard) {
    logIn();
    QSignalSpy loggedIn(window.get(), &TfrmClientMain::memberLoggedIn);
    const QString oldToken = aliceToken();
    ASSERT_TRUE(env->state().forgetSession(QStringLiteral("alice")));

    ASSERT_TRUE(waitFor([&] { return note().isVisible(); })) << "no note";
    const QDateTime since = GlobalValUtil::instance()->mLoginSession.lapsedSince();
    ASSERT_TRUE(since.isValid());
    EXPECT_EQ(note().text(), QStringLiteral("登录已失效（自 ") +
                                 since.toString(QStringLiteral("HH:mm")) +
                                 QStringLiteral(" 起），点此重新登录"));
    // A refusal is an answer: the service's silence note stays away.
    EXPECT_TRUE(silenceNote().isEmpty());
    EXPECT_EQ(lapseBoxes(), 1);
    EXPECT_EQ(BoxRecorder::boxes().last().request.caption, QStringLiteral("提示"));
    EXPECT_TRUE(BoxRecorder::boxes().last().onUiThread);

    // The box's "是" opens the login dialog for the same member, never logging in by itself.
    TfrmLogin* dialog = waitForLoginDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(MemberPath::showAndActivate(dialog));
    EXPECT_EQ(dialog->txtUsername->text(), QStringLiteral("alice"));
    EXPECT_EQ(MemberPath::focus(), dialog->txtPassword);
    EXPECT_FALSE(dialog->isPending());
    EXPECT_TRUE(pollsStay());
    EXPECT_EQ(lapseBoxes(), 1);
    saveScreenshot(window.get(), QStringLiteral("main-login-lapsed"));

    typePasswordAndLogIn();
    EXPECT_TRUE(note().isHidden());
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_NE(aliceToken(), oldToken);
    expectPollsWithTheNewToken();
    EXPECT_TRUE(waitFor([&] { return list().RowCount() == kMessages; }));
    EXPECT_TRUE(quitCalls.isEmpty());
    EXPECT_EQ(lapseBoxes(), 1);
}

// A request of the dispatcher is refused first (here the poster's name for a chat): its own box
// says what the service said, the lapse is told once as well, and the feed stops polling with the
// dead token although no poll of its own was refused. Declining the box leaves the note, which
// opens the dialog when clicked; closing that dialog keeps the program running.
TEST_F(MainWindowSessionTest,
       ARefusedDispatcherRequestAlsoStopsThePollingAndTheNoteOffersTheLogin) {
    logIn();
    QCheckBox* scroll = window->toolbar()->chkScroll;
    QTest::mouseClick(scroll, Qt::LeftButton, {}, QPoint(6, scroll->height() / 2));
    ASSERT_FALSE(scroll->isChecked());
    BoxRecorder::setAnswer(MessageBoxService::IdNo);
    ASSERT_TRUE(env->state().forgetSession(QStringLiteral("alice")));

    window->normalAdapter()->GetUserName(900);
    ASSERT_TRUE(waitFor([&] { return note().isVisible() && lapseBoxes() == 1; }));
    QStringList texts;
    for (const BoxRecorder::Box& box : BoxRecorder::boxes())
        texts.append(box.request.text);
    EXPECT_TRUE(texts.contains(QStringLiteral("token invalid"))) << texts.join('|').toStdString();
    EXPECT_EQ(window->loginDialog(), nullptr);

    // Live scrolling on again: still no poll with the dead token.
    QTest::mouseClick(scroll, Qt::LeftButton, {}, QPoint(6, scroll->height() / 2));
    ASSERT_TRUE(scroll->isChecked());
    EXPECT_TRUE(pollsStay());

    BoxRecorder::setAnswer(0);
    QTest::mouseClick(&note(), Qt::LeftButton);
    TfrmLogin* dialog = waitForLoginDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(MemberPath::showAndActivate(dialog));
    EXPECT_EQ(dialog->txtUsername->text(), QStringLiteral("alice"));
    MemberPath::pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !window->loginDialog(); }));
    EXPECT_TRUE(quitCalls.isEmpty());
    EXPECT_TRUE(note().isVisible());
    EXPECT_FALSE(window->mLoggedIn);

    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    QTest::mouseClick(&note(), Qt::LeftButton);
    ASSERT_NE(waitForLoginDialog(), nullptr);
    ASSERT_TRUE(MemberPath::showAndActivate(window->loginDialog()));
    EXPECT_EQ(MemberPath::focus(), window->loginDialog()->txtPassword);
    typePasswordAndLogIn();
    EXPECT_TRUE(note().isHidden());
    expectPollsWithTheNewToken();
    EXPECT_EQ(lapseBoxes(), 1);
}

// The login lapses while the member is typing elsewhere (as in a chat), 8 keys a second: the box
// waits until he pauses, and every key he typed (the space, "y", "n" among them) is in his text.
// After the pause his Enter answers "是"; the login dialog that opens is his from the first key:
// the password he types on at once, without a pause, goes in whole and logs him in.
TEST_F(MainWindowSessionTest, ABoxThatCameUnaskedTakesNoneOfTheKeysTheMemberIsTyping) {
    logIn();
    MessageBoxService::setSink(showMessageBox);
    const auto recorderBack = qScopeGuard([] { BoxRecorder::install(); });
    // He writes in the search box of the main window.
    SearchBox* writing = window->toolbar()->cboHisSearchList;
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    QTest::mouseClick(writing->lineEdit(), Qt::LeftButton);
    ASSERT_EQ(MemberPath::focus(), writing);
    const int pages = requestCount(kFirstPage);

    // He types on, key after key, while the service forgets his login; once the program knows,
    // 40 more keys, then he stops, reads the box and answers.
    const QString sentence = QStringLiteral("ok see you at 8 yes no ");
    QString typed;
    bool boxWhileTyping = false;
    QString boxText;
    const auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    const auto typeOne = [&] {
        boxWhileTyping = boxWhileTyping || box() != nullptr;
        const QString key = sentence.at(typed.size() % sentence.size());
        MemberPath::typeText(key);
        typed += key;
    };
    const auto loginHasKeyboard = [&] {
        TfrmLogin* dialog = window->loginDialog();
        return dialog && dialog->isVisible() && MemberPath::focus() == dialog->txtPassword;
    };
    MemberPath::Script member;
    member.then([&] { ASSERT_TRUE(env->state().forgetSession(QStringLiteral("alice"))); })
        .waitUntil([&] {
            typeOne();
            return !window->mLoggedIn || typed.size() > 2000;
        });
    for (int i = 0; i < 40; ++i)
        member.then(typeOne);
    member.then(MemberPath::pause)
        .waitUntil([&] { return box() && box()->isAncestorOf(MemberPath::focus()); })
        .then(MemberPath::pause)  // he reads it
        .then([&] {
            boxText = box()->text();
            MemberPath::pressKey(Qt::Key_Return);  // "是", its default
        })
        .waitUntil(loginHasKeyboard)
        .then([] {
            // At once: the dialog came because he asked for it.
            MemberPath::pressKey(Qt::Key_A, Qt::ControlModifier);  // a saved password is replaced
            MemberPath::typeText(QStringLiteral("pw-alice"));
            MemberPath::pressKey(Qt::Key_Return);
        });
    ASSERT_TRUE(member.run()) << "stuck at step " << member.stuckAt();
    EXPECT_FALSE(boxWhileTyping) << "the box came while he typed";
    EXPECT_EQ(boxText, kLapseBox);
    EXPECT_EQ(writing->currentText(), typed);
    ASSERT_TRUE(waitFor([&] { return window->mLoggedIn && !window->loginDialog(); }));
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    ASSERT_TRUE(waitForRequests(kFirstPage, pages + 1));
    EXPECT_TRUE(note().isHidden());
    expectPollsWithTheNewToken();
}

// The first page after the login fails once: the board asks for it again by itself and fills,
// without the member pressing ↻; the note that the service does not answer follows what
// actually answers.
TEST_F(MainWindowSessionTest, AFirstPageThatFailedOnceIsAskedAgainAndTheBoardFills) {
    struct Case {
        const char* name;
        FakeReply reply;
        bool silent;  // the failure is no answer at all
    };
    FakeReply truncated =
        FakeReply::raw(200, R"({"status":"0","msg":"ok","data":{"count":30,"detail":[{"id":)",
                       "application/json;charset=UTF-8");
    FakeReply dropped;
    dropped.closeWithoutReply = true;
    const Case cases[] = {
        {"an unreadable, truncated reply", truncated, false},
        {"a dropped connection", dropped, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (window) {
            closeWindow();
            env->service().clearRequests();
            GlobalValUtil::instance()->mUserInfo.set(userinfo_tag());
        }
        env->service().script(kFirstPage, c.reply);
        logIn(false);
        if (c.silent) {
            EXPECT_TRUE(waitFor([&] { return !silenceNote().isEmpty(); })) << "no silence note";
        }
        ASSERT_TRUE(waitFor([&] { return list().RowCount() == kMessages; }))
            << "rows " << list().RowCount();
        EXPECT_EQ(requestCount(kFirstPage), 2);
        EXPECT_TRUE(waitFor([&] { return silenceNote().isEmpty(); }));
        EXPECT_TRUE(window->mDataAdapter->ServiceState().answering);
        // And the board polls from then on.
        const int polls = requestCount(kPoll);
        EXPECT_TRUE(waitForRequests(kPoll, polls + 1));
    }
}

}  // namespace

// A save that fails while the client runs (a full disk) is told in the status bar once, with the
// folder and the reason, and again once the files are written again; the note then goes.
// An unreadable LocalData at the start is kept aside, and the member is told so under the login
// dialog, in red, with the name it was kept as: the empty dialog and the default settings are no
// riddle to him.
TEST_F(MainWindowSessionTest, AnUnreadableLocalDataAtTheStartIsToldWithTheNameItWasKeptAs) {
    const QString localData = MiscUtil::instance()->localDataPath;
    const QStringList keptBefore = KeptAside::keptFiles(localData);
    {
        QFile file(localData);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not the settings file");
    }
    QStringList keptNow;
    const auto removeKept = qScopeGuard([&] {
        for (const QString& kept : keptNow)
            QFile::remove(kept);
    });
    openWindow();
    for (const QString& kept : KeptAside::keptFiles(localData)) {
        if (!keptBefore.contains(kept))
            keptNow.append(kept);
    }
    ASSERT_EQ(keptNow.size(), 1);
    const SaveStateNote* note = window->lblSaveState;
    ASSERT_TRUE(waitFor([&] { return note->isVisible(); }));
    EXPECT_EQ(note->text(), QStringLiteral("数据文件无法读取，已另存为：") + keptNow.first());
    EXPECT_TRUE(waitForLoginDialog());
    EXPECT_TRUE(note->isVisible()) << "still there while the member logs in";
}

TEST_F(MainWindowSessionTest, AFailingSaveIsToldOnceAndAgainWhenSavingWorks) {
    logIn(false);
    const SaveStateNote* note = window->lblSaveState;
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(note->parentWidget(), window->pnlStatusBar);

    MiscUtil* util = MiscUtil::instance();
    const QString localData = util->localDataPath;
    QFile::remove(localData);
    // A folder where the file should be: no write gets through, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(localData));
    const auto unblock = qScopeGuard([&] { QDir(localData).removeRecursively(); });
    EXPECT_FALSE(util->SaveLocalData());
    ASSERT_TRUE(note->isVisible());
    const QString folder = QFileInfo(localData).absolutePath();
    EXPECT_EQ(note->text(), QStringLiteral("数据无法保存（无法在其中写入文件）：") + folder +
                                QStringLiteral("，恢复后会自动保存"));
    // Told once: a second failure changes nothing.
    EXPECT_FALSE(util->SaveLocalData());
    EXPECT_EQ(note->text(), SaveStateNote::failingText(folder, FolderProblem::Unknown));

    ASSERT_TRUE(QDir(localData).removeRecursively());
    EXPECT_TRUE(util->SaveLocalData());
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("数据已恢复保存"));
    EXPECT_TRUE(waitFor([&] { return note->isHidden(); },
                        std::chrono::milliseconds(SaveStateNote::kWrittenAgainMs + 10000)));
}
