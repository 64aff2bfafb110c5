#include "core/GlobalValUtil.h"
#include "core/LocalDataStore.h"
#include "core/MiscUtil.h"
#include "gui/main/TfrmLogin.h"
#include "platform/RegistrySettings.h"
#include "tests/gui/BoxRecorder.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"
#include "webapi/WebNormalAdapter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

using TestSupport::waitFor;

namespace {

class MainWindowLoginTest : public MainWindowFixture {};

TEST_F(MainWindowLoginTest, ASuccessfulLoginSavesTheAccountAndStartsTheSession) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    int chatStarts = 0;
    chatThreadStarted = [&] { ++chatStarts; };
    MiscUtil* util = MiscUtil::instance();
    util->consentAsked = true;
    openWindow();
    QSignalSpy emptied(window.get(), &TfrmClientMain::listViewEmptied);
    const quint32 generationBefore = window->mDataAdapter->CurrentGeneration().list;
    quint32 generationAtEmptying = 0;
    QObject::connect(window.get(), &TfrmClientMain::listViewEmptied, window.get(), [&] {
        generationAtEmptying = window->mDataAdapter->CurrentGeneration().list;
    });

    // Blanks around the password are not sent, and the trimmed password is what is kept.
    loginAs(QStringLiteral("alice"), QStringLiteral("  pw-alice "));
    EXPECT_EQ(window->loginDialog(), nullptr);
    EXPECT_EQ(util->localUserInfo.username, QStringLiteral("alice"));
    EXPECT_EQ(util->localUserInfo.password, QStringLiteral("pw-alice"));
    EXPECT_FALSE(util->localUserInfo.token.isEmpty());
    EXPECT_EQ(window->mToken, util->localUserInfo.token.toUtf8());
    EXPECT_EQ(window->mNormalAdapter->mToken, window->mToken);
    EXPECT_TRUE(util->SaveUser);
    EXPECT_FALSE(util->AutoLogin);
    EXPECT_TRUE(util->ReadHaveRegUser());
    EXPECT_EQ(chatStarts, 1);

    // The first page of the current view, adverts of both kinds, and the grid emptied only
    // after the feed has moved to the new list.
    EXPECT_TRUE(waitForRequests("/vd/msg/get_sub", 1));
    EXPECT_TRUE(waitForRequests("/vd/other/get_gif_advert", 1));
    ASSERT_EQ(emptied.count(), 1);
    EXPECT_NE(generationAtEmptying, generationBefore);
    EXPECT_TRUE(BoxRecorder::boxes().isEmpty());
    // The password went nowhere but the request body.
    EXPECT_FALSE(env->logSince(0).contains("pw-alice"));
}

TEST_F(MainWindowLoginTest, AFailedLoginShowsTheErrorAndKeepsTheDialog) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    openWindow();
    typeAndLogin(QStringLiteral("alice"), QStringLiteral("wrong"));
    ASSERT_TRUE(BoxRecorder::waitForBoxes(1));
    TfrmLogin* dialog = waitForLoginDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(BoxRecorder::boxes().at(0).onUiThread);
    EXPECT_EQ(BoxRecorder::boxes().at(0).request.caption, QStringLiteral("提示"));
    EXPECT_FALSE(window->mLoggedIn);
    EXPECT_EQ(dialog->txtUsername->text(), QStringLiteral("alice"));
    EXPECT_TRUE(dialog->btnLogin->isEnabled());
    EXPECT_EQ(requestCount("/vd/other/get_text_advert"), 0);

    // Empty fields are refused without a request.
    BoxRecorder::clear();
    const int logins = requestCount("/vd/user/login");
    dialog->txtPassword->clear();
    dialog->btnLogin->click();
    ASSERT_EQ(BoxRecorder::count(), 1);
    EXPECT_EQ(BoxRecorder::boxes().at(0).request.text, QStringLiteral("用户名密码不能为空"));
    EXPECT_EQ(requestCount("/vd/user/login"), logins);

    // The member may try again.
    dialog->txtPassword->setText(QStringLiteral("pw-alice"));
    dialog->btnLogin->click();
    EXPECT_TRUE(waitFor([this] { return window->mLoggedIn; }));
}

