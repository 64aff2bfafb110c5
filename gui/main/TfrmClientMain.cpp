#include "gui/main/TfrmClientMain.h"

#include "core/Constants.h"
#include "core/DraftStore.h"
#include "core/GlobalValUtil.h"
#include "core/LocalDataAutoSave.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/DialogHooks.h"
#include "gui/board/BoardPage.h"
#include "gui/board/BoardViews.h"
#include "gui/board/GridStyle.h"
#include "gui/chat/ChatSession.h"
#include "gui/main/LoginStateNote.h"
#include "gui/main/MainAdverts.h"
#include "gui/main/MainMenus.h"
#include "gui/main/MainToolbar.h"
#include "gui/main/NoticeQueue.h"
#include "gui/main/SaveStateNote.h"
#include "gui/main/TFormAbout.h"
#include "gui/main/TfrmLogin.h"
#include "gui/main/UpdateChain.h"
#include "gui/widgets/CaptionStrip.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ClickableLabel.h"
#include "gui/widgets/MessageReceiver.h"
#include "gui/widgets/ScreenFit.h"
#include "platform/MessageBoxService.h"
#include "platform/RegistrySettings.h"
#include "platform/UrlOpener.h"
#include "webapi/WebNormalAdapter.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <chrono>

TfrmClientMain* frmClientMain = nullptr;

// The icon and style sheet live in this static library: its resources are registered by hand.
static void initMainResources() {
    Q_INIT_RESOURCE(MainResources);
}

namespace {

const QString kGeometryKey = QStringLiteral("Window/MainGeometry");
constexpr int kMinimumWidth = 600;
constexpr int kMinimumHeight = 400;
constexpr Qt::WindowStates kFillingStates = Qt::WindowMaximized | Qt::WindowFullScreen;
// How long a window manager takes to tell all of a restore.
constexpr std::chrono::milliseconds kRestoreSettles{500};

void uiLog(LogLevel level, const QByteArray& text) {
    writeLog(level, Const::kLogUi, text);
}

}  // namespace

TfrmClientMain::TfrmClientMain(QWidget* parent) : TfrmClientMain(Options{}, parent) {}

