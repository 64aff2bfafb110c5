#include "gui/main/TfrmClientMain.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/DialogHooks.h"
#include "gui/board/GridStyle.h"
#include "gui/main/AdvertCache.h"
#include "gui/main/MainMenus.h"
#include "gui/main/MainToolbar.h"
#include "gui/main/NoticeQueue.h"
#include "gui/main/TFormAbout.h"
#include "gui/main/TFormUpdateDlg.h"
#include "gui/main/TPelkHintWindow.h"
#include "gui/main/TfrmLogin.h"
#include "gui/main/ToolbarLayout.h"
#include "gui/main/TyNewVersionDlg.h"
#include "gui/widgets/CaptionStrip.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ClickableLabel.h"
#include "gui/widgets/ComboWidthKeeper.h"
#include "gui/widgets/MessageReceiver.h"
#include "platform/MessageBoxService.h"
#include "platform/RegistrySettings.h"
#include "platform/UpdateSignature.h"
#include "platform/UrlOpener.h"
#include "webapi/WebNormalAdapter.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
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
// Room left for a frame's sides when a minimum width is capped by the screen's width.
constexpr int kFrameSidesAllowance = 16;
constexpr Qt::WindowStates kFillingStates = Qt::WindowMaximized | Qt::WindowFullScreen;
// How long a window manager takes to tell all of a restore.
constexpr std::chrono::milliseconds kRestoreSettles{500};

void uiLog(LogLevel level, const QByteArray& text) {
    writeLog(level, Const::kLogUi, text);
}

QFont boldSong(int pointSize) {
    QFont font = ChineseFonts::song(pointSize);
    font.setBold(true);
    return font;
}

}  // namespace

TfrmClientMain::TfrmClientMain(QWidget* parent) : TfrmClientMain(Options{}, parent) {}

TfrmClientMain::TfrmClientMain(Options options, QWidget* parent)
    : QMainWindow(parent), mOptions(std::move(options)) {
    if (!mOptions.quit)
        mOptions.quit = [](int status) { QCoreApplication::exit(status); };
    if (!mOptions.startProgram)
        mOptions.startProgram = [](const QString& program, const QStringList& args) {
            return UrlOpener::startProgram(program, args);
        };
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
    delete mHint;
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
                  [this](const MessageEvent&) { onNewVersionFirstRun(); });
    mReceiver->on(MSG_UPDATE_AVAILABLE, [this](const MessageEvent&) { onUpdateAvailable(); });
    mReceiver->on(MSG_UPDATE_FAILED, [this](const MessageEvent&) { onUpdateFailed(); });
    mReceiver->on(MSG_UPDATE_DOWNLOADED, [this](const MessageEvent&) { onUpdateDownloaded(); });
    mReceiver->on(MSG_CHANGE_SELF_RESULT, [this](const MessageEvent&) { onChangeSelfResult(); });
    mReceiver->on(MSG_TEXT_ADVERT_RESULT, [this](const MessageEvent&) { onTextAdvertResult(); });
    mReceiver->on(MSG_GIF_ADVERT_RESULT, [this](const MessageEvent&) { onGifAdvertResult(); });
    mReceiver->on(MSG_PUSH_NOTIFY, [this](const MessageEvent& m) { onPushNotify(m); });
    installChatReceivers();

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
    connectBoard();

    StartUpdateStep();

    mToolbar->applyLayout(
        ToolbarLayout::forScreenWidth(screen() ? screen()->geometry().width() : 1280));
    keepToolbarWhole();

    tmBottomAdv.setInterval(5000);
    connect(&tmBottomAdv, &QTimer::timeout, this, &TfrmClientMain::advertTick);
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
    captionStrip->setCaptionFont(boldSong(10));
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
    auto* bannerLayout = new QHBoxLayout(pnlBanner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    img1 = new ClickableLabel(pnlBanner);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setScaledContents(true);
    img1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    bannerLayout->addWidget(img1);
    connect(img1, &ClickableLabel::clicked, this, &TfrmClientMain::openBannerLink);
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
    pnlStatusText = new QLabel(QStringLiteral("广告:"), bar);
    pnlStatusText->setObjectName(QStringLiteral("pnlStatusText"));
    pnlStatusText->setFont(boldSong(10));
    pnlStatusText->setStyleSheet(QStringLiteral("color: red;"));
    pnlButtomAdvContent = new ClickableLabel(bar);
    pnlButtomAdvContent->setObjectName(QStringLiteral("pnlButtomAdvContent"));
    pnlButtomAdvContent->setTextFormat(Qt::PlainText);
    pnlButtomAdvContent->setFont(boldSong(10));
    pnlButtomAdvContent->setStyleSheet(QStringLiteral("color: blue;"));
    pnlButtomAdvContent->setAlignment(Qt::AlignCenter);
    auto* pnlLogo = new QLabel(bar);
    pnlLogo->setObjectName(QStringLiteral("pnlLogo"));
    pnlLogo->hide();
    row->addWidget(pnlStatusText);
    row->addWidget(pnlButtomAdvContent, 1);
    row->addWidget(pnlLogo);

    connect(pnlButtomAdvContent, &ClickableLabel::clicked, this,
            &TfrmClientMain::openCurrentAdvert);
    // Hovering stops the rotation and shows the advert's full text above the bar.
    connect(pnlButtomAdvContent, &ClickableLabel::entered, this, [this] {
        tmBottomAdv.stop();
        const auto& current = mAdverts.current();
        if (!current || current->full_msg.isEmpty())
            return;
        if (!mHint)
            mHint = new TPelkHintWindow;
        const QPoint barTop = pnlStatusBar->mapToGlobal(QPoint(0, 0));
        const int anchorX = barTop.x() + pnlStatusText->width() + pnlButtomAdvContent->width() / 2;
        mHint->activateHint(current->full_msg, anchorX, barTop.y());
    });
    connect(pnlButtomAdvContent, &ClickableLabel::left, this, [this] {
        tmBottomAdv.start();
        if (mHint)
            mHint->hide();
    });
    return bar;
}

