// The waiting chat messages on disk: each member's own, in order, bounded, a change written
// atomically and privately, an unreadable file kept aside without losing the next save.
#include "chat/ChatOutboxStore.h"
#include "core/KeptAside.h"
#include "core/SaveHealth.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

namespace {

using Messages = QList<ChatOutboxStore::Message>;

Messages numbered(int count, const QString& to) {
    Messages messages;
    for (int i = 1; i <= count; ++i)
        messages.append({QStringLiteral("id-%1").arg(i), to, QStringLiteral("文本 %1").arg(i)});
    return messages;
}

class ChatOutboxStoreTest : public ::testing::Test {
protected:
    QString path() const { return mDir.filePath(QStringLiteral("ChatOutbox")); }
    QTemporaryDir mDir;
};

TEST_F(ChatOutboxStoreTest, EachMembersMessagesOutliveTheStoreInOrder) {
    {
        ChatOutboxStore store(path());
        ASSERT_TRUE(store.keep(QStringLiteral("alice"), numbered(2, QStringLiteral("bob"))));
        ASSERT_TRUE(store.keep(QStringLiteral("carol"), numbered(1, QStringLiteral("dave"))));
    }
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    ChatOutboxStore again(path());
    EXPECT_EQ(again.waiting(QStringLiteral("alice")), numbered(2, QStringLiteral("bob")));
    EXPECT_EQ(again.waiting(QStringLiteral("carol")), numbered(1, QStringLiteral("dave")));
    EXPECT_TRUE(again.waiting(QStringLiteral("bob")).isEmpty());
    // Sent: the member's entry goes, the other stays.
    ASSERT_TRUE(again.keep(QStringLiteral("alice"), {}));
    ChatOutboxStore third(path());
    EXPECT_TRUE(third.waiting(QStringLiteral("alice")).isEmpty());
    EXPECT_EQ(third.waiting(QStringLiteral("carol")).size(), 1);
}

TEST_F(ChatOutboxStoreTest, TheStoreIsBounded) {
    ChatOutboxStore store(path());
    store.keep(QStringLiteral("alice"),
               numbered(ChatOutboxStore::MaxMessages + 5, QStringLiteral("bob")));
    for (int i = 0; i < ChatOutboxStore::MaxMembers + 2; ++i)
        store.keep(QStringLiteral("m%1").arg(i), numbered(1, QStringLiteral("bob")));
    ChatOutboxStore again(path());
    // The members changed last are kept.
    EXPECT_TRUE(again.waiting(QStringLiteral("alice")).isEmpty());
    EXPECT_EQ(again.waiting(QStringLiteral("m%1").arg(ChatOutboxStore::MaxMembers + 1)).size(), 1);
    EXPECT_TRUE(again.waiting(QStringLiteral("m0")).isEmpty());
    store.keep(QStringLiteral("alice"),
               numbered(ChatOutboxStore::MaxMessages + 5, QStringLiteral("bob")));
    EXPECT_EQ(ChatOutboxStore(path()).waiting(QStringLiteral("alice")).size(),
              ChatOutboxStore::MaxMessages);
}

TEST_F(ChatOutboxStoreTest, EachUnreadableFileIsKeptAsideAndNothingWaits) {
    const QByteArray cases[] = {"not json", "[1,2]", "{\"members\":3}", ""};
    QList<QByteArray> keptBefore;
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.toStdString());
        {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        ChatOutboxStore store(path());
        EXPECT_TRUE(store.waiting(QStringLiteral("alice")).isEmpty());
        // A kept file is never replaced by a later one; an empty file holds nothing to keep.
        QList<QByteArray> kept;
        for (const QString& name : KeptAside::keptFiles(path())) {
            QFile aside(name);
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            kept.append(aside.readAll());
        }
        QList<QByteArray> expected = keptBefore;
        if (!content.isEmpty())
            expected.append(content);
        EXPECT_EQ(kept, expected);
        keptBefore = kept;
        ASSERT_TRUE(store.keep(QStringLiteral("alice"), numbered(1, QStringLiteral("bob"))));
        EXPECT_EQ(ChatOutboxStore(path()).waiting(QStringLiteral("alice")).size(), 1);
        QFile::remove(path());
    }
}

// The messages wait on the chat thread; a write of them that fails is told to the member as any
// other failed save is (the save health, heard on the user-interface thread), and so is the end of
// it.
TEST_F(ChatOutboxStoreTest, AFailedWriteIsToldAsEveryFailedSaveIs) {
    SaveHealth& health = SaveHealth::instance();
    health.forget();
    const QString folder = mDir.filePath(QStringLiteral("data"));
    QFile inTheWay(folder);
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));  // a file where the folder should be
    inTheWay.close();
    const QString file = folder + QStringLiteral("/ChatOutbox");
    ChatOutboxStore store(file);
    const auto keepOnAnotherThread = [&](int count) {
        bool kept = true;
        std::thread chat([&] {
            kept = store.keep(QStringLiteral("alice"), numbered(count, QStringLiteral("bob")));
        });
        chat.join();
        return kept;
    };

    EXPECT_FALSE(keepOnAnotherThread(1));
    EXPECT_TRUE(TestSupport::waitFor([&] { return health.failing(file); }));

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(keepOnAnotherThread(2));
    EXPECT_TRUE(TestSupport::waitFor([&] { return !health.failing(); }));
    EXPECT_EQ(ChatOutboxStore(file).waiting(QStringLiteral("alice")).size(), 2);
    health.forget();
}

}  // namespace