TfrmClientMain::TfrmClientMain(Options options, QWidget* parent)
    : QMainWindow(parent),
      mOptions(std::move(options)),
      mAdverts(std::make_unique<MainAdverts>()),
      mUpdates(std::make_unique<UpdateChain>(static_cast<UpdateHost&>(*this))) {
    if (!mOptions.quit)
        mOptions.quit = [](int status) { QCoreApplication::exit(status); };
    if (!mOptions.startProgram)
        mOptions.startProgram = [](const QString& program, const QStringList& args) {
            return UrlOpener::startProgram(program, args);
        };
    if (!mOptions.startChatThread)
        mOptions.startChatThread = [this] { mChat->StartChatThread(); };
    if (!mOptions.chatWithPoster)
        mOptions.chatWithPoster = [this] { mChat->ChatWithPoster(); };
    initMainResources();
    frmClientMain = this;
    registerLink();
    setWindowTitle(QStringLiteral("Tovan"));
    setObjectName(QStringLiteral("frmClientMain"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    FormCreate();
}

TfrmClientMain::~TfrmClientMain() {
    shutdownSession();
    for (const QPointer<QDialog>& dialog : mOpenDialogs)
        delete dialog.data();
    // The pool first (its workers may still deliver to the feed's windows), then the feed.
    mNormalAdapter.reset();
    mDataAdapter.reset();
    if (frmClientMain == this)
        frmClientMain = nullptr;
}

void TfrmClientMain::FormCreate() {
    MiscUtil* util = MiscUtil::instance();

    buildPanels();
    buildBoard();
    buildMenus();

    mReceiver = new MessageReceiver(this);
    mReceiver->on(MSG_START_LOGIN, [this](const MessageEvent&) { startLogin(); });
    mReceiver->on(MSG_NEW_VERSION_FIRST_RUN,
                  [this](const MessageEvent&) { mUpdates->onNewVersionFirstRun(); });
    mReceiver->on(MSG_UPDATE_AVAILABLE,
                  [this](const MessageEvent&) { mUpdates->onUpdateAvailable(); });
    mReceiver->on(MSG_UPDATE_FAILED, [this](const MessageEvent&) { mUpdates->onUpdateFailed(); });
    mReceiver->on(MSG_UPDATE_DOWNLOADED,
                  [this](const MessageEvent&) { mUpdates->onUpdateDownloaded(); });
    mReceiver->on(MSG_CHANGE_SELF_RESULT,
                  [this](const MessageEvent&) { mUpdates->onChangeSelfResult(); });
    mReceiver->on(MSG_TEXT_ADVERT_RESULT,
                  [this](const MessageEvent&) { mAdverts->onTextResult(*mNormalAdapter); });
    mReceiver->on(MSG_GIF_ADVERT_RESULT,
                  [this](const MessageEvent&) { mAdverts->onPictureResult(); });
    mReceiver->on(MSG_PUSH_NOTIFY, [this](const MessageEvent& m) { onPushNotify(m); });
    mReceiver->on(MSG_LOGIN_REFUSED, [this](const MessageEvent& m) { onLoginRefused(m); });
    addLoginStateNote();

    LoadSettings();
    mLoggedIn = false;
    if (util) {
        mToken = util->localUserInfo.token.toUtf8();
        writeLog(LogLevel::Debug, Const::kLogAccount, "token=" + mToken);
    }
    mShowLogin = true;
    uiLog(LogLevel::Debug, "\n\n\nMainWindow create!");

    if (util)
        util->InitServerUrls();
    mDataAdapter = std::make_unique<WebdataAdapter>(mOptions.feed);
    mDataAdapter->SetMainWindow(mReceiver->handle());
    mNormalAdapter = std::make_unique<WebNormalAdapter>();
    mNormalAdapter->SetClientMainHwnd(mReceiver->handle());
    connectChat();
    connectBoard();

    mUpdates->start();

    // As the screen's width allows until the window has a width of its own; the toolbar arranges
    // itself anew whenever its width changes.
    const int room = ScreenFit::room(this).width();
    mToolbar->arrange(room < QWIDGETSIZE_MAX ? room : 1280);
    keepToolbarWhole();

    mToolbar->startBlinking();

    mNotices = new NoticeQueue(this);
}

void TfrmClientMain::buildPanels() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The caption line: name, version and the service's contact line, in the window itself.
    captionStrip = new CaptionStrip(central);
    captionStrip->setObjectName(QStringLiteral("captionStrip"));
    captionStrip->setCaptionFont(ChineseFonts::boldSong(10));
    captionStrip->setTextColor(Qt::blue);
    captionStrip->setTextLeft(50);
    if (MiscUtil* util = MiscUtil::instance()) {
        QString caption = QStringLiteral("Tovan v") + QString::fromUtf8(util->fileVersion);
        if (!util->serviceContactText.isEmpty())
            caption += QStringLiteral("    ") + util->serviceContactText;
        captionStrip->setText(caption);
    }
    column->addWidget(captionStrip);

    pnlBanner = new QWidget(central);
    pnlBanner->setObjectName(QStringLiteral("pnlBanner"));
    pnlBanner->setFixedHeight(80);
    mAdverts->buildBanner(pnlBanner);
    column->addWidget(pnlBanner);

    mToolbar = new MainToolbar(this);
    column->addWidget(mToolbar);

    // The board's views go here.
    mCentralStack = new QStackedWidget(central);
    mCentralStack->setObjectName(QStringLiteral("pnlMessage"));
    column->addWidget(mCentralStack, 1);

    pnlStatusBar = buildStatusBar();
    column->addWidget(pnlStatusBar);

    setCentralWidget(central);
}

QWidget* TfrmClientMain::buildStatusBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlStatusBar"));
    bar->setFixedHeight(30);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 6, 0);
    mAdverts->buildStatusPart(bar, row);
    auto* pnlLogo = new QLabel(bar);
    pnlLogo->setObjectName(QStringLiteral("pnlLogo"));
    pnlLogo->hide();
    row->addWidget(pnlLogo);

    return bar;
}