// After a wrong password the keyboard waits in the password field with the old text selected:
// what the member types next replaces it, and Enter logs in.
TEST_F(MainWindowLoginTest, AfterAWrongPasswordTheMemberTypesItAgainAtOnce) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    MiscUtil::instance()->SaveUser = false;
    openWindow();
    TfrmLogin* dialog = waitForLoginDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(MemberPath::showAndActivate(dialog));
    ASSERT_EQ(MemberPath::focus(), dialog->txtUsername);
    MemberPath::typeText(QStringLiteral("alice"));
    MemberPath::pressKey(Qt::Key_Tab);
    ASSERT_EQ(MemberPath::focus(), dialog->txtPassword);
    MemberPath::typeText(QStringLiteral("wrong"));
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(BoxRecorder::waitForBoxes(1));
    EXPECT_TRUE(BoxRecorder::boxes().at(0).request.text.startsWith(
        QStringLiteral("用户名或者密码错误，可在登录界面找回密码")));
    ASSERT_TRUE(waitFor([&] { return !dialog->isPending(); }));

    EXPECT_EQ(MemberPath::focus(), dialog->txtPassword);
    EXPECT_EQ(dialog->txtPassword->selectedText(), QStringLiteral("wrong"));
    MemberPath::typeText(QStringLiteral("pw-alice"));
    EXPECT_EQ(dialog->txtPassword->text(), QStringLiteral("pw-alice"));
    EXPECT_EQ(dialog->txtUsername->text(), QStringLiteral("alice"));
    MemberPath::pressKey(Qt::Key_Return);
    EXPECT_TRUE(waitFor([this] { return window->mLoggedIn; }));
}

// The links under "登录" open their window with a click and leave the keyboard where the member
// had it: once that window is closed, Enter logs in and opens nothing again. Tab reaches a link,
// which shows it has the keyboard; Enter there is the link's.
TEST_F(MainWindowLoginTest, EnterLogsInAfterALinksWindowClosedAndOnlyAMarkedLinkTakesIt) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    MiscUtil::instance()->SaveUser = false;
    const struct {
        const char* name;
        QPushButton* TfrmLogin::*link;
    } links[] = {{"找回密码", &TfrmLogin::btnFindPwd}, {"解绑", &TfrmLogin::btnUnlock}};
    for (const auto& c : links) {
        SCOPED_TRACE(c.name);
        openWindow();
        TfrmLogin* dialog = waitForLoginDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(MemberPath::showAndActivate(dialog));
        QPushButton* link = dialog->*c.link;
        // The account remembered by the case before stays out of it.
        dialog->txtUsername->clear();
        dialog->txtPassword->clear();
        // Each window a link opens is noted, then closed by its close box as the member does.
        QStringList opened;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != dialog && modal->isVisible()) {
                opened.append(QString::fromLatin1(modal->metaObject()->className()));
                MemberPath::pressCloseBox(modal);
            }
        });
        closer.start();

        // Tab to the link: it shows the keyboard is on it, and Enter opens its window.
        const QImage unmarked = link->grab().toImage();
        for (int i = 0; i < 12 && MemberPath::focus() != link; ++i)
            MemberPath::pressKey(Qt::Key_Tab);
        ASSERT_EQ(MemberPath::focus(), link);
        EXPECT_NE(link->grab().toImage(), unmarked) << "no focus mark on the link";
        MemberPath::pressKey(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return opened.size() == 1; }));
        EXPECT_EQ(opened.last(), QStringLiteral("TfrmFindPwd"));
        ASSERT_TRUE(MemberPath::showAndActivate(dialog));

        // The member types his account, clicks the link, closes its window, presses Enter.
        QTest::mouseClick(dialog->txtUsername, Qt::LeftButton);
        ASSERT_EQ(MemberPath::focus(), dialog->txtUsername);
        MemberPath::typeText(QStringLiteral("alice"));
        MemberPath::pressKey(Qt::Key_Tab);
        ASSERT_EQ(MemberPath::focus(), dialog->txtPassword);
        MemberPath::typeText(QStringLiteral("pw-alice"));
        QTest::mouseClick(link, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return opened.size() == 2; }));
        ASSERT_TRUE(MemberPath::showAndActivate(dialog));
        EXPECT_EQ(MemberPath::focus(), dialog->txtPassword);
        EXPECT_EQ(dialog->txtUsername->text(), QStringLiteral("alice"));
        EXPECT_EQ(dialog->txtPassword->text(), QStringLiteral("pw-alice"));
        MemberPath::pressKey(Qt::Key_Return);
        EXPECT_TRUE(waitFor([this] { return window->mLoggedIn; }))
            << requestCount("/vd/user/login") << " login requests; "
            << (BoxRecorder::count() ? BoxRecorder::boxes().last().request.text.toStdString()
                                     : "no box");
        closer.stop();
        EXPECT_EQ(opened.size(), 2) << opened.join(", ").toStdString();
        closeWindow();
    }
}

