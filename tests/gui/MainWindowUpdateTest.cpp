#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/main/TFormUpdateDlg.h"
#include "gui/main/TfrmLogin.h"
#include "gui/main/TyNewVersionDlg.h"
#include "gui/main/UpdateChain.h"
#include "gui/widgets/ActivityIndicator.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/UpdateSignature.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using TestSupport::waitFor;

namespace {

// The program "installed" in a folder of its own, with an update-signing key; a release of a
// newer version can be offered by the fake service.
class MainWindowUpdateTest : public MainWindowFixture {
public:
    // Values are saved before anything changes them, so TearDown restores what the previous test
    // left and not this test's changes.
    void SetUp() override {
        MainWindowFixture::SetUp();
        util = MiscUtil::instance();
        savedAppInfo = util->appInfo;
        savedExeDir = util->exeDir;
        savedSettings = util->clientSettings();
        // keys.first is the private key that signs; keys.second is the public key that settings
        // and verifyFile check against.
        keys = UpdateSignature::generateKeyPair();
        ClientSettings settings = savedSettings;
        settings.updatePublicKey = QString::fromLatin1(keys.second.toBase64());
        util->setClientSettings(settings);
        // The folder is named after the current test, so tests never share leftover files.
        installDir =
            TestSupport::tempRoot() + QStringLiteral("/install-") +
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Both removals run because an earlier run may have left a folder or a plain file at this
        // path.
        QDir(installDir).removeRecursively();
        QFile::remove(installDir);
        ASSERT_TRUE(QDir().mkpath(installDir));
        useExecutable(QStringLiteral("tovan"));
        // A fixed body of just over 4096 bytes; the tests send it unsigned, signed with
        // keys.first, or signed with a throwaway key.
        program = QByteArray(
                      "\x7f"
                      "ELF new version of the program ") +
                  QByteArray(4096, 'x');
    }
    // The fixture's own TearDown runs first, then the three saved values come back.
    void TearDown() override {
        MainWindowFixture::TearDown();
        util->appInfo = savedAppInfo;
        util->exeDir = savedExeDir;
        util->setClientSettings(savedSettings);
    }

    void useExecutable(const QString& name) {
        // exeDir keeps its trailing slash; makeAppInfo derives the paths, fullExeNewName among
        // them, from this folder and the name.
        util->exeDir = installDir + QLatin1Char('/');
        util->appInfo = MiscUtil::makeAppInfo(util->exeDir, name);
    }

    // sizeInReply is -1 unless a case asks otherwise; only the cut-short case sets it, to 100
    // bytes more than it sends.
    void offerRelease(const QByteArray& content, qint64 sizeInReply = -1) {
        FakeRelease release;
        release.versionCode = QStringLiteral("9.0.0.0");
        release.name = QStringLiteral("tovan");
        release.releaseDate = QStringLiteral("2030-01-01");
        release.content = content;
        release.sizeInReply = sizeInReply;
        env->state().setRelease(release);
    }

    QByteArray signedProgram(const QByteArray& privateKey) const {
        // The signature follows the program bytes in the same file.
        return program + UpdateSignature::sign(program, privateKey);
    }

    TFormUpdateDlg* waitForUpdateDialog() {
        // Uses EXPECT because ASSERT cannot run in a function that returns a value; on timeout it
        // returns null and callers ASSERT_NE on that.
        EXPECT_TRUE(waitFor([this] { return window->updates()->updateDialog() != nullptr; }));
        return window->updates()->updateDialog();
    }

    // The dialog turns into the failure notice; its OK leads to the login.
    void expectFailureThenLogin() {
        TFormUpdateDlg* dialog = waitForUpdateDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitFor([dialog] { return dialog->failed(); }));
        EXPECT_EQ(dialog->lbl1->text(), QStringLiteral("更新失败！"));
        EXPECT_TRUE(dialog->btnOK->isVisible());
        EXPECT_FALSE(dialog->actvtyndctr1->isVisible());
        saveScreenshot(dialog, QStringLiteral("update-failed"));
        // After a failure nothing may be started or quit, and no downloaded file may be left
        // behind.
        EXPECT_TRUE(startedPrograms.isEmpty());
        EXPECT_TRUE(quitCalls.isEmpty());
        EXPECT_FALSE(QFile::exists(util->appInfo.fullExeNewName));
        dialog->btnOK->click();
        EXPECT_NE(waitForLoginDialog(), nullptr);
    }

    MiscUtil* util = nullptr;
    AppInfo savedAppInfo;
    QString savedExeDir;
    ClientSettings savedSettings;
    std::pair<QByteArray, QByteArray> keys;
    QString installDir;
    QByteArray program;
};

TEST_F(MainWindowUpdateTest, NoNewerVersionLeadsStraightToTheLogin) {
    openWindow();
    EXPECT_NE(waitForLoginDialog(), nullptr);
    EXPECT_EQ(window->updates()->updateDialog(), nullptr);
    // Exactly one update check is sent, even though no release is offered.
    EXPECT_EQ(requestCount("/vd/other/check_app_update"), 1);
    saveScreenshot(window->loginDialog(), QStringLiteral("login-dialog"));
}