void TfrmClientMain::buildBoard() {
    mBoard = new BoardPage(mCentralStack);
    mCentralStack->addWidget(mBoard);
    mCentralStack->setCurrentWidget(mBoard);
    connect(mBoard, &BoardPage::viewSwitched, this, &TfrmClientMain::followView);
}

void TfrmClientMain::connectBoard() {
    BoardPage::Links links;
    links.dataAdapter = mDataAdapter.get();
    links.normalAdapter = mNormalAdapter.get();
    links.receiver = mReceiver;
    links.searchBox = mToolbar->cboHisSearchList;
    links.scrollBox = mToolbar->chkScroll;
    links.soundAction = mMenus.acViewSound;
    links.statusBar = pnlStatusBar;
    links.loggedIn = [this] { return mLoggedIn; };
    links.closing = [this] { return mShutDown; };
    links.runDialog = [this](QDialog* dialog) { runModal(dialog, {}); };
    links.chatWithPoster = [this] { mOptions.chatWithPoster(); };
    mBoard->attach(std::move(links));
    connect(mToolbar, &MainToolbar::viewChosen, mBoard, &BoardPage::SwitchView);
    connect(mToolbar, &MainToolbar::searchChosen, mBoard, &BoardPage::SearchFromBar);
    connect(mToolbar, &MainToolbar::keyManagerChosen, mBoard, &BoardPage::openKeyManager);
    connect(this, &TfrmClientMain::listViewEmptied, mBoard, &BoardPage::emptyList);
    connect(this, &TfrmClientMain::memberLoggedIn, mBoard, &BoardPage::afterLogin);
}

void TfrmClientMain::connectChat() {
    ChatSession::Links links;
    links.owner = this;
    links.normalAdapter = mNormalAdapter.get();
    links.receiver = mReceiver;
    links.statusBar = pnlStatusBar;
    links.noteAfter = mAdverts->pnlButtomAdvContent;
    links.loggedIn = [this] { return mLoggedIn; };
    links.closing = [this] { return mShutDown; };
    links.selectedPost = [this] { return mBoard->selectedPost; };
    links.readBoardAgain = [this] { mBoard->onRetrieveInitData(); };
    links.startThread = [this] { mOptions.startChatThread(); };
    mChat = std::make_unique<ChatSession>(std::move(links));
    for (uint message : ChatSession::kMessages)
        mReceiver->on(message, [this](const MessageEvent& m) { mChat->OnChatEvent(m); });
    connect(this, &TfrmClientMain::memberLoggedIn, mChat.get(), &ChatSession::followChatMember);
    connect(this, &TfrmClientMain::memberLoggedOut, mChat.get(), &ChatSession::endChatForLogout);
}

void TfrmClientMain::followView(int code) {
    QButtonGroup* group = mToolbar->categoryButtons.first()->group();
    if (QAbstractButton* target = group->button(code)) {
        target->setChecked(true);
    } else {
        // No button for the code: none stays down.
        group->setExclusive(false);
        for (QPushButton* b : mToolbar->categoryButtons)
            b->setChecked(false);
        group->setExclusive(true);
    }
    mCentralStack->setCurrentWidget(mBoard);
    for (int i = 0; i < mMenus.viewActions.size(); ++i) {
        if (MainToolbar::kViewCodes[i] == code)
            mMenus.viewActions[i]->setChecked(true);
    }
}

