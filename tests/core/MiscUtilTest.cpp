/*
 * Checks how the utility object names the running program and its update copy, and how it lays out
 * its data and log folders. It also checks that server addresses come from the settings file or
 * the command line, and that log roll-over and the registration flag persist from one run to the
 * next. Each fixture test builds its own object on a temporary folder with a settings file and a
 * fixed clock, so log file names are known in advance. Start-up of the process-wide singletons
 * runs in a child process, so their state cannot reach other tests.
 */
#include "core/MiscUtil.h"

#include "core/CoreServices.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/ParaUtil.h"
#include "platform/MessageBoxService.h"
#include "platform/RegistrySettings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing log fails the contains checks
// below.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ends a death-test child (no destructor runs after this). It works in its parent's test
// folder, which the parent removes.
[[noreturn]] void exitChild(bool ok) {
    ::_exit(ok ? 0 : 1);
}

TEST(MiscUtilExeNameTest, NamesOfTheRunningProgramAndItsUpdate) {
    struct Case {
        QString fileName;
        QString appName;
        QString appNewName;
        bool isNew;
        QString oldExe;  // relative to the folder
    };
    // Every case also checks the old name, including names that are not new copies, so
    // oldExeNameFor is tested on every shape of name; case matters, as the upper-case "-NEW" is
    // not a new copy.
    const Case cases[] = {
        {"Kelvaro-new.exe", "Kelvaro-new", "Kelvaro-new-new", true, "Kelvaro"},
        {"Kelvaro.exe", "Kelvaro", "Kelvaro-new", false, "Kelvaro"},
        {"tovan", "tovan", "tovan-new", false, "Kelvaro"},
        {"tovan-new", "tovan-new", "tovan-new-new", true, "tovan"},
        // "-new" first in the middle and again at the end: not a new copy.
        {"a-new-b-new", "a-new-b-new", "a-new-b-new-new", false, "a-new-b"},
        {"tovan-newer", "tovan-newer", "tovan-newer-new", false, "tovan-n"},
        {"TOVAN-NEW", "TOVAN-NEW", "TOVAN-NEW-new", false, "Kelvaro"},
        {"运价-new", "运价-new", "运价-new-new", true, "运价"},
    };
    const QString dir = QStringLiteral("/opt/tovan/");
    for (const Case& c : cases) {
        const AppInfo info = MiscUtil::makeAppInfo(dir, c.fileName);
        EXPECT_EQ(info.appName, c.appName);
        EXPECT_EQ(info.appNewName, c.appNewName);
        EXPECT_EQ(info.appNameUtf8, c.appName.toUtf8());
        // Full names are the folder joined directly to the name, so the folder passed in must end
        // with a slash.
        EXPECT_EQ(info.fullExeName, dir + c.appName);
        EXPECT_EQ(info.fullExeNewName, dir + c.appNewName);
        EXPECT_EQ(MiscUtil::isNewExeName(info.appName), c.isNew) << c.fileName.toStdString();
        EXPECT_EQ(MiscUtil::oldExeNameFor(dir, info.appName), dir + c.oldExe)
            << c.fileName.toStdString();
    }
}

TEST(MiscUtilExeNameTest, LockNameFitsItsBufferWithoutCuttingACharacter) {
    // 300 ASCII letters are cut to 255 bytes, the most the lock name's buffer holds.
    const AppInfo ascii = MiscUtil::makeAppInfo("/x/", QString(300, 'a'));
    EXPECT_EQ(ascii.appNameUtf8, QByteArray(255, 'a'));

    // Three bytes per character: 85 whole characters fit in 255 bytes.
    const AppInfo chinese = MiscUtil::makeAppInfo("/x/", QString(100, QChar(0x8FD0)));
    EXPECT_EQ(chinese.appNameUtf8.size(), 255);
    EXPECT_EQ(QString::fromUtf8(chinese.appNameUtf8), QString(85, QChar(0x8FD0)));

    // "ab" takes 2 bytes, leaving 253; 84 three-byte characters fill 252, and an 85th would need
    // 255, so the cut stops at 254 bytes rather than splitting a character.
    const AppInfo cut = MiscUtil::makeAppInfo("/x/", "ab" + QString(100, QChar(0x8FD0)));
    EXPECT_EQ(cut.appNameUtf8.size(), 254);
    EXPECT_EQ(QString::fromUtf8(cut.appNameUtf8), "ab" + QString(84, QChar(0x8FD0)));
}

