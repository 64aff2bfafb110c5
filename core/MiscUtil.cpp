/*
 * Builds the process-wide utility object that the rest of the program reaches through instance().
 * The constructor finds the data folder, gives the "LocalData" path to the settings store,
 * connects the log writer's counter and sink, and then fills in the executable's folder, the
 * version, the service settings, the system and machine facts and the executable names.
 * createInstance() makes the one shared object under a lock. The static name helpers derive the
 * self-update's "-new" copy and the executable it replaces.
 */
#include "core/MiscUtil.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "platform/AppVersion.h"
#include "platform/HintSound.h"
#include "platform/RegistrySettings.h"
#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

std::atomic<MiscUtil*> MiscUtil::sInstance{nullptr};

namespace {

const QString kNewSuffix = QStringLiteral("-new");

// The folder is made when missing and kept private to the member.
QString makePrivateDir(const QString& dir) {
    // On an empty name or a failed mkpath the name comes back as it is and its permissions are not
    // touched; otherwise only the owner may read, write and enter the folder.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return dir;
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

// At most `limit` bytes of UTF-8, never cutting a character in two.
QByteArray utf8Within(const QString& text, qsizetype limit) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= limit)
        return utf8;
    qsizetype cut = limit;
    // utf8[cut] is the first byte past the limit, and while it is a continuation byte (10xxxxxx)
    // the cut moves back to its character's lead byte. Example: "aé" is 61 C3 A9; with limit 2,
    // utf8[2] is A9, so the cut moves to 1 and only "a" is kept.
    while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    utf8.truncate(cut);
    return utf8;
}

// The data folder, made when missing and private to the member.
QString dataDirFor(const CoreOptions& options) {
    // Only a folder named in the options is made and made private here; the default folder is
    // taken from UserFolders as it is.
    return options.dataDir.isEmpty() ? UserFolders::dataDir() : makePrivateDir(options.dataDir);
}

// "LocalData" in the data folder; none when there is no data folder.
QString localDataPathFor(const CoreOptions& options) {
    const QString dir = dataDirFor(options);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/LocalData");
}

}  // namespace

// Base classes are built before the body runs, so the store's path comes from a helper working on
// the options, not from dataDir, which is filled in below.
MiscUtil::MiscUtil(const CoreOptions& options)
    : LocalDataStore(localDataPathFor(options)), regValueName(QStringLiteral("HaveRegUser")) {
    // The counter of the log files is the stored setting "LogIndex".
    setLogIndexStorage(&LogIndex);
    setLogSink([this](LogLevel level, const QString& text) {
        WriteLog(level, Const::kTagMiscUtil, text.toUtf8());
    });

    dataDir = dataDirFor(options);
    if (!dataDir.isEmpty())
        InitLogDir(dataDir);

    QString exePath = options.exePath;
    if (exePath.isEmpty() && QCoreApplication::instance())
        exePath = QCoreApplication::applicationFilePath();
    const QFileInfo exe(exePath);
    exeDir = exe.absolutePath();
    // With the trailing "/", makeAppInfo and oldExeNameFor can join folder and file name by plain
    // concatenation.
    if (!exeDir.endsWith(QLatin1Char('/')))
        exeDir += QLatin1Char('/');

    fileVersion = AppVersion::text().toUtf8();

    // The service settings: host, ports, trust, contact line.
    const ClientSettings settings = ClientSettings::load(
        options.settingsPath.isEmpty() ? ClientSettings::defaultIniPath() : options.settingsPath,
        options.arguments);
    setClientSettings(settings);
    if (!settings.serviceContactText.isEmpty())
        serviceContactText = settings.serviceContactText;
    for (const QString& problem : settings.problems)
        WriteLog(LogLevel::Warn, Const::kTagMiscUtil, problem.toUtf8());

    InitOsVersion();

    appInfo = makeAppInfo(exeDir, exe.fileName());
    WriteLog(LogLevel::Debug, Const::kTagMiscUtil,
             ("appName=" + appInfo.appName + ",appNewName=" + appInfo.appNewName +
              ",fullExeName=" + appInfo.fullExeName + ",fullExeNewName=" + appInfo.fullExeNewName)
                 .toUtf8());

    InitMachineInfo();
}

MiscUtil::~MiscUtil() {
    setLogIndexStorage(nullptr);
    MiscUtil* self = this;
    // The shared pointer is cleared only when it holds this object, so destroying a separately
    // made instance leaves the shared one in place.
    sInstance.compare_exchange_strong(self, nullptr);
}

MiscUtil* MiscUtil::instance() {
    return sInstance.load();
}

MiscUtil* MiscUtil::createInstance(const CoreOptions& options) {
    // The lock makes the check and the creation one step, so two first callers cannot both build
    // an instance.
    static std::mutex creation;
    std::lock_guard guard(creation);
    if (!sInstance.load())
        sInstance.store(new MiscUtil(options));
    return sInstance.load();
}

AppInfo MiscUtil::makeAppInfo(const QString& exeDir, const QString& exeFileName) {
    AppInfo info;
    // Example: "app.EXE" gives appName "app" (the suffix test ignores case), appNewName "app-new"
    // and fullExeName exeDir + "app".
    info.appName = exeFileName;
    // Linux programs carry no extension; a Windows-style name loses its ".exe".
    if (info.appName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        info.appName.chop(4);
    info.appNewName = info.appName + kNewSuffix;
    info.appNameUtf8 = utf8Within(info.appName, 255);
    info.fullExeName = exeDir + info.appName;
    info.fullExeNewName = exeDir + info.appNewName;
    return info;
}

bool MiscUtil::isNewExeName(const QString& appName) {
    const qsizetype at = appName.indexOf(kNewSuffix);
    // indexOf finds the first "-new": "app-new" counts (at 3, 3 + 4 = 7 = size), but "app-new-new"
    // does not (first at 3, 7 ≠ 11).
    return at >= 0 && at + kNewSuffix.size() == appName.size();
}

QString MiscUtil::oldExeNameFor(const QString& exeDir, const QString& appName) {
    // Any "-new" in the name drops its last four characters, so "app-new" gives exeDir + "app"; a
    // name without "-new" falls back to a fixed name in the same folder.
    if (appName.contains(kNewSuffix))
        return exeDir + appName.left(appName.size() - kNewSuffix.size());
    return exeDir + QStringLiteral("Kelvaro");
}

bool MiscUtil::IsNewExe() const {
    return isNewExeName(appInfo.appName);
}

QString MiscUtil::GetOldExeName() const {
    return oldExeNameFor(exeDir, appInfo.appName);
}

void MiscUtil::PlayHintSound() {
    HintSound::instance().play();
}

bool MiscUtil::ReadHaveRegUser() {
    return RegistrySettings::readBool(regValueName, false);
}

void MiscUtil::WriteHaveRegUser() {
    if (haveRegUserWritten)
        return;
    // Written at most once per run, also when the settings file could not be written.
    RegistrySettings::writeBool(regValueName, true);
    haveRegUserWritten = true;
}

qint32 MiscUtil::loadLogIndex() const {
    return logIndex();
}

void MiscUtil::storeLogIndex(qint32 value) {
    setLogIndex(value);
}

void MiscUtil::writeErrorLog(const QByteArray& text) {
    WriteLog(LogLevel::Error, Const::kLogApiRequest, text);
}

void MiscUtil::writeDeviceLog(LogLevel level, const QByteArray& text) {
    WriteLog(level, Const::kTagMiscUtil, text);
}