void TfrmClientMain::buildMenus() {
    MainMenus::Commands commands;
    commands.login = [this] {
        if (mLoggedIn && !mLoginLapsed)
            MessageBoxService::show(QStringLiteral("已登录"), QStringLiteral("提示"),
                                    MessageBoxService::Ok | MessageBoxService::Information);
        else
            Login();
    };
    commands.logout = [this] { hiddenLogout(); };
    commands.publish = [this] { openPublish(); };
    commands.about = [this] { openAbout(); };
    commands.settings = [this] { mBoard->openSettings(); };
    commands.keyManager = [this] { mBoard->openKeyManager(); };
    commands.view = [this](int code) { mBoard->SwitchView(code); };
    mMenus.build(*this, commands, {pnlBanner, mToolbar, pnlStatusBar});
    mToolbar->btnUpload1->setEnabled(bool(DialogHooks::instance().publish));
    connect(mToolbar->btnUpload1, &QPushButton::clicked, this, &TfrmClientMain::openPublish);
}

void TfrmClientMain::openPublish() {
    const auto& hook = DialogHooks::instance().publish;
    if (!hook)
        return;
    const GlobalValUtil* state = GlobalValUtil::instance();
    if (!state || state->mUserInfo.get().permission == 0) {
        MessageBoxService::show(QStringLiteral("发布功能未授权，请联系客服"),
                                QStringLiteral("提示"),
                                MessageBoxService::Ok | MessageBoxService::Information);
        return;
    }
    hook(this);
}

void TfrmClientMain::openAbout() {
    auto* about = new TFormAbout(this);
    FormAbout = about;
    runModal(about, [about](int) {
        if (FormAbout == about)
            FormAbout = nullptr;
    });
}

void TfrmClientMain::keepToolbarWhole() {
    // The window goes no narrower than the toolbar's narrowest arrangement, or its controls
    // would cover each other; only a screen narrower than that may, or the window could not fit.
    const int width = std::min(mToolbar->minimumSizeHint().width(), ScreenFit::room(this).width());
    setMinimumWidth(std::max(kMinimumWidth, width));
}

void TfrmClientMain::LoadSettings() {
    MiscUtil* util = MiscUtil::instance();
    if (!util)
        return;
    util->LoadLocalData();
    mToolbar->cboHisSearchList->setHistory(util->searchHistory);
    GridStyle::Apply(*mBoard->dgdListMessage, util->uiConfig);
    mMenus.acViewSound->setChecked(util->IsPlaySearchSound);
    // Saved again soon after each change, not only at close: a crash loses seconds, not the
    // session.
    if (!mAutoSave) {
        mAutoSave = new LocalDataAutoSave(
            *util, [this, util] { collectSettings(*util); }, LocalDataAutoSave::QuietMs,
            LocalDataAutoSave::LongestMs, MemberFile::RetryMs, this);
        mAutoSave->watchInput();
    }
    mAutoSave->markSaved();
}

void TfrmClientMain::collectSettings(MiscUtil& util) {
    util.searchHistory = mToolbar->cboHisSearchList->history();
    GridStyle::Store(*mBoard->dgdListMessage, util.uiConfig);
}

ExitSaveResult TfrmClientMain::SaveSettings() {
    MiscUtil* util = MiscUtil::instance();
    if (!util)
        return {};
    if (mAutoSave)
        mAutoSave->stop();
    collectSettings(*util);
    for (int i = 0; i < util->searchHistory.size(); ++i) {
        const QString& item = util->searchHistory.at(i);
        uiLog(LogLevel::Debug, QStringLiteral("key[%1]=%2").arg(i).arg(item).toUtf8());
    }
    ExitSaveResult result;
    result.localDataSaved = util->SaveLocalData();
    // The drafts typed since their last save: on disk before the logout waits on the network.
    DraftStore::shared().flush();
    result.windowSaved = RegistrySettings::setValue(kGeometryKey, saveGeometry().toBase64());
    return result;
}