TEST_F(MainWindowUpdateTest, ASignedUpdateIsStartedAndThisCopyEnds) {
    offerRelease(signedProgram(keys.first));
    openWindow();
    TFormUpdateDlg* dialog = waitForUpdateDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->lbl1->text(), QStringLiteral("软件正在升级，请不要关闭！"));
    EXPECT_FALSE(dialog->btnOK->isVisible());
    saveScreenshot(dialog, QStringLiteral("update-running"));
    ASSERT_TRUE(waitFor([this] { return !startedPrograms.isEmpty(); }));
    EXPECT_EQ(startedPrograms[0].value(0), util->appInfo.fullExeNewName);
    // Quits exactly once, with exit code 0.
    EXPECT_EQ(quitCalls, QList<int>{0});
    EXPECT_TRUE(window->isShutDown());
    // The file that was started must pass the check against the public key the settings hold.
    EXPECT_TRUE(UpdateSignature::verifyFile(util->appInfo.fullExeNewName, keys.second));
    EXPECT_EQ(window->loginDialog(), nullptr);
}

TEST_F(MainWindowUpdateTest, AFailedUpdateEndsInTheFailureNoticeAndTheLogin) {
    struct Case {
        const char* what;
        std::function<void(MainWindowUpdateTest&)> prepare;
    } cases[] = {
        {"download cut short",
         [](MainWindowUpdateTest& t) {
             const QByteArray file = t.signedProgram(t.keys.first);
             // The reply announces 100 bytes more than it carries, so the download ends short.
             t.offerRelease(file, file.size() + 100);
         }},
        {"signed with another key",
         [](MainWindowUpdateTest& t) {
             t.offerRelease(t.signedProgram(UpdateSignature::generateKeyPair().first));
         }},
        {"no signature", [](MainWindowUpdateTest& t) { t.offerRelease(t.program); }},
        {"install folder not writable",
         [](MainWindowUpdateTest& t) {
             // A file where the folder should be: nothing can be written there, even by root.
             const QString blocked = t.installDir + QStringLiteral("/blocked");
             // A plain file named blocked, with appInfo's folder under it, so that folder can
             // never be created.
             QFile file(blocked);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             t.util->appInfo =
                 MiscUtil::makeAppInfo(blocked + QLatin1Char('/'), QStringLiteral("tovan"));
             t.offerRelease(t.signedProgram(t.keys.first));
         }},
    };
    // Each case gets a fresh window. Recorded starts and quits are cleared so the next case's
    // checks see only its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets appInfo before prepare, which undoes the path that the unwritable-folder case
        // pointed into its blocked file.
        useExecutable(QStringLiteral("tovan"));
        c.prepare(*this);
        openWindow();
        expectFailureThenLogin();
        closeWindow();
        startedPrograms.clear();
        quitCalls.clear();
    }
}

TEST_F(MainWindowUpdateTest, AFileThatFailsTheCheckAtStartIsNotRun) {
    // The download step reported success, but what lies there now is not signed by us.
    openWindow();
    ASSERT_NE(waitForLoginDialog(), nullptr);
    QFile file(util->appInfo.fullExeNewName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(program + UpdateSignature::sign(program, UpdateSignature::generateKeyPair().first));
    file.close();
    // Posts the downloaded message straight to the window's receiver, so the start-up check runs
    // on a file signed with another key.
    Messages::postWindow(window->receiver()->handle(), MSG_UPDATE_DOWNLOADED);
    EXPECT_TRUE(
        waitFor([] { return !QFile::exists(MiscUtil::instance()->appInfo.fullExeNewName); }));
    EXPECT_TRUE(startedPrograms.isEmpty());
    EXPECT_TRUE(quitCalls.isEmpty());
    EXPECT_FALSE(window->isShutDown());
}

TEST_F(MainWindowUpdateTest, TheNewCopyRenamesItselfShowsTheNotesThenTheLogin) {
    const QString oldExe = installDir + QStringLiteral("/tovan");
    const QString newExe = installDir + QStringLiteral("/tovan-new");
    for (const auto& [path, content] :
         {std::pair{oldExe, QByteArray("old")}, std::pair{newExe, QByteArray("new")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The program starts as the new copy, with the old copy beside it.
    useExecutable(QStringLiteral("tovan-new"));
    openWindow();
    // The release notes come first; the login only after them.
    ASSERT_TRUE(waitFor([] { return yNewVersionDlg && yNewVersionDlg->isVisible(); }));
    EXPECT_EQ(window->loginDialog(), nullptr);
    EXPECT_TRUE(yNewVersionDlg->newInfo->text().startsWith(QStringLiteral("1.发布支持换行")));
    saveScreenshot(yNewVersionDlg, QStringLiteral("release-notes"));
    // The first-run flag must clear before the notes are dismissed.
    ASSERT_TRUE(waitFor([this] { return !window->updates()->mNewExeFirstRun; }));
    yNewVersionDlg->findChild<QPushButton*>()->click();
    EXPECT_NE(waitForLoginDialog(), nullptr);

    // A new copy's first run sends no update check.
    EXPECT_EQ(requestCount("/vd/other/check_app_update"), 0);
    // The new copy's content now sits under the old name, and the new name is gone.
    EXPECT_FALSE(QFile::exists(newExe));
    QFile renamed(oldExe);
    ASSERT_TRUE(renamed.open(QIODevice::ReadOnly));
    EXPECT_EQ(renamed.readAll(), QByteArray("new"));
}

}  // namespace
