#pragma once

#include "core/CoreOptions.h"
#include "core/DeviceIdentity.h"
#include "core/ErrorDisplay.h"
#include "core/LocalDataStore.h"
#include "core/LogWriter.h"
#include "core/ServiceUrlTable.h"
#include "core/TextRoutines.h"

#include <QByteArray>
#include <QString>

#include <atomic>

// Names of the running executable and of the "-new" copy a self-update downloads beside it.
struct AppInfo {
    QString appName;         // file name without folder (and without a ".exe")
    QString appNewName;      // appName + "-new"
    QByteArray appNameUtf8;  // appName in UTF-8, at most 255 bytes: the single-instance lock name
    QString fullExeName;     // exeDir + appName
    QString fullExeNewName;  // exeDir + appNewName: the update's download target
};

// The program's utility singleton: log writer, error display, service URL table, device
// identity, the "LocalData" settings and the small text routines, plus the environment facts
// below (folders, version, executable names, the registration flag, the hint sound).
class MiscUtil : public LogWriter,
                 public ErrorDisplay,
                 public ServiceUrlTable,
                 public DeviceIdentity,
                 public LocalDataStore,
                 public TextRoutines {
public:
    explicit MiscUtil(const CoreOptions& options = {});
    ~MiscUtil() override;

    // The process-wide instance; nullptr until createInstance() has run.
    static MiscUtil* instance();
    // Creates the process-wide instance on the first call (never destroyed); later calls return
    // the same one and ignore `options`.
    static MiscUtil* createInstance(const CoreOptions& options = {});

    // Plays the embedded hint tone and returns at once; a new call starts it over.
    void PlayHintSound();
    // The flag "HaveRegUser"; false when it was never written.
    bool ReadHaveRegUser();
    // Writes the flag as true, at most once per run.
    void WriteHaveRegUser();
    // The running executable's name ends in its first "-new".
    bool IsNewExe() const;
    // The executable a "-new" copy replaces.
    QString GetOldExeName() const;

    static AppInfo makeAppInfo(const QString& exeDir, const QString& exeFileName);
    static bool isNewExeName(const QString& appName);
    static QString oldExeNameFor(const QString& exeDir, const QString& appName);

    // The data folder (private to the member; "LocalData" and the logs are in it), the program's
    // version as four dotted numbers, and the executable's folder with a trailing "/".
    QString dataDir;
    QByteArray fileVersion;
    QString exeDir;

    // The settings dialog's standard colours (0x00BBGGRR): blue keywords, dark red phones.
    int defaultKeyWordColor = 0xFF0000;
    int defaultPhoneColor = 0x80;

    QString regValueName;  // "HaveRegUser"
    bool haveRegUserWritten = false;
    AppInfo appInfo;
    bool registeredNow = false;  // UI thread: a registration succeeded in this run
    bool consentAsked = false;   // UI thread: start-up showed the data-collection consent box

protected:
    void writeErrorLog(const QByteArray& text) override;
    void writeDeviceLog(LogLevel level, const QByteArray& text) override;
    // The settings' "LogIndex" is the log writer's counter: both go through the log lock.
    qint32 loadLogIndex() const override;
    void storeLogIndex(qint32 value) override;

private:
    static std::atomic<MiscUtil*> sInstance;
};
