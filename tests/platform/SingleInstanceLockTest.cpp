#include "platform/SingleInstanceLock.h"
#include "platform/UserFolders.h"
#include "tests/platform/TestChild.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int Taken = 0;
constexpr int Refused = 3;

// Each test uses its own lock name, so a failure in one cannot leave a lock for the next.
QString lockName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("tovan-%1").arg(QString::fromLatin1(info->name()));
}

}  // namespace

TEST(SingleInstanceLockTest, NameIsReducedToASafeBaseName) {
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {"tovan", "tovan"},
        {"tovan-new", "tovan-new"},
        {"/usr/local/bin/tovan", "tovan"},
        {"../../etc/passwd", "passwd"},
        {"tovan new", "tovan_new"},
        {"a*b?c:d\\e", "a_b_c_d_e"},
        {QStringLiteral("货运"), "__"},
        {".hidden", "hidden"},
        {"..", "tovan"},
        {"", "tovan"},
        {QString(200, 'x'), QString(64, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(SingleInstanceLock::safeBaseName(c.name), c.expected);
    }
    EXPECT_EQ(SingleInstanceLock("../x y").lockFilePath(), UserFolders::dataDir() + "/x_y.lock");
}

TEST(SingleInstanceLockTest, SecondHolderInThisProcessIsRefusedUntilTheFirstLetsGo) {
    auto first = std::make_unique<SingleInstanceLock>(lockName());
    ASSERT_TRUE(first->tryLock());
    EXPECT_TRUE(first->isLocked());
    EXPECT_TRUE(first->tryLock()) << "taking a lock already held is a no-op";
    EXPECT_TRUE(QFile::exists(first->lockFilePath()));

    SingleInstanceLock second(lockName());
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(second.isLocked());
    EXPECT_EQ(second.failure(), SingleInstanceLock::Failure::HeldElsewhere);

    first.reset();  // the destructor lets go
    EXPECT_TRUE(second.tryLock());
    second.unlock();
    EXPECT_FALSE(second.isLocked());
    EXPECT_FALSE(QFile::exists(second.lockFilePath()));
}

TEST(SingleInstanceLockTest, SecondProcessIsRefusedWhileThisOneHoldsTheLock) {
    SingleInstanceLock lock(lockName());
    ASSERT_TRUE(lock.tryLock());
    EXPECT_EQ(TestChild::run({"try-lock", lockName()}), Refused);
    EXPECT_TRUE(lock.isLocked()) << "the refused process did not take it away";

    lock.unlock();
    EXPECT_EQ(TestChild::run({"try-lock", lockName()}), Taken);
    EXPECT_TRUE(lock.tryLock()) << "the other process released it at its end";
}

TEST(SingleInstanceLockTest, ThisProcessIsRefusedWhileAnotherHoldsItAndTakesItWhenReleased) {
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(TestChild::program(), {"hold-lock", lockName()});
    ASSERT_TRUE(holder.waitForStarted(15000));
    while (!holder.canReadLine())
        ASSERT_TRUE(holder.waitForReadyRead(15000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("locked"));

    SingleInstanceLock lock(lockName());
    EXPECT_FALSE(lock.tryLock());

    holder.closeWriteChannel();  // the holder ends normally and releases the lock
    ASSERT_TRUE(holder.waitForFinished(15000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_TRUE(lock.tryLock());
}

TEST(SingleInstanceLockTest, LockOfAProcessThatDiedIsTakenOver) {
    ASSERT_EQ(TestChild::run({"lock-and-die", lockName()}), Taken);
    SingleInstanceLock lock(lockName());
    ASSERT_TRUE(QFile::exists(lock.lockFilePath())) << "the dead process left its lock file";
    EXPECT_TRUE(lock.tryLock());
    EXPECT_EQ(TestChild::run({"try-lock", lockName()}), Refused);
}

TEST(SingleInstanceLockTest, SecondCopyOnTheSameFilesIsRefusedWhateverItsRuntimeFolder) {
    // A desktop session and an su or ssh login of the same member: other runtime folders (one
    // given, one unset and so chosen by the program), the same data folder.
    SingleInstanceLock lock(lockName());
    ASSERT_TRUE(lock.tryLock());
    QTemporaryDir otherRuntime;
    ASSERT_TRUE(otherRuntime.isValid());
    ASSERT_TRUE(QFile::setPermissions(otherRuntime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment given = QProcessEnvironment::systemEnvironment();
    given.insert("XDG_RUNTIME_DIR", otherRuntime.path());
    QProcessEnvironment unset = QProcessEnvironment::systemEnvironment();
    unset.remove("XDG_RUNTIME_DIR");
    unset.insert("XDG_CACHE_HOME", otherRuntime.path() + "/cache");
    for (const QProcessEnvironment& environment : {given, unset}) {
        EXPECT_EQ(TestChild::run({"try-lock", lockName()}, 15000, environment), Refused);
        EXPECT_TRUE(lock.isLocked());
    }

    // Another member's files (another data folder) are another profile: that copy runs.
    QProcessEnvironment otherData = given;
    otherData.insert("XDG_DATA_HOME", otherRuntime.path() + "/data");
    EXPECT_EQ(TestChild::run({"try-lock", lockName()}, 15000, otherData), Taken);
}

// A lock file that cannot be made is no other copy's: the folder's fault is said as such.
TEST(SingleInstanceLockTest, AFolderThatCannotHoldTheLockIsToldApartFromAnotherCopy) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QFile inTheWay(root.path() + "/file");
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", before); });
    qputenv("XDG_DATA_HOME", QFile::encodeName(inTheWay.fileName() + "/share"));

    SingleInstanceLock lock(lockName());
    EXPECT_FALSE(lock.tryLock());
    EXPECT_EQ(lock.failure(), SingleInstanceLock::Failure::FolderUnusable);
    EXPECT_EQ(lock.folderProblem(), FolderProblem::CannotMake);
    EXPECT_EQ(SingleInstanceLock::folder(), inTheWay.fileName() + "/share/dorimel");
}

// A data folder that cannot be made is told by what stands in its way: the disk and the rights of
// the nearest folder that is there (a file system of the test's own, mounted where only the child
// process sees it).
TEST(SingleInstanceLockTest, AFolderThatCannotBeMadeIsToldByTheDiskAndRightsOfItsParent) {
    const struct {
        const char* how;
        FolderProblem::Kind problem;
    } cases[] = {
        {"read-only", FolderProblem::ReadOnlyDisk},
        {"full", FolderProblem::DiskFull},
        {"not-writable", FolderProblem::NoPermission},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QTemporaryDir mountPoint;
        ASSERT_TRUE(mountPoint.isValid());
        const int code = TestChild::run({"folder-problem", c.how, mountPoint.path()});
        if (code == 77)
            GTEST_SKIP() << "this system lets a test mount no file system of its own";
        EXPECT_EQ(code, 10 + int(c.problem));
    }
}