// A utility object in folders of its own, for a program "tovan-new" in /opt/tovan/bin.
class MiscUtilTest : public ::testing::Test {
protected:
    // The settings file gives the service host, HTTPS port and contact text that InitServerUrls
    // reads later.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const QString ini = m_dir.filePath("client.ini");
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Service]\nHost=svc.example.org\nHttpsPort=8443\nContactText=客服 123\n");
        file.close();
        m_options.dataDir = m_dir.filePath("data/dorimel");
        m_options.exePath = "/opt/tovan/bin/tovan-new";
        m_options.settingsPath = ini;
    }

    // The fixed clock makes the day part of the log file name constant, so logFile can build the
    // expected path.
    std::unique_ptr<MiscUtil> makeUtil() {
        auto util = std::make_unique<MiscUtil>(m_options);
        util->setClock([] { return QDateTime(QDate(2021, 4, 23), QTime(9, 5, 7, 31)); });
        return util;
    }

    QString logFile(int counter) const {
        return m_options.dataDir + "/logs/log_2021_04_23-" + QString::number(counter);
    }

    QTemporaryDir m_dir;
    CoreOptions m_options;
};

TEST_F(MiscUtilTest, ConstructionSetsTheEnvironment) {
    const auto util = makeUtil();
    EXPECT_EQ(util->dataDir, m_options.dataDir);
    // rwx for the member, nothing for group and others.
    EXPECT_EQ((QFileInfo(util->dataDir).permissions() & 0x7077).toInt(), 0x7000);
    EXPECT_TRUE(QFileInfo(m_options.dataDir + "/logs").isDir());
    EXPECT_EQ(util->logDir, (m_options.dataDir + "/logs").toUtf8());
    EXPECT_EQ(util->localDataPath, m_options.dataDir + "/LocalData");
    EXPECT_EQ(util->exeDir, QStringLiteral("/opt/tovan/bin/"));

    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$")
                    .match(QString::fromUtf8(util->fileVersion))
                    .hasMatch())
        << util->fileVersion.data();
    // The file version must be four dot-separated numbers that begin with the build's version
    // macro.
    EXPECT_TRUE(util->fileVersion.startsWith(TOVAN_VERSION));

    EXPECT_EQ(util->appInfo.appName, QStringLiteral("tovan-new"));
    EXPECT_EQ(util->appInfo.fullExeNewName, QStringLiteral("/opt/tovan/bin/tovan-new-new"));
    EXPECT_TRUE(util->IsNewExe());
    EXPECT_EQ(util->GetOldExeName(), QStringLiteral("/opt/tovan/bin/tovan"));

    EXPECT_EQ(util->defaultKeyWordColor, 0xFF0000);
    EXPECT_EQ(util->defaultPhoneColor, 0x80);
    EXPECT_EQ(util->padding, 6);
    EXPECT_EQ(util->wordSpace, 0);
    EXPECT_FALSE(util->registeredNow);
    EXPECT_FALSE(util->consentAsked);
    EXPECT_FALSE(util->osVersion.isEmpty());
    EXPECT_EQ(util->errorTable.size(), 28);

    // The URL table waits for the main window; then it comes from the settings file.
    EXPECT_TRUE(util->url(9).isEmpty());
    util->InitServerUrls();
    // Entry 9 joins the settings file's host and HTTPS port with the login path.
    EXPECT_EQ(util->urls[9], QByteArray("https://svc.example.org:8443/vd/user/login"));
    EXPECT_EQ(util->serverHost, QStringLiteral("svc.example.org"));
    EXPECT_EQ(util->serviceContactText, QStringLiteral("客服 123"));
}

TEST_F(MiscUtilTest, CommandLineOverridesTheSettingsFile) {
    // Both the "--host value" and "--https-port=value" forms are read, and they win over the
    // settings file; the XMPP domain follows the host.
    m_options.arguments = {"tovan", "--host", "127.0.0.1", "--https-port=40443"};
    const auto util = makeUtil();
    util->InitServerUrls();
    EXPECT_EQ(util->urls[0], QByteArray("https://127.0.0.1:40443/vd/"));
    EXPECT_EQ(util->xmppDomain, QStringLiteral("127.0.0.1"));
}

TEST_F(MiscUtilTest, ComponentsWriteIntoTheirOwnLog) {
    // The sink answers every message box with OK, so ShowApiError completes without anyone
    // answering a dialog.
    MessageBoxService::setSink(
        [](const MessageBoxRequest&) { return int(MessageBoxService::IdOk); });
    const auto util = makeUtil();
    // With the verbose gate open, the DEBUG lines of GetDeviceId are written too.
    util->setVerboseGate([] { return true; });

    util->ShowApiError(8001, 32);
    util->GetDeviceId();
    util->LoadLocalData();  // no file yet: an ERROR line of the settings store
    // Clearing the sink keeps this test's answers away from later tests.
    MessageBoxService::setSink({});

    // With the fixed day and counter 0, every component's line lands in this one file.
    const QByteArray content = readAll(logFile(0));
    EXPECT_TRUE(content.contains("[ERROR] API_REQUEST 网络异常\n")) << content.data();
    EXPECT_TRUE(content.contains("[DEBUG] MiscUtil VernderID=")) << content.data();
    EXPECT_TRUE(content.contains("[DEBUG] MiscUtil ID=")) << content.data();
    EXPECT_TRUE(content.contains("[ERROR] MiscUtil ")) << content.data();
}

