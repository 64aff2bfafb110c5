/*
 * Prepares a main window test against the fake web service and cleans up after it. SetUp resets
 * the shared environment, the settings singletons, the stored registry values and the dialog
 * hooks, and swaps in a link opener that only records URLs. makeWindow gives the window quit,
 * program-start and chat callbacks that only append to the fixture's lists or call the test's
 * optional hooks; openWindow then sizes and activates it. The login helpers drive the dialog's
 * widgets, then poll the fake service's request log. TearDown destroys the window before it
 * removes the opener and resets the environment.
 */
#include "tests/gui/MainWindowFixture.h"

#include "core/GlobalValUtil.h"
#include "core/MiscUtil.h"
#include "core/SaveHealth.h"
#include "gui/DialogHooks.h"
#include "gui/main/TfrmLogin.h"
#include "platform/RegistrySettings.h"
#include "platform/UrlOpener.h"
#include "tests/gui/BoxRecorder.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

using TestSupport::waitFor;

void MainWindowFixture::SetUp() {
    MemberPath::setUpApplication();
    env = &WebapiTestEnvironment::get();
    ASSERT_TRUE(env->ok());
    env->resetState();
    BoxRecorder::install();
    DialogHooks::instance() = DialogHooks();
    MiscUtil* util = MiscUtil::instance();
    util->ResetSettings();
    // The local data file an earlier test saved is deleted, so no remembered account carries over.
    QFile::remove(util->localDataPath);
    util->consentAsked = false;
    util->haveRegUserWritten = false;
    util->registeredNow = false;
    RegistrySettings::writeBool(QStringLiteral("HaveRegUser"), false);
    RegistrySettings::setValue(QStringLiteral("Window/MainGeometry"), QByteArray());
    GlobalValUtil::instance()->mCurType = 1;
    GlobalValUtil::instance()->mGifAdvertPath = QByteArray();
    // A service the test before left silent answers again for this one, as for a fresh program.
    GlobalValUtil::instance()->mServiceWatch.noteResult(0, QDateTime::currentDateTime());
    // Files a test before could not write are no news to this one.
    SaveHealth::instance().forget();
    UrlOpener::setOpener([this](const QUrl& url) {
        openedUrls.append(url);
        return true;
    });
}

void MainWindowFixture::TearDown() {
    // The window goes first, so its shutdown runs while the recording opener and the environment
    // are still in place.
    closeWindow();
    UrlOpener::setOpener({});
    DialogHooks::instance() = DialogHooks();
    env->reset();
}

void MainWindowFixture::openWindow() {
    makeWindow();
    // A fixed size keeps the window's layout the same in every test.
    window->resize(1280, 800);
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
}

void MainWindowFixture::makeWindow() {
    TfrmClientMain::Options options;
    options.feed.pollInterval = feedPoll;
    // Quitting is only recorded and the test process goes on; tests compare quitCalls with {0}.
    options.quit = [this](int status) { quitCalls.append(status); };
    options.startProgram = [this](const QString& program, const QStringList& args) {
        startedPrograms.append(QStringList{program} + args);
        // A test sets startSucceeds to false to make every launch fail.
        return startSucceeds;
    };
    // With ownChat set, both chat options keep their defaults.
    if (!ownChat) {
        options.startChatThread = [this] {
            if (chatThreadStarted)
                chatThreadStarted();
        };
        options.chatWithPoster = [this] {
            if (posterChatAsked)
                posterChatAsked();
        };
    }
    window = std::make_unique<TfrmClientMain>(options);
}

void MainWindowFixture::closeWindow() {
    window.reset();
}

FakeMember* MainWindowFixture::addMember(const QString& name, const QString& password,
                                         int permission) {
    FakeMember member;
    member.userName = name;
    member.password = password;
    member.role = 1;
    member.permission = permission;
    member.profile = QJsonObject{{"truename", QStringLiteral("王先生")}};
    return env->state().addMember(member);
}

TfrmLogin* MainWindowFixture::waitForLoginDialog() {
    // A dialog still waiting for a login reply is not taken. On timeout the expectation fails, but
    // the pointer, possibly null, is still returned; callers check it.
    EXPECT_TRUE(waitFor([this] {
        return window->loginDialog() && window->loginDialog()->isVisible() &&
               !window->loginDialog()->isPending();
    })) << "no login dialog";
    return window->loginDialog();
}

void MainWindowFixture::typeAndLogin(const QString& name, const QString& password) {
    TfrmLogin* dialog = waitForLoginDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->txtUsername->setText(name);
    dialog->txtPassword->setText(password);
    dialog->btnLogin->click();
}

void MainWindowFixture::loginAs(const QString& name, const QString& password) {
    // The count is taken before typing, so the last step waits for one request more: for example,
    // 1 before a second login means waiting for 2.
    const int before = requestCount("/vd/other/get_text_advert");
    typeAndLogin(name, password);
    ASSERT_TRUE(waitFor([this] { return window->mLoggedIn; })) << "login did not succeed";
    // The login dialog has gone: the window manager hands the activation back to the window.
    ASSERT_TRUE(MemberPath::showAndActivate(window.get()));
    ASSERT_TRUE(waitForRequests("/vd/other/get_text_advert", before + 1));
}

int MainWindowFixture::requestCount(const QByteArray& path) const {
    return int(env->service().requestsFor(path).size());
}

bool MainWindowFixture::waitForRequests(const QByteArray& path, int count) {
    // waitFor returns before this call ends, so capturing by reference stays valid.
    return waitFor([&] { return requestCount(path) >= count; });
}

void MainWindowFixture::saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(TOVAN_GUI_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