void TfrmClientMain::showStartUp() {
    const QByteArray saved =
        QByteArray::fromBase64(RegistrySettings::value(kGeometryKey).toByteArray());
    if (saved.isEmpty() || !restoreGeometry(saved)) {
        // Maximized; the screen's area first, for window managers (or none) that ignore it. The
        // area less room for a frame is what the restore button gives back: the caption line
        // stays on the screen.
        if (const QRect area = ScreenFit::usableArea(this); !area.isEmpty())
            setGeometry(area);
        keepOnScreen();
        setWindowState(windowState() | Qt::WindowMaximized);
        show();
        return;
    }
    keepOnScreen();
    show();
    // Again once the frame is known: at once offscreen, later from a window manager.
    mFitWhenFramed = true;
    fitOnceFramed();
}

void TfrmClientMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    followGeometry();
}

void TfrmClientMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    followGeometry();
}

void TfrmClientMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A window manager activates the window after framing it, often without moving it.
    if (event->type() == QEvent::ActivationChange)
        fitOnceFramed();
    // Restored from maximized: the geometry given back (its own from before, or one that a window
    // manager took before the window had its frame) is fitted with the frame it has now. A window
    // manager tells the new state, the geometry and the frame's extents one after another, in
    // no fixed order: each step is fitted, and once more when they have all arrived.
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & kFillingStates) && !(windowState() & kFillingStates)) {
            mFitWhenRestored = true;
            followGeometry();
            QTimer::singleShot(kRestoreSettles, this, [this] {
                if (!mFitWhenRestored)
                    return;
                mFitWhenRestored = false;
                keepOnScreen();
            });
        }
    }
}

void TfrmClientMain::followGeometry() {
    if (windowState() & kFillingStates) {
        mFilledGeometry = geometry();
        mFitWhenRestored = false;
        return;
    }
    if (mFitWhenRestored && geometry() != mFilledGeometry)
        keepOnScreen();
    fitOnceFramed();
}

void TfrmClientMain::fitOnceFramed() {
    if (mFitWhenFramed && ScreenFit::isFramed(this)) {
        mFitWhenFramed = false;
        keepOnScreen();
    }
}

void TfrmClientMain::keepOnScreen() {
    // Its frame, caption line included, inside the screen; made no smaller than the toolbar needs.
    ScreenFit::keepOnScreen(this);
}

void TfrmClientMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (mShownOnce)
        return;
    mShownOnce = true;
    // Scripts that drive the program wait for this line in its log.
    writeLog(LogLevel::Info, "ClientMain", "main window shown");
    mAdverts->checkCache();
    if (mUpdates->mNewExeFirstRun) {
        // The release notes (and the login after them) start once the window is up.
        QTimer::singleShot(0, this, [this] {
            mUpdates->onNewVersionFirstRun();
            uiLog(LogLevel::Debug, "new version first run");
        });
    }
}

void TfrmClientMain::runModal(QDialog* dialog, std::function<void(int)> then) {
    dialog->setModal(true);
    mOpenDialogs.append(dialog);
    connect(dialog, &QDialog::finished, this, [this, dialog, then = std::move(then)](int result) {
        mOpenDialogs.removeAll(dialog);
        dialog->deleteLater();
        if (then && !mShutDown)
            then(result);
    });
    dialog->show();
}

void TfrmClientMain::runUpdateDialog(QDialog* dialog, std::function<void(int)> then) {
    runModal(dialog, std::move(then));
}

bool TfrmClientMain::startNewVersion(const QString& program, const QStringList& args) {
    return mOptions.startProgram(program, args);
}

void TfrmClientMain::endForNewVersion() {
    shutdownSession();
    quitWith(0);
}

void TfrmClientMain::startLogin() {
    if (mShutDown || !mShowLogin)
        return;
    // Cleared first, so a second start request while the dialog is open opens nothing.
    mShowLogin = false;
    // Not inside whatever handler asked: the dialog opens from the event loop.
    QTimer::singleShot(0, this, &TfrmClientMain::Login);
}

void TfrmClientMain::Login() {
    loginOver(nullptr);
}