TEST_F(MiscUtilTest, LogCounterIsTheStoredSettingAndOutlivesTheRun) {
    {
        const auto util = makeUtil();
        util->WriteLog(LogLevel::Info, "T", "first run");
        QFile full(logFile(0));
        ASSERT_TRUE(full.open(QIODevice::Append));
        // Growing the file past MaxLogFileSize makes the next write roll over to counter 1.
        ASSERT_TRUE(full.resize(LogWriter::MaxLogFileSize + 1));
        full.close();

        util->WriteLog(LogLevel::Info, "T", "after roll-over");
        EXPECT_EQ(util->LogIndex, 1);
        EXPECT_TRUE(readAll(logFile(1)).contains("after roll-over"));
        // Saving the settings stores the counter, which the next object reads back only after
        // LoadLocalData.
        ASSERT_TRUE(util->SaveLocalData());
    }
    const auto next = makeUtil();
    EXPECT_EQ(next->logIndex(), 0);  // defaults until the settings are loaded
    next->LoadLocalData();
    EXPECT_EQ(next->LogIndex, 1);
    EXPECT_EQ(next->logIndex(), 1);
    next->WriteLog(LogLevel::Info, "T", "next run");
    EXPECT_TRUE(readAll(logFile(1)).contains("next run"));
}

TEST_F(MiscUtilTest, RegistrationFlagIsWrittenOncePerRun) {
    // Removing the flag file makes the first read see no flag.
    QFile::remove(RegistrySettings::filePath());
    {
        const auto util = makeUtil();
        EXPECT_FALSE(util->ReadHaveRegUser());
        util->WriteHaveRegUser();
        EXPECT_TRUE(util->haveRegUserWritten);
        EXPECT_TRUE(util->ReadHaveRegUser());

        // A second call in the same run writes nothing.
        ASSERT_TRUE(RegistrySettings::writeBool("HaveRegUser", false));
        util->WriteHaveRegUser();
        EXPECT_FALSE(util->ReadHaveRegUser());
        // Restored to true so the next run below has a flag to read.
        ASSERT_TRUE(RegistrySettings::writeBool("HaveRegUser", true));
    }
    // The next run reads it, and may write it once itself.
    const auto next = makeUtil();
    EXPECT_TRUE(next->ReadHaveRegUser());
    EXPECT_FALSE(next->haveRegUserWritten);
    QFile::remove(RegistrySettings::filePath());
}

// The singletons are process-wide, so start-up runs in a child process of its own.
TEST(CoreServicesDeathTest, StartUpCreatesTheSingletonsAndRoutesTheLog) {
    // The threadsafe style re-runs the test program for the child, so the singletons start unset
    // there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The inner scope removes the temporary folder before exitChild, which runs no destructors;
    // the child exits with 0 only if the singletons are the same objects on the second create, the
    // early line was dropped, and the token value is written as six stars.
    EXPECT_EXIT(
        {
            bool ok = false;
            {
                QTemporaryDir dir;
                writeLog(LogLevel::Info, "LOG_UI",
                         "before start-up");  // nowhere to go yet: dropped

                CoreOptions options;
                options.dataDir = dir.filePath("data");
                options.exePath = "/usr/bin/tovan";
                options.settingsPath = dir.filePath("none.ini");
                CoreServices::create(options);
                GlobalValUtil* global = GlobalValUtil::instance();
                ParaUtil* para = ParaUtil::instance();
                MiscUtil* util = MiscUtil::instance();
                CoreServices::create();  // a second call changes nothing

                writeLog(LogLevel::Info, "LOG_UI", QStringLiteral("运价 token=abc&x=1"));
                const QString file =
                    options.dataDir + "/logs/" + QString::fromUtf8(util->MakeLogFileName());
                const QByteArray content = readAll(file);
                ok = global && para && util && GlobalValUtil::instance() == global &&
                     ParaUtil::instance() == para && MiscUtil::instance() == util &&
                     util->dataDir == options.dataDir &&
                     content.endsWith("[INFO] LOG_UI 运价 token=******&x=1\n") &&
                     !content.contains("before start-up");
            }
            exitChild(ok);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
