#include "gui/main/StartUp.h"

#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/DefaultButtonRule.h"
#include "gui/widgets/ModifiedKeyText.h"
#include "gui/widgets/PaletteSharingStyle.h"
#include "gui/widgets/QtTextSupplement.h"
#include "gui/widgets/ScreenFit.h"
#include "gui/widgets/TypingGuard.h"
#include "gui/widgets/XKeyboard.h"

#include "core/CoreServices.h"
#include "core/DraftStore.h"
#include "core/Log.h"
#include "core/MiscUtil.h"
#include "gui/DesktopServices.h"
#include "gui/DiskProblemText.h"
#include "gui/DisplayLoss.h"
#include "gui/account/AccountHooks.h"
#include "gui/main/ShutdownSignals.h"
#include "gui/main/TfrmClientMain.h"
#include "gui/publish/PublishHooks.h"
#include "platform/AppVersion.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBoxService.h"
#include "platform/SingleInstanceLock.h"
#include "winhttp/THTTP.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmapCache>
#include <QPointer>
#include <QStyleFactory>
#include <QTranslator>

#include <cstdio>

const char* const StartUp::kConsentText =
    "重要提示，请在选择之前认真阅读！\n\n"
    "为了提供更好的物流信息服务，Tovan软件需要对运行环境进行采集分析，采集的内容包括：\n\n"
    "计算机硬件信息\n"
    "操作系统版本信息\n"
    "Tovan遵守国家有关规定、商业道德，除了上述采集内容外，\n"
    "不会采集运行计算机上的其他账号、用户名、密码等隐私信息;\n"
    "不会人为加入破坏计算机系统、影响其他软件运行的代码。\n\n"
    "要运行Tovan软件，必须同意上述采集行为；如不同意，请关闭软件。\n\n"
    "您同意Tovan软件的上述采集行为吗?\n";

QString StartUp::alreadyRunningText(bool isNewExe) {
    return isNewExe ? QStringLiteral("Tovan新版已经在运行!") : QStringLiteral("Tovan已经在运行!");
}

bool StartUp::CheckSingleInstance(SingleInstanceLock& lock, bool isNewExe) {
    if (lock.tryLock())
        return true;
    // A lock file that cannot be made is no other copy: the member learns what is wrong with
    // the folder instead of looking for a copy that does not exist.
    const bool folderFault = lock.failure() == SingleInstanceLock::Failure::FolderUnusable;
    const QString text = folderFault ? DiskProblemText::cannotStart(SingleInstanceLock::folder(),
                                                                    lock.folderProblem())
                                     : alreadyRunningText(isNewExe);
    MessageBoxService::show(text, QStringLiteral("提醒"),
                            MessageBoxService::Ok | MessageBoxService::Warning);
    return false;
}

bool StartUp::startFirstCopy(QApplication& app, SingleInstanceLock& lock, bool isNewExe) {
    // Before the first box: its buttons read in Chinese, and it is drawn in the program's fonts.
    setUpApplication(app);
    return CheckSingleInstance(lock, isNewExe);
}

int StartUp::AskDataCollectionConsent() {
    MiscUtil* util = MiscUtil::instance();
    if (!util || util->ReadHaveRegUser())
        return -1;
    util->consentAsked = true;
    return MessageBoxService::show(QString::fromUtf8(kConsentText), QStringLiteral("温馨提示："),
                                   MessageBoxService::OkCancel | MessageBoxService::Question);
}

// For the terminal and the log.
static QByteArray folderProblemName(FolderProblem::Kind kind) {
    switch (kind) {
        case FolderProblem::CannotMake:
            return "it cannot be made";
        case FolderProblem::ReadOnlyDisk:
            return "read-only disk";
        case FolderProblem::NoPermission:
            return "no permission";
        case FolderProblem::DiskFull:
            return "disk full";
        case FolderProblem::None:
        case FolderProblem::Unknown:
            break;
    }
    return "a file cannot be made in it";
}

// The icon and style sheet live in the windows' static library: registered by hand.
static void initMainResources() {
    Q_INIT_RESOURCE(MainResources);
}