void TfrmClientMain::loginOver(QWidget* over) {
    if (mShutDown || mLoginDlg)
        return;
    auto* dialog = new TfrmLogin(*mNormalAdapter, this);
    if (over && over != this && over->isVisible() && over->windowHandle()) {
        // Transient for that window alone: a window manager raises a dialog's transient parent
        // with it, and this window would come over the chat window the member was in.
        dialog->winId();
        dialog->windowHandle()->setTransientParent(over->windowHandle());
    }
    mLoginDlg = dialog;
    frmLogin = dialog;
    MiscUtil* util = MiscUtil::instance();
    if (mLoginLapsed && util)
        dialog->offerAgain(util->localUserInfo.username);
    runModal(dialog, [this, dialog](int) {
        mLoginDlg = nullptr;
        if (frmLogin == dialog)
            frmLogin = nullptr;
        if (!dialog->isLoggedIn() && mLoginLapsed) {
            // The board stays as it is; the note offers the login again.
            writeLog(LogLevel::Info, Const::kLogAccount, "login dialog closed, the login waits");
            return;
        }
        if (!dialog->isLoggedIn()) {
            // The program cannot be used without a member: closing the dialog ends it.
            writeLog(LogLevel::Info, Const::kLogAccount, "login dialog closed without a login");
            mShutDown = true;
            if (mDataAdapter)
                mDataAdapter->Shutdown();
            quitWith(0);
            return;
        }
        mLoggedIn = true;
        afterLogin();
    });
}

void TfrmClientMain::afterLogin() {
    MiscUtil* util = MiscUtil::instance();
    GlobalValUtil* state = GlobalValUtil::instance();
    if (util && util->consentAsked)
        util->WriteHaveRegUser();
    mChat->startAfterLogin();
    if (util)
        mToken = util->localUserInfo.token.toUtf8();
    mNormalAdapter->mToken = mToken;
    mAdverts->requestPicture(*mNormalAdapter);
    mNormalAdapter->GetTextAdvert();
    mDataAdapter->mToken.set(mToken);
    if (mAutoSave)
        mAutoSave->noteChange();  // the account and its token
    // Only once both adapters hold the new token: a refusal of a request made with an older one
    // then belongs to an older session and is not taken for this login's.
    if (state)
        state->mLoginSession.begin();
    mLoginLapsed = false;
    lblLoginState->dismiss();
    const qint32 currentType = state ? state->mCurType.load() : 1;
    // The feed's generation moves on here, before the grid is emptied, so a page still under
    // way for the member before cannot refill it.
    mDataAdapter->RequestUserData(0, currentType - 1, true, false);
    emit listViewEmptied();
    mDataAdapter->ResumeNewMsgTimer();
    emit memberLoggedIn();
}

void TfrmClientMain::hiddenLogout() {
    RegistrySettings::writeBool(QStringLiteral("SaveUser"), false);
    RegistrySettings::writeBool(QStringLiteral("AutoLogin"), false);
    emit listViewEmptied();
    mLoggedIn = false;
    if (GlobalValUtil* state = GlobalValUtil::instance())
        state->mLoginSession.end();
    mLoginLapsed = false;
    lblLoginState->dismiss();
    emit memberLoggedOut();
    mShowLogin = false;
    if (MiscUtil* util = MiscUtil::instance())
        mNormalAdapter->AccLogout(util->KeepRepeat);
    Login();
}

void TfrmClientMain::addLoginStateNote() {
    lblLoginState = new LoginStateNote(pnlStatusBar);
    pnlStatusBar->layout()->addWidget(lblLoginState);
    lblSaveState = new SaveStateNote(pnlStatusBar);
    pnlStatusBar->layout()->addWidget(lblSaveState);
    connect(lblLoginState, &QPushButton::clicked, this, [this] {
        if (mLoginLapsed)
            Login();
    });
}