void TfrmClientMain::buildMenus() {
    MainMenus::Commands commands;
    commands.login = [this] {
        if (mLoggedIn)
            MessageBoxService::show(QStringLiteral("已登录"), QStringLiteral("提示"),
                                    MessageBoxService::Ok | MessageBoxService::Information);
        else
            Login();
    };
    commands.logout = [this] { hiddenLogout(); };
    commands.publish = [this] { openPublish(); };
    commands.about = [this] { openAbout(); };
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
    // A narrower window squeezes the search box and cuts the buttons' captions; only a screen
    // narrower than the toolbar may do so, or the window could not fit on it.
    int width = mToolbar->minimumSizeHint().width();
    if (const QScreen* where = screen())
        width = std::min(width, where->availableGeometry().width() - kFrameSidesAllowance);
    setMinimumWidth(std::max(kMinimumWidth, width));
}

void TfrmClientMain::LoadSettings() {
    MiscUtil* util = MiscUtil::instance();
    if (!util)
        return;
    util->LoadLocalData();
    mToolbar->cboHisSearchList->clear();
    mToolbar->cboHisSearchList->addItems(util->searchHistory);
    mToolbar->cboHisSearchList->setCurrentIndex(-1);
    GridStyle::Apply(*dgdListMessage, util->uiConfig);
    mMenus.acViewSound->setChecked(util->IsPlaySearchSound);
}

void TfrmClientMain::SaveSettings() {
    MiscUtil* util = MiscUtil::instance();
    if (!util)
        return;
    util->searchHistory.clear();
    for (int i = 0; i < mToolbar->cboHisSearchList->count(); ++i) {
        const QString item = mToolbar->cboHisSearchList->itemText(i);
        uiLog(LogLevel::Debug, QStringLiteral("key[%1]=%2").arg(i).arg(item).toUtf8());
        util->searchHistory.append(item);
    }
    GridStyle::Store(*dgdListMessage, util->uiConfig);
    util->SaveLocalData();
    RegistrySettings::setValue(kGeometryKey, saveGeometry().toBase64());
}

void TfrmClientMain::StartUpdateStep() {
    MiscUtil* util = MiscUtil::instance();
    const QByteArray host = util ? util->serverHost.toUtf8() : QByteArray();
    if (util && util->IsNewExe()) {
        mNormalAdapter->ChangeSelf();
        mNewExeFirstRun = true;
        writeLog(LogLevel::Info, Const::kLogUpdate, "this is new exe,need change name:" + host);
    } else {
        mNormalAdapter->CheckVersion();
        writeLog(LogLevel::Debug, Const::kLogUpdate, "this is old exe,need check:" + host);
    }
}