void StartUp::setApplicationIdentity() {
    initMainResources();
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvaro"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovan"));
    QCoreApplication::setApplicationVersion(AppVersion::text());
    // No display name: the platform would append it to every caption. The window manager knows
    // the program by its desktop file name.
    QGuiApplication::setDesktopFileName(QStringLiteral("tovan"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/tovan/tovan.svg")));
}

void StartUp::installFontSubstitutions() {
    ChineseFonts::install();
}

void StartUp::applyStyle(QApplication& app) {
    installFontSubstitutions();
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(new PaletteSharingStyle(fusion));
    QFont base(QStringLiteral("Noto Sans CJK SC"));
    base.setPointSize(10);
    app.setFont(base);
    QFile sheet(QStringLiteral(":/tovan/tovan.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    // Under the style sheet every paint of a box hands the style a palette of its own; the style
    // keys its pixmaps by palette, so the same look drawn again would be kept again, and its key
    // with it (PaletteSharingStyle hands the style one palette per set of colours). The pixmaps
    // of one screen of widgets take well under a megabyte.
    QPixmapCache::setCacheLimit(kStylePixmapCacheKiB);
}

bool StartUp::installQtTranslations(QApplication& app) {
    static QTranslator* qtTexts = nullptr;
    if (qtTexts)
        return true;
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        writeLog(LogLevel::Warn, "ClientMain", "Qt's Chinese translation is not installed");
        return false;
    }
    app.installTranslator(translator);
    // After Qt's translation: asked first, for the texts that one lacks.
    app.installTranslator(new QtTextSupplement(&app));
    qtTexts = translator;
    return true;
}

QString StartUp::useCaFile(const QString& caFile) {
    if (caFile.isEmpty() || THTTP::setExtraCaFile(caFile))
        return QString();
    writeLog(LogLevel::Warn, "ClientMain", "CA file unusable: " + caFile.toUtf8());
    return QStringLiteral("设置中的证书文件无法使用，只信任系统的根证书：\n%1").arg(caFile);
}

void StartUp::useChineseLocale() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

void StartUp::setUpApplication(QApplication& app) {
    setApplicationIdentity();
    useChineseLocale();
    installQtTranslations(app);
    applyStyle(app);
    ScreenFit::install(app);
    ModifiedKeyText::install(app);
    DefaultButtonRule::install(app);
    TypingGuard::install(app);
    XKeyboard::installHold(app);
}

int StartUp::run(int argc, char** argv) {
    QApplication app(argc, argv);
    setApplicationIdentity();
    installDesktopServices();

    CoreOptions options;
    options.arguments = QCoreApplication::arguments();
    CoreServices::create(options);
    MiscUtil* util = MiscUtil::instance();
    // The diagnostic lines of the lower layers (transport failures, refused links, boxes shown)
    // belong in the member's log file, not only in a terminal nobody watches.
    DebugOutput::setSink([](const QString& line) { writeLog(LogLevel::Info, "Debug", line); });
    THTTP::globalInit();
    const QString caProblem = useCaFile(util->clientSettings().caFile);

    // SIGTERM, SIGINT and SIGHUP end the program as the close button does, without waiting on
    // the member: whoever sent the signal (a desktop logging out, a service manager) kills the
    // program soon after. From the first box on: a box before the main window closes as its
    // close button would (its loop ends), and the start goes no further.
    ShutdownSignals stopSignals;
    QPointer<TfrmClientMain> window;
    bool stopBeforeWindow = false;
    QObject::connect(&stopSignals, &ShutdownSignals::stopRequested, &app, [&](int signalNumber) {
        writeLog(LogLevel::Info, "ClientMain",
                 "stop signal " + QByteArray::number(signalNumber) + ", closing");
        if (window) {
            window->closeForSignal();
        } else {
            stopBeforeWindow = true;
            QCoreApplication::exit(0);
        }
    });

    SingleInstanceLock lock(util->appInfo.appName);
    if (!startFirstCopy(app, lock, util->IsNewExe())) {
        // Besides the box: whoever started it from a terminal learns why it ended.
        const QByteArray why =
            lock.failure() == SingleInstanceLock::Failure::FolderUnusable
                ? "the data folder " + QFile::encodeName(SingleInstanceLock::folder()) +
                      " cannot be written (" + folderProblemName(lock.folderProblem()) + ")"
                : QByteArray("another Tovan is already running for this user");
        std::fprintf(stderr, "tovan: %s; not started\n", why.constData());
        writeLog(LogLevel::Warn, "ClientMain", why + "; not started");
        return -1;
    }

    if (AskDataCollectionConsent() == MessageBoxService::IdCancel || stopBeforeWindow)
        return 0;

    // Before the window and its login: the member learns why the service may not be reached.
    if (!caProblem.isEmpty())
        MessageBoxService::show(caProblem, QStringLiteral("温馨提示："),
                                MessageBoxService::Ok | MessageBoxService::Warning);
    if (stopBeforeWindow)
        return 0;

    AccountHooks::install();
    installPublishHooks();
    int status = 0;
    {
        TfrmClientMain mainWindow;
        window = &mainWindow;
        DisplayLoss::setHandler([&mainWindow, &lock] {
            writeLog(LogLevel::Warn, "ClientMain", "the display went away, closing");
            mainWindow.endForLostDisplay();
            DraftStore::shared().flush();
            lock.unlock();
            writeLog(LogLevel::Info, "ClientMain", "closed for the lost display, the program ends");
        });
        mainWindow.showStartUp();
        status = app.exec();
        DisplayLoss::setHandler({});
        window = nullptr;
    }
    writeLog(LogLevel::Info, "ClientMain", "main window gone, the program ends");
    // A draft changed while the windows closed is on disk before the profile is let go.
    DraftStore::shared().flush();
    lock.unlock();
    return status;
}