TEST_F(MainWindowLoginTest, ClosingTheLoginDialogEndsTheProgramWithoutSaving) {
    openWindow();
    TfrmLogin* dialog = waitForLoginDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->txtPassword->setText(QStringLiteral("typed secret"));
    dialog->reject();
    ASSERT_TRUE(waitFor([this] { return !quitCalls.isEmpty(); }));
    EXPECT_EQ(quitCalls, QList<int>{0});
    EXPECT_TRUE(dialog->txtPassword->text().isEmpty());
    EXPECT_EQ(requestCount("/vd/user/logout"), 0);
    EXPECT_FALSE(QFile::exists(MiscUtil::instance()->localDataPath));
}

TEST_F(MainWindowLoginTest, ASavedAccountWithAutoLoginLogsInByItself) {
    addMember(QStringLiteral("bob"), QStringLiteral("pw-bob"));
    MiscUtil* util = MiscUtil::instance();
    util->SaveUser = true;
    util->AutoLogin = true;
    util->SetUserName(QStringLiteral("bob"));
    util->SetPassword(QStringLiteral("pw-bob"));
    ASSERT_TRUE(util->SaveLocalData());
    util->ResetSettings();

    openWindow();
    ASSERT_TRUE(waitFor([this] { return window->mLoggedIn; }));
    EXPECT_EQ(requestCount("/vd/user/login"), 1);
    EXPECT_TRUE(util->AutoLogin);
    EXPECT_EQ(util->localUserInfo.username, QStringLiteral("bob"));
}

TEST_F(MainWindowLoginTest, RememberedAccountFillsTheNextDialogUnlessUnticked) {
    addMember(QStringLiteral("carol"), QStringLiteral("pw-carol"));
    openWindow();
    TfrmLogin* dialog = waitForLoginDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->chkSave->isChecked());
    EXPECT_FALSE(dialog->chkAuto->isVisible());
    dialog->chkSave->setChecked(false);
    loginAs(QStringLiteral("carol"), QStringLiteral("pw-carol"));
    EXPECT_FALSE(MiscUtil::instance()->SaveUser);

    window->menus().acLogout->trigger();
    TfrmLogin* next = waitForLoginDialog();
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->chkSave->isChecked());
    EXPECT_TRUE(next->txtUsername->text().isEmpty());
    EXPECT_TRUE(next->txtPassword->text().isEmpty());
}

TEST_F(MainWindowLoginTest, HiddenLogoutThenAnotherMemberRestartsTheSessionOnly) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    addMember(QStringLiteral("dave"), QStringLiteral("pw-dave"));
    int chatStarts = 0;
    chatThreadStarted = [&] { ++chatStarts; };
    openWindow();
    loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    const QString aliceToken = MiscUtil::instance()->localUserInfo.token;
    // The feed takes only the newest list demand per tick: let the first member's page go out
    // before leaving, so the second one below is the new member's own.
    ASSERT_TRUE(waitForRequests("/vd/msg/get_sub", 1));

    window->menus().acLogout->trigger();
    EXPECT_EQ(requestCount("/vd/user/logout"), 1);
    EXPECT_FALSE(window->mLoggedIn);
    loginAs(QStringLiteral("dave"), QStringLiteral("pw-dave"));

    EXPECT_EQ(chatStarts, 1);  // the chat thread is made once per run
    EXPECT_EQ(requestCount("/vd/other/get_text_advert"), 2);
    EXPECT_TRUE(waitForRequests("/vd/msg/get_sub", 2));
    EXPECT_NE(MiscUtil::instance()->localUserInfo.token, aliceToken);
    EXPECT_EQ(window->mNormalAdapter->mToken, MiscUtil::instance()->localUserInfo.token.toUtf8());
    // A late start request opens nothing.
    window->menus().acLogin->trigger();
    ASSERT_EQ(BoxRecorder::count(), 1);
    EXPECT_EQ(BoxRecorder::boxes().at(0).request.text, QStringLiteral("已登录"));
}

TEST_F(MainWindowLoginTest, ClosingSavesOnceLogsOutAndStopsTheFeed) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    openWindow();
    loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    window->toolbar()->cboHisSearchList->addItem(QStringLiteral("上海 北京"));
    const QString localData = MiscUtil::instance()->localDataPath;

    window->close();
    EXPECT_EQ(quitCalls, QList<int>{0});
    EXPECT_EQ(requestCount("/vd/user/logout"), 1);
    ASSERT_TRUE(QFile::exists(localData));
    MiscUtil::instance()->LoadLocalData();
    EXPECT_EQ(MiscUtil::instance()->searchHistory, QStringList{QStringLiteral("上海 北京")});

    // Nothing is done twice: the end of the program finds the session closed.
    ASSERT_TRUE(QFile::remove(localData));
    closeWindow();
    EXPECT_FALSE(QFile::exists(localData));
    EXPECT_EQ(requestCount("/vd/user/logout"), 1);
}