void TfrmClientMain::onLoginRefused(const MessageEvent& message) {
    if (!mLoggedIn || mShutDown)
        return;
    writeLog(LogLevel::Warn, Const::kLogAccount,
             "the service no longer accepts the login, code " + QByteArray::number(message.wParam));
    mLoggedIn = false;
    mLoginLapsed = true;
    const GlobalValUtil* state = GlobalValUtil::instance();
    QDateTime since = state ? state->mLoginSession.lapsedSince() : QDateTime();
    if (!since.isValid())
        since = QDateTime::currentDateTime();
    lblLoginState->showLapse(since);
    // The window the member is in (the box comes over it too).
    QPointer<QWidget> over = QApplication::activeWindow();
    // Once per login: the service tells each login's first refusal only. The box comes while
    // the member may be typing elsewhere: it takes none of what he goes on typing. The login
    // dialog his "是" opens is his from the first key.
    MessageBoxService::showThen(
        QStringLiteral("登录已失效，可能已在其他电脑上登录。\n是否重新登录？"),
        QStringLiteral("提示"),
        MessageBoxService::YesNo | MessageBoxService::Warning | MessageBoxService::Unasked,
        [this, over](int result) {
            if (result != MessageBoxService::IdYes || !mLoginLapsed || mShutDown)
                return;
            loginOver(over);
        });
}

TfrmLogin* TfrmClientMain::loginDialog() const {
    return mLoginDlg.data();
}

void TfrmClientMain::onPushNotify(const MessageEvent& message) {
    ShowNotice(message.payload.toString());
}

void TfrmClientMain::ShowNotice(const QString& text) {
    if (!isVisible() || mShutDown)
        return;
    mNotices->push(text);
}

void TfrmClientMain::IncreaseRepeatPostCount() {
    ++mRepeatPostCount;
    uiLog(LogLevel::Debug, "increase,RepeatPostCount=" + QByteArray::number(mRepeatPostCount));
}

WebNormalAdapter* TfrmClientMain::normalAdapter() const {
    return mNormalAdapter.get();
}

std::optional<postinfo2_tag> TfrmClientMain::currentPost() const {
    return mBoard->selectedPost;
}

void TfrmClientMain::shutdownSession() {
    if (mShutDown)
        return;
    mShutDown = true;
    QElapsedTimer closing;
    closing.start();
    mAdverts->stop();
    mToolbar->stopBlinking();
    // Saved before anything below waits on the network: a program killed while the logout
    // waits for a service that does not answer keeps the session's settings and histories.
    const ExitSaveResult saved = SaveSettings();
    if (!saved.allSaved())
        uiLog(LogLevel::Error, saved.logText());
    MiscUtil* util = MiscUtil::instance();
    if (mLoggedIn && mNormalAdapter && util) {
        const qint64 before = closing.elapsed();
        mNormalAdapter->AccLogoutAtExit(util->KeepRepeat);
        uiLog(LogLevel::Info, "closing: the logout at exit ended after " +
                                  QByteArray::number(closing.elapsed() - before) + " ms");
    }
    if (GlobalValUtil* state = GlobalValUtil::instance())
        state->mLoginSession.end();
    mChat->StopChatThread();
    if (mDataAdapter)
        mDataAdapter->Shutdown();
    uiLog(LogLevel::Info, "closing: chat and feed stopped " +
                              QByteArray::number(closing.elapsed()) + " ms after the close began");
    // Once the network is done with, so that the box holds nothing up. A program ended by a
    // signal waits on nobody: the log holds what was lost.
    if (!saved.allSaved() && !mClosingForSignal)
        MessageBoxService::show(saved.notice(), QStringLiteral("提示"),
                                MessageBoxService::Ok | MessageBoxService::Warning);
    uiLog(LogLevel::Debug, "MainWindow closed！");
}

void TfrmClientMain::closeForSignal() {
    mClosingForSignal = true;
    close();
}

void TfrmClientMain::endForLostDisplay() {
    mClosingForSignal = true;
    shutdownSession();
}

void TfrmClientMain::closeEvent(QCloseEvent* event) {
    shutdownSession();
    for (const QPointer<QDialog>& dialog : mOpenDialogs) {
        if (dialog)
            dialog->hide();
    }
    event->accept();
    quitWith(0);
}

void TfrmClientMain::quitWith(int status) {
    mOptions.quit(status);
}
