// Whether the member's files reach the disk: news once when the first file starts failing, and
// once when the last failing one is written again.
#include "core/DraftStore.h"
#include "core/LocalDataStore.h"
#include "core/SaveHealth.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SaveHealthTest, TheFirstFailureAndTheLastRecoveryAreNewsAndNothingBetween) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString drafts = dir.filePath("Drafts");
    const QString localData = dir.filePath("LocalData");
    SaveHealth health;
    QSignalSpy news(&health, &SaveHealth::failingChanged);

    health.report(localData, true);
    EXPECT_EQ(news.count(), 0) << "files written as ever are no news";
    health.report(drafts, false);
    health.report(drafts, false);
    health.report(localData, false);
    ASSERT_EQ(news.count(), 1);
    EXPECT_TRUE(news.at(0).at(0).toBool());
    EXPECT_TRUE(health.failing());
    EXPECT_EQ(health.failingFolder(), dir.path()) << "the folder of the first to fail";
    EXPECT_EQ(health.problem(), FolderProblem::Unknown) << "nothing wrong shows with the folder";

    health.report(drafts, true);
    EXPECT_EQ(news.count(), 1) << "LocalData still fails";
    EXPECT_TRUE(health.failing(localData));
    EXPECT_FALSE(health.failing(drafts));
    health.report(localData, true);
    ASSERT_EQ(news.count(), 2);
    EXPECT_FALSE(news.at(1).at(0).toBool());
    EXPECT_FALSE(health.failing());
    EXPECT_EQ(health.problem(), FolderProblem::None);

    health.report(drafts, false);
    EXPECT_EQ(news.count(), 3) << "a new failure is news again";
}

TEST(SaveHealthTest, AFolderThatCannotBeMadeIsTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    SaveHealth health;
    health.report(file.fileName() + "/sub/LocalData", false);
    EXPECT_EQ(health.failingFolder(), file.fileName() + "/sub");
    EXPECT_EQ(health.problem(), FolderProblem::CannotMake);
}

// The stores report their writes: a draft that cannot be written is told and stays waiting, and
// the flush at the end writes it once it can be.
TEST(SaveHealthTest, TheStoresReportTheirWritesAndAFailedDraftIsWrittenOnceItCan) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Drafts");
    SaveHealth& health = SaveHealth::instance();
    DraftStore store(path, 60000, 60000);
    // A folder where the file should be: no write gets through, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(path));
    store.setPublishDraft("alice", QStringLiteral("上海到广州"));
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(health.failing(path));
    EXPECT_TRUE(store.pending()) << "the draft still waits to be written";

    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_TRUE(store.flush());
    EXPECT_FALSE(health.failing(path));
    EXPECT_EQ(DraftStore(path).publishDraft("alice"), QStringLiteral("上海到广州"));

    const QString settings = dir.filePath("LocalData");
    ASSERT_TRUE(QDir().mkpath(settings));
    LocalDataStore blocked(settings);
    blocked.setLogSink([](LogLevel, const QString&) {});
    EXPECT_FALSE(blocked.SaveLocalData());
    EXPECT_TRUE(health.failing(settings));
    ASSERT_TRUE(QDir(settings).removeRecursively());
    EXPECT_TRUE(blocked.SaveLocalData());
    EXPECT_FALSE(health.failing(settings));
}

// A draft that could not be written is written once the disk is back though nothing changes,
// and the member hears that saving works again.
TEST(SaveHealthTest, ADraftThatFailedIsWrittenByItselfOnceTheDiskIsBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Drafts");
    SaveHealth& health = SaveHealth::instance();
    health.forget();
    QSignalSpy news(&health, &SaveHealth::failingChanged);
    DraftStore store(path, 10, 100, 50);
    ASSERT_TRUE(QDir().mkpath(path));
    store.setPublishDraft("alice", QStringLiteral("上海到广州"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return health.failing(path); }));

    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !store.pending(); }));
    EXPECT_FALSE(health.failing());
    ASSERT_EQ(news.count(), 2);
    EXPECT_FALSE(news.at(1).at(0).toBool()) << "told that saving works again";
    EXPECT_EQ(DraftStore(path).publishDraft("alice"), QStringLiteral("上海到广州"));
}

}  // namespace