void TfrmClientMain::showStartUp() {
    const QByteArray saved =
        QByteArray::fromBase64(RegistrySettings::value(kGeometryKey).toByteArray());
    if (saved.isEmpty() || !restoreGeometry(saved)) {
        // Maximized; the screen's area first, for window managers (or none) that ignore it. The
        // area less room for a frame is what the restore button gives back: the caption line
        // stays on the screen.
        if (QScreen* where = screen())
            setGeometry(where->availableGeometry());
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
    if (mFitWhenFramed && frameGeometry() != geometry()) {
        mFitWhenFramed = false;
        keepOnScreen();
    }
}

void TfrmClientMain::keepOnScreen() {
    if (windowState() & kFillingStates)
        return;
    const QRect client = geometry();
    QScreen* where = QGuiApplication::screenAt(client.center());
    if (!where)
        where = screen();
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    // Before the window has a frame, room for a caption line is kept above it.
    QMargins frame(client.left() - frameGeometry().left(), client.top() - frameGeometry().top(),
                   frameGeometry().right() - client.right(),
                   frameGeometry().bottom() - client.bottom());
    if (frame.isNull())
        frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const int width = std::max(
        minimumWidth(), std::min(client.width(), area.width() - frame.left() - frame.right()));
    const int height = std::max(
        minimumHeight(), std::min(client.height(), area.height() - frame.top() - frame.bottom()));
    const int outerWidth = width + frame.left() + frame.right();
    const int outerHeight = height + frame.top() + frame.bottom();
    const int left = std::clamp(client.left() - frame.left(), area.left(),
                                std::max(area.left(), area.right() + 1 - outerWidth));
    const int top = std::clamp(client.top() - frame.top(), area.top(),
                               std::max(area.top(), area.bottom() + 1 - outerHeight));
    const QRect fitted(left + frame.left(), top + frame.top(), width, height);
    if (fitted != client)
        setGeometry(fitted);
}

void TfrmClientMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (mShownOnce)
        return;
    mShownOnce = true;
    // Scripts that drive the program wait for this line in its log.
    writeLog(LogLevel::Info, "ClientMain", "main window shown");
    CheckAdvertCache();
    if (mNewExeFirstRun) {
        // The release notes (and the login after them) start once the window is up.
        QTimer::singleShot(0, this, [this] {
            onNewVersionFirstRun();
            uiLog(LogLevel::Debug, "new version first run");
        });
    }
}

