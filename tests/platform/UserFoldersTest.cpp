/*
 * Checks that each UserFolders folder function builds its path from its XDG variable or from
 * $HOME, rereads the environment on every call, creates the folder with mode 0700, tightens a
 * wider existing one, and returns an empty string when the folder cannot be made. The fixture
 * saves the five variables in Variables, gives each test a new HOME and runtime folder under a
 * temporary root, and writes the saved values back in TearDown. The Folders table drives the same
 * checks over all four folder functions, while runtimeDir and exportRuntimeDir are tested on their
 * own.
 */
#include "platform/UserFolders.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <functional>

namespace {

// Each test gets a fresh home and fresh XDG folders; the test main's values come back afterwards.
class UserFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // Saved before any change, so saved[i] holds the value of Variables[i] that TearDown
        // writes back.
        for (const char* name : Variables)
            saved.append(qgetenv(name));
        home = root.path() + "/home";
        ASSERT_TRUE(QDir().mkpath(home));
        qputenv("HOME", home.toUtf8());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            qunsetenv(name);
        const QString runtime = root.path() + "/run";
        ASSERT_TRUE(QDir().mkpath(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    }
    void TearDown() override {
        for (int i = 0; i < saved.size(); ++i)
            qputenv(Variables[i], saved[i]);
    }

    // Returns the permission bits including setuid, setgid and sticky, or -1 when stat fails; a
    // private folder reads 0700, the shared one in the runtime test 01777.
    static int mode(const QString& path) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return st.st_mode & 07777;
    }

    static constexpr const char* Variables[] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                                "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
    QTemporaryDir root{TestSupport::tempRoot() + "/folders-XXXXXX"};
    QByteArrayList saved;
    QString home;
};

struct FolderCase {
    const char* name;
    std::function<QString()> folder;
    const char* variable;
    const char* homeDefault;  // under $HOME when the variable is unset
    const char* suffix;
};

// The expected default is home + homeDefault + suffix, for logs home +
// "/.local/share/dorimel/logs"; data and logs both read XDG_DATA_HOME.
const FolderCase Folders[] = {
    {"data", &UserFolders::dataDir, "XDG_DATA_HOME", "/.local/share", "/dorimel"},
    {"logs", &UserFolders::logsDir, "XDG_DATA_HOME", "/.local/share", "/dorimel/logs"},
    {"cache", &UserFolders::cacheDir, "XDG_CACHE_HOME", "/.cache", "/tovan"},
    {"config", &UserFolders::configDir, "XDG_CONFIG_HOME", "/.config", "/Kelvaro"},
};

}  // namespace

TEST_F(UserFoldersTest, FoldersFollowTheEnvironmentOnEveryCallAndArePrivate) {
    for (const FolderCase& c : Folders) {
        SCOPED_TRACE(c.name);
        qunsetenv(c.variable);
        const QString byDefault = c.folder();
        EXPECT_EQ(byDefault, home + c.homeDefault + c.suffix);
        EXPECT_TRUE(QFileInfo(byDefault).isDir());
        EXPECT_EQ(mode(byDefault), 0700);

        // base does not exist yet, so the later isDir check shows the call created it, parent
        // folders included.
        const QString base = root.path() + "/xdg-" + c.name;
        qputenv(c.variable, base.toUtf8());
        const QString fromVariable = c.folder();
        EXPECT_EQ(fromVariable, base + c.suffix) << "the variable is read again";
        EXPECT_TRUE(QFileInfo(fromVariable).isDir());
        EXPECT_EQ(mode(fromVariable), 0700);

        // A relative value is invalid for XDG folders: the default applies.
        qputenv(c.variable, "relative/path");
        EXPECT_EQ(c.folder(), byDefault);
        qunsetenv(c.variable);
    }
}

TEST_F(UserFoldersTest, AnExistingFolderWithWiderRightsIsTightened) {
    for (const FolderCase& c : Folders) {
        SCOPED_TRACE(c.name);
        const QString expected = home + c.homeDefault + c.suffix;
        ASSERT_TRUE(QDir().mkpath(expected));
        ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0755), 0);
        EXPECT_EQ(c.folder(), expected);
        EXPECT_EQ(mode(expected), 0700);
    }
}

TEST_F(UserFoldersTest, AFolderThatCannotBeMadeGivesAnEmptyString) {
    QFile blocker(root.path() + "/a-file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const FolderCase& c : Folders) {
        SCOPED_TRACE(c.name);
        // A path below a regular file can never be created as a folder, so every folder function
        // must give an empty string here.
        qputenv(c.variable, (blocker.fileName() + "/below").toUtf8());
        EXPECT_EQ(c.folder(), QString());
        qunsetenv(c.variable);
    }

    // The name is taken by a file.
    const QString data = home + "/.local/share";
    ASSERT_TRUE(QDir().mkpath(data));
    // A regular file in place of the data folder blocks logs as well, since the logs folder lies
    // beneath it.
    QFile squatter(data + "/dorimel");
    ASSERT_TRUE(squatter.open(QIODevice::WriteOnly));
    squatter.close();
    EXPECT_EQ(UserFolders::dataDir(), QString());
    EXPECT_EQ(UserFolders::logsDir(), QString());
}

TEST_F(UserFoldersTest, RuntimeFolderIsTheMembersOwnOrAPrivateOneUnderTheCache) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The fixture's folder exists, is absolute and has mode 0700, so it comes back unchanged.
    EXPECT_EQ(UserFolders::runtimeDir(), runtime);
    // The member's own is what Qt is told too.
    UserFolders::exportRuntimeDir();
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), runtime);

    const QString fallback = UserFolders::cacheDir() + "/runtime";
    const QString shared = root.path() + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    // Mode 01777 leaves the folder writable by others despite the sticky bit, the last of the four
    // cases that must fall back to the private folder.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const struct {
        const char* what;
        QByteArray value;
    } cases[] = {
        {"unset", {}},
        {"relative", "run"},
        {"missing", (root.path() + "/no-such-folder").toUtf8()},
        {"writable by others", shared.toUtf8()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The "unset" case carries an empty value, which this branch turns into removing the
        // variable instead of setting it.
        if (c.value.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", c.value);
        EXPECT_EQ(UserFolders::runtimeDir(), fallback);
        EXPECT_EQ(mode(fallback), 0700);
        // Qt is told the private one instead.
        UserFolders::exportRuntimeDir();
        EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), fallback);
    }
}
