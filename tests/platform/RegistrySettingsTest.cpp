/*
 * Tests RegistrySettings against an ini file under XDG_CONFIG_HOME. Each test points that variable
 * at a fresh temporary folder and restores it afterwards. TestChild runs a separate process to
 * read a flag, so a pass shows the value reached the file and not just memory; its result is
 * compared with ChildRead. The cases cover defaults for missing names, round trips of flags and
 * other values, a settings path taken by a folder, a config root that is a file, and a corrupt
 * file.
 */
#include "platform/RegistrySettings.h"
#include "platform/UserFolders.h"
#include "tests/platform/TestChild.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test has its own config folder.
class RegistrySettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // The old value is kept so TearDown can put it back, and later tests do not see this
        // test's folder.
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", root.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", saved); }

    QTemporaryDir root{TestSupport::tempRoot() + "/config-XXXXXX"};
    QByteArray saved;
};

enum ChildRead { False = 0, True = 1, Missing = 2 };

}  // namespace

TEST_F(RegistrySettingsTest, MissingValueGivesTheDefault) {
    EXPECT_FALSE(RegistrySettings::contains("HaveRegUser"));
    EXPECT_FALSE(RegistrySettings::readBool("HaveRegUser"));
    EXPECT_TRUE(RegistrySettings::readBool("HaveRegUser", true));
    EXPECT_EQ(RegistrySettings::value("HaveRegUser", 5).toInt(), 5);
    // A new process reading the same empty config also reports the name as missing.
    EXPECT_EQ(TestChild::run({"read-bool", "HaveRegUser"}), Missing);
}

TEST_F(RegistrySettingsTest, WrittenFlagsAreReadBackHereAndByANewProcess) {
    // The file is expected at <XDG_CONFIG_HOME>/Kelvaro/registry.ini.
    EXPECT_EQ(RegistrySettings::filePath(), root.path() + "/Kelvaro/registry.ini");
    // Alternating values make every write change the stored flag. Reading with the opposite
    // default shows the value came from storage.
    for (const bool value : {true, false, true}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(RegistrySettings::writeBool("HaveRegUser", value));
        EXPECT_TRUE(RegistrySettings::contains("HaveRegUser"));
        EXPECT_EQ(RegistrySettings::readBool("HaveRegUser", !value), value);
        EXPECT_EQ(TestChild::run({"read-bool", "HaveRegUser"}), value ? True : False);
    }
    ASSERT_TRUE(RegistrySettings::writeBool("SaveUser", false));
    ASSERT_TRUE(RegistrySettings::writeBool("AutoLogin", false));
    // Writing other names leaves the last HaveRegUser value, true, untouched.
    EXPECT_TRUE(RegistrySettings::readBool("HaveRegUser")) << "other names leave it alone";
    EXPECT_FALSE(RegistrySettings::readBool("SaveUser", true));
    EXPECT_TRUE(QFile::exists(RegistrySettings::filePath()));
}

TEST_F(RegistrySettingsTest, OtherValuesRoundTrip) {
    ASSERT_TRUE(RegistrySettings::setValue("ServiceHost", QStringLiteral("货运.example")));
    ASSERT_TRUE(RegistrySettings::setValue("HttpsPort", 8443));
    EXPECT_EQ(RegistrySettings::value("ServiceHost").toString(), QStringLiteral("货运.example"));
    EXPECT_EQ(RegistrySettings::value("HttpsPort").toInt(), 8443);
}

TEST_F(RegistrySettingsTest, AFileThatCannotBeWrittenIsReportedAndReadsGiveTheDefault) {
    // registry.ini taken by a folder: no write can succeed, not even as root.
    ASSERT_TRUE(QDir().mkpath(root.path() + "/Kelvaro/registry.ini"));
    EXPECT_FALSE(RegistrySettings::writeBool("HaveRegUser", true));
    // The failed write leaves nothing stored, so the given default, true, comes back.
    EXPECT_TRUE(RegistrySettings::readBool("HaveRegUser", true));
    EXPECT_FALSE(RegistrySettings::contains("HaveRegUser"));
}

TEST_F(RegistrySettingsTest, NoConfigFolderMeansNoWrite) {
    QFile blocker(root.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The config root is now a regular file, so no folder can be made under it and filePath is
    // expected to be empty.
    qputenv("XDG_CONFIG_HOME", blocker.fileName().toUtf8());
    EXPECT_EQ(RegistrySettings::filePath(), QString());
    EXPECT_FALSE(RegistrySettings::writeBool("HaveRegUser", true));
    EXPECT_FALSE(RegistrySettings::readBool("HaveRegUser"));
}

TEST_F(RegistrySettingsTest, ACorruptFileNeitherCrashesNorBlocksNewFlags) {
    ASSERT_TRUE(QDir().mkpath(root.path() + "/Kelvaro"));
    QFile file(root.path() + "/Kelvaro/registry.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    static const char junk[] = "\x00\xff[[[=\n=\n\xfe\xfe[General\nHaveRegUser\n";
    // The explicit length writes every byte up to the literal's terminator, including the leading
    // zero byte.
    file.write(junk, sizeof(junk) - 1);
    file.close();

    EXPECT_FALSE(RegistrySettings::readBool("HaveRegUser"));
    ASSERT_TRUE(RegistrySettings::writeBool("HaveRegUser", true));
    EXPECT_TRUE(RegistrySettings::readBool("HaveRegUser"));
    // The new process reads the rewritten file and sees the flag as true.
    EXPECT_EQ(TestChild::run({"read-bool", "HaveRegUser"}), True);
}
