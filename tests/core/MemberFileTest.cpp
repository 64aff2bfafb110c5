// The member's files as every store writes them: an unreadable file that cannot be kept aside is
// never written over, one kept aside is told with the name it was kept as, and a save that failed
// stays due until one is made.
#include "core/MemberFile.h"
#include "core/SaveHealth.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Line {
    LogLevel level;
    QString text;
};

class MemberFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mDir.isValid());
        SaveHealth::instance().forget();
    }
    void TearDown() override { SaveHealth::instance().forget(); }

    MemberFile file(const QString& path) {
        return MemberFile(path, QStringLiteral("test file"),
                          [this](LogLevel level, const QString& text) {
                              mLines.push_back({level, text});
                          });
    }
    static bool put(const QString& path, const QByteArray& bytes) {
        QFile out(path);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               out.write(bytes) == bytes.size();
    }
    static QByteArray bytesOf(const QString& path) {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(none)");
    }
    int linesAt(LogLevel level, const QString& start) const {
        int count = 0;
        for (const Line& line : mLines)
            count += line.level == level && line.text.startsWith(start);
        return count;
    }

    QTemporaryDir mDir;
    std::vector<Line> mLines;
};

// A name long enough that the kept name ("<name>.bad-<time>", 20 characters more) is longer than
// a folder entry may be, while the save's own file beside it (7 more) still fits: keeping aside
// fails, for root as well, and a write over the file would get through.
QString longName(char letter) {
    return QString(240, QLatin1Char(letter));
}

TEST_F(MemberFileTest, AnUnreadableFileThatCannotBeKeptAsideIsNeverWrittenOver) {
    // A file of such a name is written where nothing refuses: the refusal below is the only
    // thing between the unreadable file and the save.
    const QString writable = mDir.filePath(longName('a'));
    ASSERT_EQ(file(writable).save(QByteArray("{}")), MemberFile::Saved::Written);
    ASSERT_EQ(bytesOf(writable), "{}");

    const QString path = mDir.filePath(longName('b'));
    ASSERT_TRUE(put(path, "the member's data, unreadable to its store"));
    MemberFile member = file(path);
    QString keptAs;
    ASSERT_EQ(member.keepUnreadableAside(&keptAs), KeptAside::Result::Failed);
    EXPECT_TRUE(keptAs.isEmpty());
    EXPECT_TRUE(member.unreadableInPlace());
    EXPECT_EQ(linesAt(LogLevel::Error,
                      "unusable test file cannot be kept aside, it is not written "
                      "over: "),
              1);

    // Tried before every save, refused every time, and said once.
    for (int i = 0; i < 3; ++i) {
        QString reason;
        EXPECT_EQ(member.save(QByteArray("{\"members\":[]}"), &reason),
                  MemberFile::Saved::UnreadableInPlace);
        EXPECT_FALSE(reason.isEmpty());
    }
    EXPECT_EQ(bytesOf(path), "the member's data, unreadable to its store");
    EXPECT_EQ(linesAt(LogLevel::Error, "unusable test file cannot be kept aside"), 1);
    EXPECT_EQ(linesAt(LogLevel::Error, "test file not saved ("), 1);
    // The member hears that his data is not saved, and the store keeps trying.
    EXPECT_TRUE(SaveHealth::instance().failing(path));
    EXPECT_TRUE(member.lastSaveFailed());
    EXPECT_TRUE(member.untilRetry().has_value());
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files).size(), 2) << "nothing beside it";
}

// Kept aside: the member hears the name it was kept under; an empty file held nothing and is no
// news.
TEST_F(MemberFileTest, AFileKeptAsideIsToldWithItsNewName) {
    SaveHealth& health = SaveHealth::instance();
    QSignalSpy told(&health, &SaveHealth::keptAside);
    const QString path = mDir.filePath(QStringLiteral("Drafts"));

    ASSERT_TRUE(put(path, QByteArray()));
    MemberFile empty = file(path);
    EXPECT_EQ(empty.keepUnreadableAside(), KeptAside::Result::Removed);
    EXPECT_EQ(told.count(), 0);

    ASSERT_TRUE(put(path, "not json"));
    MemberFile member = file(path);
    QString keptAs;
    ASSERT_EQ(member.keepUnreadableAside(&keptAs), KeptAside::Result::Kept);
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toString(), keptAs);
    EXPECT_EQ(bytesOf(keptAs), "not json");
    EXPECT_EQ(linesAt(LogLevel::Warn, "unusable test file kept as " + keptAs), 1);
    EXPECT_EQ(member.save(QByteArray("{}")), MemberFile::Saved::Written);
}

// A failed save stays due, told once in the log, until a save is made; retries in between are
// quiet.
TEST_F(MemberFileTest, AFailedSaveStaysDueUntilOneIsMade) {
    const QString path = mDir.filePath(QStringLiteral("ChatOutbox"));
    MemberFile member = file(path);
    member.setRetryMs(60000);
    EXPECT_FALSE(member.untilRetry().has_value());
    // A folder where the file should be: no write gets through, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_NE(member.save(QByteArray("1")), MemberFile::Saved::Written);
    EXPECT_NE(member.save(QByteArray("2")), MemberFile::Saved::Written);
    EXPECT_TRUE(member.lastSaveFailed());
    ASSERT_TRUE(member.untilRetry().has_value());
    EXPECT_LE(*member.untilRetry(), std::chrono::milliseconds(60000));
    EXPECT_GT(*member.untilRetry(), std::chrono::milliseconds(0));
    EXPECT_EQ(linesAt(LogLevel::Error, "test file not saved ("), 1);
    EXPECT_EQ(linesAt(LogLevel::Debug, "test file not saved ("), 1);

    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_EQ(member.save(QByteArray("3")), MemberFile::Saved::Written);
    EXPECT_FALSE(member.lastSaveFailed());
    EXPECT_FALSE(member.untilRetry().has_value());
    EXPECT_EQ(linesAt(LogLevel::Info, "test file written again: " + path), 1);
    EXPECT_EQ(bytesOf(path), "3");
}

}  // namespace