// A service that takes the logout and never answers: the settings are on disk before the logout
// goes out (a program killed while it waits keeps them), and the close waits only the logout's
// short bound, not its ordinary 15 s.
TEST_F(MainWindowLoginTest, ClosingSavesBeforeTheLogoutAndWaitsOnlyItsShortBound) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    openWindow();
    loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    window->toolbar()->cboHisSearchList->addItem(QStringLiteral("宁波 天津"));
    const QString localData = MiscUtil::instance()->localDataPath;
    std::atomic<bool> savedWhenLoggingOut = false;
    // The service's own logout comes back for the tests after this one, whatever happens here.
    struct Restore {
        FakeService& service;
        FakeService::Handler logout = service.handler("/vd/user/logout");
        ~Restore() { service.setHandler("/vd/user/logout", logout); }
    } restore{env->service()};
    env->service().setHandler("/vd/user/logout", [&](const FakeRequest&) {
        // The window waits for this answer: what the file holds now is what a kill would leave.
        LocalDataStore onDisk(localData);
        onDisk.setLogSink([](LogLevel, const QString&) {});
        onDisk.LoadLocalData();
        savedWhenLoggingOut = onDisk.searchHistory.contains(QStringLiteral("宁波 天津"));
        FakeReply frozen = FakeReply::service(0);
        frozen.delayMs = 60000;
        return frozen;
    });

    QElapsedTimer timer;
    timer.start();
    window->close();
    const qint64 closeMs = timer.elapsed();
    std::printf("closing with a frozen service took %lld ms\n", static_cast<long long>(closeMs));
    EXPECT_EQ(requestCount("/vd/user/logout"), 1);
    EXPECT_TRUE(savedWhenLoggingOut);
    EXPECT_LT(closeMs, 3500);
    EXPECT_EQ(quitCalls, QList<int>{0});
    EXPECT_EQ(BoxRecorder::count(), 0);
}

// Closing with a store that cannot be written (a full disk): a member who closes is told once,
// in a box after the logout, what was lost and what was kept; a program ended by a signal waits
// on nobody and logs it. Each store that failed keeps its previous file; the other is written.
TEST_F(MainWindowLoginTest, ASaveThatFailsAtCloseNamesWhatWasLost) {
    const QString lostLocalData = QStringLiteral(
        "设置未能保存（磁盘已满或无法写入），本次更改的"
        "设置、搜索历史、发布记录和账号没有保存。\n"
        "上次保存的设置和账号仍然保留；"
        "窗口的位置大小已经保存。");
    const QString lostWindow = QStringLiteral(
        "窗口的位置大小未能保存（磁盘已满或无法写入）。\n"
        "设置、搜索历史、发布记录和账号已经保存。");
    const QString lostBoth = QStringLiteral(
        "设置未能保存（磁盘已满或无法写入），本次更改的设置、"
        "搜索历史、发布记录、账号和窗口的位置大小都没有保存。"
        "\n上次保存的设置和账号仍然保留。");
    const struct {
        const char* name;
        bool localDataFails;
        bool windowFails;
        bool bySignal;
        QString box;  // empty: none
        QByteArray logged;
    } cases[] = {
        {"all saved", false, false, false, {}, {}},
        {"LocalData lost", true, false, false, lostLocalData, "not saved at exit"},
        {"window place lost", false, true, false, lostWindow, "registry.ini (window geometry)"},
        {"both lost", true, true, false, lostBoth, "LocalData (options"},
        {"both lost, ended by a signal", true, true, true, {}, "LocalData (options"},
        {"LocalData lost, ended by a signal", true, false, true, {}, "LocalData (options"},
    };
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    MiscUtil* util = MiscUtil::instance();
    const QString localData = util->localDataPath;
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openWindow();
        loginAs(QStringLiteral("alice"), QStringLiteral("pw-alice"));
        ASSERT_TRUE(util->SaveLocalData());
        QFile file(localData);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        const QString keyword = QStringLiteral("关闭 %1").arg(c.name);
        window->toolbar()->cboHisSearchList->addItem(keyword);
        // A LocalData in a folder that does not exist, and a config folder that cannot be made
        // (its parent is a file): nothing can be written there.
        if (c.localDataFails)
            util->localDataPath = localData + QStringLiteral(".missing/LocalData");
        if (c.windowFails)
            qputenv("XDG_CONFIG_HOME", localData.toUtf8() + "/config");
        BoxRecorder::clear();
        const int logouts = requestCount("/vd/user/logout");
        const qint64 mark = env->logMark();

        if (c.bySignal)
            window->closeForSignal();
        else
            window->close();
        util->localDataPath = localData;
        qputenv("XDG_CONFIG_HOME", configHome);
        EXPECT_EQ(requestCount("/vd/user/logout"), logouts + 1);
        EXPECT_EQ(quitCalls.size(), 1);
        if (c.box.isEmpty()) {
            EXPECT_EQ(BoxRecorder::count(), 0);
        } else {
            ASSERT_EQ(BoxRecorder::count(), 1);
            const BoxRecorder::Box box = BoxRecorder::boxes().at(0);
            EXPECT_TRUE(box.onUiThread);
            EXPECT_EQ(box.request.caption, QStringLiteral("提示"));
            EXPECT_EQ(box.request.text.toStdString(), c.box.toStdString());
            EXPECT_EQ(box.request.flags, MessageBoxService::Ok | MessageBoxService::Warning);
        }
        const QByteArray log = env->logSince(mark);
        if (c.logged.isEmpty())
            EXPECT_FALSE(log.contains("not saved at exit")) << log.toStdString();
        else
            EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
        // The store that failed kept its previous file; the other one holds this session's.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        if (c.localDataFails)
            EXPECT_EQ(after, before);
        else
            EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(after.constData() + 4),
                                           (after.size() - 4) / 2)
                            .contains(keyword));
        closeWindow();
        quitCalls.clear();
    }
}