void TfrmClientMain::CheckAdvertCache() {
    mAdvertFolder = AdvertCache::folder();
    const AdvertCache::Found found = AdvertCache::check(mAdvertFolder);
    mCachedAdvertNo = found.number;
    mCachedAdvertPath = found.path;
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

void TfrmClientMain::startLogin() {
    if (mShutDown || !mShowLogin)
        return;
    // Cleared first, so a second start request while the dialog is open opens nothing.
    mShowLogin = false;
    // Not inside whatever handler asked: the dialog opens from the event loop.
    QTimer::singleShot(0, this, &TfrmClientMain::Login);
}

void TfrmClientMain::Login() {
    if (mShutDown || mLoginDlg)
        return;
    auto* dialog = new TfrmLogin(*mNormalAdapter, this);
    mLoginDlg = dialog;
    frmLogin = dialog;
    runModal(dialog, [this, dialog](int) {
        mLoginDlg = nullptr;
        if (frmLogin == dialog)
            frmLogin = nullptr;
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
    if (!mChatStarted) {
        mChatStarted = true;
        if (const auto& hook = DialogHooks::instance().startChatThread)
            hook();
    }
    if (util)
        mToken = util->localUserInfo.token.toUtf8();
    mNormalAdapter->mToken = mToken;
    RequestGifAdvert();
    mNormalAdapter->GetTextAdvert();
    mDataAdapter->mToken.set(mToken);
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
    emit memberLoggedOut();
    mShowLogin = false;
    if (MiscUtil* util = MiscUtil::instance())
        mNormalAdapter->AccLogout(util->KeepRepeat);
    Login();
}

void TfrmClientMain::RequestGifAdvert() {
    // The cached picture shows until the service's answer brings another one (an unchanged
    // picture is not fetched again).
    if (!mCachedAdvertPath.isEmpty())
        ShowGifAdvert(mCachedAdvertPath);
    mNormalAdapter->GetGifAdvert(mCachedAdvertNo, QFile::encodeName(mAdvertFolder));
}

void TfrmClientMain::onGifAdvertResult() {
    const GlobalValUtil* state = GlobalValUtil::instance();
    if (state)
        ShowGifAdvert(QString::fromUtf8(state->mGifAdvertPath.get()));
}

void TfrmClientMain::ShowGifAdvert(const QString& path) {
    if (path.isEmpty())
        return;
    auto* movie = new QMovie(path, QByteArray(), this);
    if (movie->isValid()) {
        movie->setSpeed(100);
        img1->setMovie(movie);
        movie->start();
        delete mBannerMovie;
        mBannerMovie = movie;
        uiLog(LogLevel::Info, "advert picture shown: " + QFile::encodeName(path));
        return;
    }
    delete movie;
    const QPixmap picture(path);
    if (picture.isNull()) {
        uiLog(LogLevel::Warn, "advert picture unreadable: " + QFile::encodeName(path));
        return;
    }
    img1->setPixmap(picture);
    delete mBannerMovie;
    mBannerMovie = nullptr;
    uiLog(LogLevel::Info, "advert picture shown: " + QFile::encodeName(path));
}

void TfrmClientMain::openBannerLink() {
    const GlobalValUtil* state = GlobalValUtil::instance();
    const QString link = AdvertRotation::linkFor(state ? state->mTopAdvUrl.get() : QString());
    if (!link.isEmpty())
        UrlOpener::openUrl(link);
}

void TfrmClientMain::onTextAdvertResult() {
    // The request appends each reply's adverts to the ones before; the status bar shows only the
    // newest reply's. A reply without adverts leaves the shown ones as they are.
    const QList<TAdver_Tag2> all = mNormalAdapter->textAdvertRequest().mAdverts.get();
    const QList<TAdver_Tag2> latest = all.mid(std::min(mAdvertsTaken, all.size()));
    mAdvertsTaken = all.size();
    if (!latest.isEmpty())
        mAdverts.setAdverts(latest);
    uiLog(LogLevel::Info, "text adverts shown: " + QByteArray::number(mAdverts.adverts().size()));
    advertTick();
    tmBottomAdv.start();
}

void TfrmClientMain::advertTick() {
    const auto shown = mAdverts.tick();
    if (!shown)
        return;
    pnlButtomAdvContent->setText(shown->short_msg);
    pnlButtomAdvContent->setToolTip(QString());
}

void TfrmClientMain::openCurrentAdvert() {
    const auto& current = mAdverts.current();
    if (!current)
        return;
    const QString link = AdvertRotation::linkFor(current->url);
    if (!link.isEmpty())
        UrlOpener::openUrl(link);
}

void TfrmClientMain::onUpdateAvailable() {
    if (mShutDown)
        return;
    mNormalAdapter->UpdateVersion();
    auto* dialog = new TFormUpdateDlg(this);
    FormUpdateDlg = dialog;
    mUpdateDlg = dialog;
    if (mUpdateFailedEarly)
        dialog->showFailure();
    runModal(dialog, [this, dialog](int) {
        mUpdateDlg = nullptr;
        if (FormUpdateDlg == dialog)
            FormUpdateDlg = nullptr;
        startLogin();
    });
}

TfrmLogin* TfrmClientMain::loginDialog() const {
    return mLoginDlg.data();
}

TFormUpdateDlg* TfrmClientMain::updateDialog() const {
    return qobject_cast<TFormUpdateDlg*>(mUpdateDlg.data());
}

void TfrmClientMain::onUpdateFailed() {
    writeLog(LogLevel::Error, Const::kLogUpdate, "update download failed");
    if (TFormUpdateDlg* dialog = updateDialog())
        dialog->showFailure();
    else
        mUpdateFailedEarly = true;
}

void TfrmClientMain::onUpdateDownloaded() {
    MiscUtil* util = MiscUtil::instance();
    const QString program = util ? util->appInfo.fullExeNewName : QString();
    const QByteArray key =
        util ? UpdateSignature::decodePublicKey(util->clientSettings().updatePublicKey)
             : QByteArray();
    // Checked again here, right before it runs: only a file signed with our key is started.
    if (program.isEmpty() || !UpdateSignature::verifyFile(program, key)) {
        writeLog(LogLevel::Error, Const::kLogUpdate,
                 "downloaded update failed its signature check: " + QFile::encodeName(program));
        QFile::remove(program);
        onUpdateFailed();
        return;
    }
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    // The same service and trust settings for the new copy.
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!mOptions.startProgram(program, args)) {
        writeLog(LogLevel::Error, Const::kLogUpdate,
                 "cannot start the new version: " + QFile::encodeName(program));
        onUpdateFailed();
        return;
    }
    writeLog(LogLevel::Info, Const::kLogUpdate, "new version started, this one ends");
    shutdownSession();
    quitWith(0);
}

void TfrmClientMain::onNewVersionFirstRun() {
    if (mShutDown)
        return;
    auto* dialog = new TyNewVersionDlg(this);
    yNewVersionDlg = dialog;
    runModal(dialog, [this, dialog](int) {
        if (yNewVersionDlg == dialog)
            yNewVersionDlg = nullptr;
        startLogin();
    });
}

void TfrmClientMain::onChangeSelfResult() {
    mNewExeFirstRun = false;
    uiLog(LogLevel::Debug, "new version change over!");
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

bool TfrmClientMain::chatConnected() const {
    return mChatConnected;
}

std::optional<postinfo2_tag> TfrmClientMain::currentPost() const {
    return selectedPost;
}

void TfrmClientMain::shutdownSession() {
    if (mShutDown)
        return;
    mShutDown = true;
    tmBottomAdv.stop();
    mToolbar->stopBlinking();
    MiscUtil* util = MiscUtil::instance();
    if (mLoggedIn && mNormalAdapter && util)
        mNormalAdapter->AccLogout(util->KeepRepeat);
    SaveSettings();
    if (const auto& hook = DialogHooks::instance().stopChatThread)
        hook();
    if (mDataAdapter)
        mDataAdapter->Shutdown();
    uiLog(LogLevel::Debug, "MainWindow closed！");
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
