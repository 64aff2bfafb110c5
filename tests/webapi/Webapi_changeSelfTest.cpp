/*
 * Tests for Webapi_changeSelf. ChangeName deletes the old executable and then moves the new one
 * onto its name, logging each step under LOG_UPDATE. When the old file cannot be deleted, the
 * rename is skipped, yet ChangeName still returns 0. Run, in a program that is not the new copy,
 * reports code 0 through the callback and leaves both files as they were. Log checks count only
 * lines written after a logMark taken just before the call under test.
 */
#include "core/MiscUtil.h"
#include "tests/webapi/FilesTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_changeSelf.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace FilesTestSupport;

namespace {

// SetUp builds two paths inside a fresh folder but creates neither file, so each test decides
// which of the two exist.
class ChangeSelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        // The first test expects this folder to hold nothing but the renamed file afterwards, so
        // it relies on the folder starting without other entries.
        dir = freshDir(QStringLiteral("change"));
        oldExe = dir + QStringLiteral("/tovan");
        newExe = dir + QStringLiteral("/tovan-new");
    }

    WebapiTestEnvironment* env = nullptr;
    QString dir;
    QString oldExe;
    QString newExe;
};

TEST_F(ChangeSelfTest, TheNewExecutableTakesTheOldOnesPlace) {
    ASSERT_TRUE(writeFile(oldExe, "old program"));
    ASSERT_TRUE(writeFile(newExe, "new program"));
    // The mark is taken after both files are written, so only lines logged by ChangeName are
    // counted.
    const qint64 mark = env->logMark();

    EXPECT_EQ(Webapi_changeSelf::ChangeName(oldExe, newExe), 0);

    // A single entry named like the old file shows the new name is gone and nothing else was left
    // behind.
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("tovan")});
    EXPECT_EQ(readFile(oldExe), "new program");
    EXPECT_EQ(
        env->countLogLines(mark, "INFO", "LOG_UPDATE", "del old exe success: " + oldExe.toUtf8()),
        1);
    EXPECT_EQ(
        env->countLogLines(mark, "INFO", "LOG_UPDATE", "change name success: " + newExe.toUtf8()),
        1);
}

TEST_F(ChangeSelfTest, WhenTheOldExecutableIsAlreadyGoneOnlyTheRenameRuns) {
    ASSERT_TRUE(writeFile(newExe, "new program"));
    const qint64 mark = env->logMark();

    EXPECT_EQ(Webapi_changeSelf::ChangeName(oldExe, newExe), 0);

    EXPECT_EQ(readFile(oldExe), "new program");
    EXPECT_FALSE(QFile::exists(newExe));
    // With no old file there is no INFO line starting "del old exe", yet the rename still runs and
    // logs its success once.
    EXPECT_EQ(env->countLogLines(mark, "INFO", "LOG_UPDATE", "del old exe"), 0);
    EXPECT_EQ(env->countLogLines(mark, "INFO", "LOG_UPDATE", "change name success: "), 1);
}

TEST_F(ChangeSelfTest, AnOldExecutableThatCannotBeDeletedStopsTheRename) {
    // A non-empty folder in the old executable's place cannot be removed as a file.
    ASSERT_TRUE(QDir().mkpath(oldExe));
    // The file inside keeps the folder non-empty, which is what makes the deletion fail.
    ASSERT_TRUE(writeFile(oldExe + QStringLiteral("/busy"), "x"));
    ASSERT_TRUE(writeFile(newExe, "new program"));
    const qint64 mark = env->logMark();

    // ChangeName still returns 0 here, so the failure is visible only in the log and in the files
    // left on disk.
    EXPECT_EQ(Webapi_changeSelf::ChangeName(oldExe, newExe), 0);

    EXPECT_EQ(readFile(newExe), "new program");
    EXPECT_EQ(
        env->countLogLines(mark, "ERROR", "LOG_UPDATE", "del old exe fail: " + oldExe.toUtf8()), 1);
    // Neither an INFO nor an ERROR line about the rename appears, so the rename was not even
    // attempted.
    EXPECT_EQ(env->countLogLines(mark, "INFO", "LOG_UPDATE", "change name"), 0);
    EXPECT_EQ(env->countLogLines(mark, "ERROR", "LOG_UPDATE", "change name"), 0);
}

TEST_F(ChangeSelfTest, AProgramNotRunningAsTheNewCopyRenamesNothing) {
    MiscUtil* util = MiscUtil::instance();
    // Precondition: the shared MiscUtil instance must not consider this process the new copy, or
    // Run would take the renaming path.
    ASSERT_FALSE(util->IsNewExe());
    const QString running = util->appInfo.fullExeName;
    const QString old = util->GetOldExeName();
    // The running program's folder may not exist in the test setup, so it is created before the
    // file is written.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(running).absolutePath()));
    ASSERT_TRUE(writeFile(running, "running program"));
    ASSERT_TRUE(writeFile(old, "an unrelated file"));
    RecordingCallback callback;
    Webapi_changeSelf request(&callback);

    request.Run();

    ASSERT_EQ(callback.count(), 1);
    EXPECT_EQ(callback.last().type, REQ_CHANGE_SELF);
    EXPECT_EQ(callback.last().code, 0);
    EXPECT_EQ(readFile(running), "running program");
    EXPECT_EQ(readFile(old), "an unrelated file");
    // These paths lie outside the fresh folder, so they are removed by hand to keep later tests
    // from seeing them.
    QFile::remove(running);
    QFile::remove(old);
}

}  // namespace