TEST_F(MainWindowLoginTest, EscapeAndTheCloseBoxWaitForAPendingLogin) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    openWindow();
    TfrmLogin* dialog = waitForLoginDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(MemberPath::showAndActivate(dialog));
    dialog->txtUsername->setFocus();
    MemberPath::typeText(QStringLiteral("alice"));
    MemberPath::pressKey(Qt::Key_Tab);
    MemberPath::typeText(QStringLiteral("pw-alice"));
    env->service().holdReplies();
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitForRequests("/vd/user/login", 1));
    ASSERT_TRUE(dialog->isPending());

    const QPointer<TfrmLogin> open(dialog);
    const struct {
        const char* name;
        std::function<void()> tryToClose;
    } attempts[] = {
        {"Escape", [] { MemberPath::pressKey(Qt::Key_Escape); }},
        {"close box", [open] { EXPECT_FALSE(MemberPath::pressCloseBox(open)); }},
        {"Escape again", [] { MemberPath::pressKey(Qt::Key_Escape); }},
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        attempt.tryToClose();
        QCoreApplication::processEvents();
        ASSERT_FALSE(open.isNull());
        EXPECT_EQ(window->loginDialog(), open.data());
        EXPECT_TRUE(open->isVisible());
        EXPECT_TRUE(open->isPending());
        ASSERT_TRUE(quitCalls.isEmpty());
    }

    // The result arrives and is taken: the member is logged in and the program goes on.
    env->service().releaseReplies();
    ASSERT_TRUE(waitFor([this] { return window->mLoggedIn; }));
    EXPECT_TRUE(quitCalls.isEmpty());
    EXPECT_EQ(requestCount("/vd/user/login"), 1);
    EXPECT_EQ(MiscUtil::instance()->localUserInfo.username, QStringLiteral("alice"));
}

TEST_F(MainWindowLoginTest, EscapeStillEndsTheProgramWhenNoLoginIsPending) {
    openWindow();
    TfrmLogin* dialog = waitForLoginDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(MemberPath::showAndActivate(dialog));
    MemberPath::pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([this] { return !quitCalls.isEmpty(); }));
    EXPECT_EQ(quitCalls, QList<int>{0});
}

TEST_F(MainWindowLoginTest, ClosingDuringASlowLoginIsBounded) {
    addMember(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    FakeReply slow = FakeReply::service(0, QJsonObject{});
    slow.delayMs = 60000;
    env->service().script("/vd/user/login", slow);
    openWindow();
    typeAndLogin(QStringLiteral("alice"), QStringLiteral("pw-alice"));
    ASSERT_TRUE(env->service().waitForRequests(2, std::chrono::seconds(10)));
    ASSERT_TRUE(window->loginDialog()->isPending());

    QElapsedTimer timer;
    timer.start();
    window->close();
    closeWindow();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(quitCalls, QList<int>{0});
    EXPECT_EQ(requestCount("/vd/user/logout"), 0);
}

}  // namespace
