// The marks of the member's chat messages sent back or given up, kept on disk: read back by a new
// store for their own member only, private to him, bounded, and an unusable file kept aside.
#include "core/ChatMarkStore.h"
#include "core/KeptAside.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each test gets a fresh temporary directory, so the marks file at path() starts absent.
class ChatMarkStoreTest : public ::testing::Test {
protected:
    QString path() const { return mDir.path() + "/ChatMarks"; }
    void writeMarks(const QByteArray& bytes) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // mark(i) differs for each i. The id is "tv-i" and the time is 1700000000000+i. The sixth
    // field is true for even i. The last field is zero when i is a multiple of three. For example,
    // mark(3) ends in false, 0 and mark(4) ends in true, 1700000060004. The text holds quotes and
    // a newline, so the round trip goes through escaping.
    static ChatMarkStore::Mark mark(int i, const QString& to = QStringLiteral("bob")) {
        return {QStringLiteral("tv-%1").arg(i),
                to,
                QStringLiteral("第%1条 \"急\"\n").arg(i),
                1700000000000 + i,
                5,
                i % 2 == 0,
                i % 3 == 0 ? 0 : 1700000060000 + i};
    }
    QTemporaryDir mDir;
};

}  // namespace

TEST_F(ChatMarkStoreTest, MarksOutliveTheStoreForTheirOwnMemberOnly) {
    {
        ChatMarkStore store(path());
        store.add("alice", mark(1));
        store.add("alice", mark(2, "carol"));
        store.add("bob", mark(3));
        // Unlike a delayed store, nothing is left pending after add, so the marks are on disk
        // before the scope ends.
        EXPECT_FALSE(store.pending()) << "written at once";
        // The same message told again replaces its mark.
        ChatMarkStore::Mark changed = mark(1);
        changed.why = 6;
        store.add("alice", changed);
        // An empty member and a mark without an id are both expected to vanish: the reloaded store
        // shows neither of them.
        store.add("", mark(4));
        store.add("alice", {QString(), "bob", "no id", 0, 5, false});
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "private to the member";

    ChatMarkStore again(path());
    ChatMarkStore::Mark changed = mark(1);
    changed.why = 6;
    // The replaced mark(1) comes back after mark(2, "carol"), so a mark told again moves to the
    // end of its member's list.
    EXPECT_EQ(again.marks("alice"), (QList<ChatMarkStore::Mark>{mark(2, "carol"), changed}));
    EXPECT_EQ(again.marks("bob"), QList<ChatMarkStore::Mark>{mark(3)});
    EXPECT_TRUE(again.marks("").isEmpty());
    EXPECT_TRUE(again.marks("dave").isEmpty());
}

TEST_F(ChatMarkStoreTest, TheNewestMarksOfTheLatestMembersAreKept) {
    const int added = ChatMarkStore::MaxMarks + 5;
    {
        ChatMarkStore store(path());
        for (int i = 0; i < added; ++i)
            store.add("alice", mark(i));
        // Adding MaxMembers newer members after alice makes alice the member changed longest ago,
        // and the one pushed out.
        for (int m = 0; m < ChatMarkStore::MaxMembers; ++m)
            store.add(QStringLiteral("m%1").arg(m), mark(m));
    }
    ChatMarkStore again(path());
    EXPECT_TRUE(again.marks("alice").isEmpty()) << "the member changed longest ago makes room";
    for (int m = 0; m < ChatMarkStore::MaxMembers; ++m)
        EXPECT_EQ(again.marks(QStringLiteral("m%1").arg(m)).size(), 1);

    // Alice starts empty here, and MaxMarks+5 adds go over her bound. Only the newest MaxMarks
    // stay, from mark(5) to mark(MaxMarks+4).
    for (int i = 0; i < added; ++i)
        again.add("alice", mark(i));
    const QList<ChatMarkStore::Mark> kept = ChatMarkStore(path()).marks("alice");
    ASSERT_EQ(kept.size(), ChatMarkStore::MaxMarks);
    EXPECT_EQ(kept.front(), mark(added - ChatMarkStore::MaxMarks));
    EXPECT_EQ(kept.back(), mark(added - 1));
}

TEST_F(ChatMarkStoreTest, AnUnusableFileIsKeptAsideAndThereAreNoMarks) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not JSON", R"({"members":[{"member":"alice","marks":[{"id":"tv)"},
        {"not an object", "[1,2]"},
        {"no member list", R"({"members":{}})"},
    };
    // Each case writes bad bytes and opens a store. The store must start empty, keep the bytes
    // aside unchanged, and still write new marks to the same path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeMarks(c.bytes);
        ChatMarkStore store(path());
        EXPECT_TRUE(store.marks("alice").isEmpty());
        const QStringList kept = KeptAside::keptFiles(path());
        ASSERT_FALSE(kept.isEmpty()) << "kept aside";
        QFile aside(kept.last());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.bytes);
        store.add("alice", mark(1));
        EXPECT_EQ(ChatMarkStore(path()).marks("alice"), QList<ChatMarkStore::Mark>{mark(1)});
        // The path is removed so the next case sees only its own bytes. The kept-aside copies pile
        // up, which is why kept.last() is read.
        QFile::remove(path());
    }
    EXPECT_TRUE(ChatMarkStore(path()).marks("alice").isEmpty()) << "no file: no marks";
}
