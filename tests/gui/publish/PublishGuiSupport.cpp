/*
 * Fixture code for the publishing-window GUI tests, run against the shared fake web service. SetUp
 * saves the global user record, the member's own posts and the saved account name, resets the
 * publish settings and builds a fresh dispatcher. logIn then gives that dispatcher a token and
 * sets the global user. TearDown undoes SetUp in reverse and empties the draft of every name logIn
 * recorded. screenshot grabs a widget under the program's own style sheet and font, then restores
 * the previous look.
 */
#include "tests/gui/publish/PublishGuiSupport.h"

#include "core/DraftStore.h"
#include "gui/main/StartUp.h"
#include "gui/publish/TfrmUploadPrompt.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>

// The style sheet lives in the windows' static library: registered by hand.
static void initMainResources() {
    Q_INIT_RESOURCE(MainResources);
}

void PublishGuiTest::SetUp() {
    env = &WebapiTestEnvironment::get();
    // A fatal failure here stops SetUp early, and gtest then skips the test body.
    ASSERT_TRUE(env->ok());
    env->resetState();
    BoxRecorder::install();
    util = MiscUtil::instance();
    state = GlobalValUtil::instance();
    mSavedUser = state->mUserInfo.get();
    // The saved history is restored in TearDown; clearing it here makes every test's history list
    // start empty.
    mSavedPosts = util->mSelfPosts;
    util->mSelfPosts.clear();
    // These settings are reset rather than restored, because each SetUp sets them again.
    util->DefaultUploadTypeIndex = 0;
    util->AutoRepeatEnable = false;
    util->AutoRepeatTypeIndex = 1;
    util->AutoRepeatTimesIndex = 12;
    util->KeepRepeat = true;
    state->mFirstPublish = true;
    state->mLastPublishTime = QDateTime();
    state->mProfileFilled = false;
    mSavedName = util->localUserInfo.username;
    state->mCurType = 1;
    // A new dispatcher for each test, so no token or busy request carries over between tests.
    adapter = std::make_unique<WebNormalAdapter>();
}

void PublishGuiTest::TearDown() {
    // Prompts are closed and deleted before the dispatcher is destroyed.
    closePrompts();
    adapter.reset();
    state->mUserInfo.set(mSavedUser);
    util->mSelfPosts = mSavedPosts;
    // The drafts of this test's members go, so the next test's dialogs open empty.
    for (const QString& name : std::as_const(mDraftMembers))
        DraftStore::shared().setPublishDraft(name, QString());
    mDraftMembers.clear();
    util->localUserInfo.username = mSavedName;
    env->service().releaseReplies();
}

qint32 PublishGuiTest::logIn(int role, int permission, const QString& name, int usertype) {
    FakeMember member;
    member.userName = name;
    member.password = QStringLiteral("secret1");
    member.role = role;
    member.permission = permission;
    member.profile.insert(QStringLiteral("usertype"), usertype);
    FakeMember* added = env->state().addMember(member);
    // The token comes from the fake service's own state, so the fake accepts the dispatcher's
    // requests as coming from this member.
    adapter->mToken = env->state().issueToken(added).toUtf8();
    userinfo_tag user;
    user.userid = added->userId;
    user.username = name;
    user.role = role;
    user.permission = permission;
    user.usertype = usertype;
    state->mUserInfo.set(user);
    // As a login does: the saved account names the member (his drafts are kept under it).
    util->localUserInfo.username = name;
    // The draft is emptied now, and the name is recorded so TearDown empties it again; a name
    // logged in twice is just cleared twice.
    DraftStore::shared().setPublishDraft(name, QString());
    mDraftMembers.append(name);
    memberId = added->userId;
    return memberId;
}

qint32 PublishGuiTest::addMember(const QString& name, int role, int permission) {
    FakeMember member;
    member.userName = name;
    member.password = QStringLiteral("secret2");
    member.role = role;
    member.permission = permission;
    // Unlike logIn, this leaves the token, the global user and the saved account name untouched.
    return env->state().addMember(member)->userId;
}

bool PublishGuiTest::waitIdle(qint32 requestType) {
    return TestSupport::waitFor([this, requestType] {
        // Idle needs both conditions: no request running and none waiting to start.
        return !adapter->isBusy(requestType) && adapter->waitingStarts(requestType) == 0;
    });
}

QStringList PublishGuiTest::boxTexts() const {
    QStringList texts;
    for (const BoxRecorder::Box& box : BoxRecorder::boxes())
        texts.append(box.request.text);
    return texts;
}

QString PublishGuiTest::lastBox() const {
    const QStringList texts = boxTexts();
    // With no recorded box, this returns an empty string.
    return texts.isEmpty() ? QString() : texts.last();
}

void PublishGuiTest::closePrompts() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* prompt = qobject_cast<TfrmUploadPrompt*>(widget))
            prompt->close();
    }
    // Runs pending deferred deletions, so prompts that delete themselves on close are gone before
    // this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString PublishGuiTest::screenshot(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(TOVAN_GUI_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // The program's own look for the picture (its style sheet, font and Chinese font names),
    // put back afterwards so later tests run as before.
    initMainResources();
    StartUp::installFontSubstitutions();
    QFile sheet(QStringLiteral(":/tovan/tovan.qss"));
    // EXPECT rather than ASSERT: if the open fails, the grab still happens with an empty sheet.
    EXPECT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString previousSheet = qApp->styleSheet();
    const QFont previousFont = QApplication::font();
    QFont base(QStringLiteral("Noto Sans CJK SC"));
    base.setPointSize(10);
    QApplication::setFont(base);
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    widget->show();
    // Lets the style and layout settle before grabbing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
    qApp->setStyleSheet(previousSheet);
    QApplication::setFont(previousFont);
    return path;
}
