// Why a folder cannot be written: what the system says of it, and the reason told from that.
#include "platform/FolderProblem.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(FolderProblemTest, TheReasonFollowsWhatTheSystemSays) {
    using Facts = FolderProblem::Facts;
    // Each row pairs a set of facts with the kind classify must return. Rows that differ in one
    // fact, like the first two, fix which reason wins when several apply. The last row is expected
    // to give Unknown.
    const struct {
        const char* what;
        Facts facts;
        FolderProblem::Kind expected;
    } cases[] = {
        {"read-only disk", {true, true, false, false}, FolderProblem::ReadOnlyDisk},
        {"read-only and full", {true, true, true, true}, FolderProblem::ReadOnlyDisk},
        {"full disk", {true, false, true, true}, FolderProblem::DiskFull},
        {"full disk, folder missing", {false, false, true, true}, FolderProblem::DiskFull},
        {"no right to write", {true, false, false, false}, FolderProblem::NoPermission},
        {"no right to make it", {false, false, false, false}, FolderProblem::NoPermission},
        {"a file in the way", {false, false, true, false}, FolderProblem::CannotMake},
        {"nothing to see", {true, false, true, false}, FolderProblem::Unknown},
    };
    for (const auto& c : cases) {
        // All rows share one EXPECT_EQ, so the trace puts the row's label into any failure
        // message.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FolderProblem::classify(c.facts), c.expected);
    }
}

TEST(FolderProblemTest, LooksAtTheFolderOrItsNearestParent) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const FolderProblem::Facts present = FolderProblem::look(root.path());
    EXPECT_TRUE(present.exists);
    EXPECT_TRUE(present.writable);
    EXPECT_FALSE(present.readOnlyDisk);

    // Missing: judged by the parent it would be made in.
    const FolderProblem::Facts missing = FolderProblem::look(root.path() + "/a/b");
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(missing.writable);

    QFile file(root.path() + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A folder cannot be made under a regular file, so of() is expected to report CannotMake
    // rather than a permission or disk reason.
    EXPECT_EQ(FolderProblem::of(file.fileName() + "/sub"), FolderProblem::CannotMake);
}

}  // namespace
