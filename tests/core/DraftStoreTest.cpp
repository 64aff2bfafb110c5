/*
 * Tests DraftStore, which keeps each member's publish draft and per-contact chat drafts in one
 * JSON file. Setters leave the store pending, and flush writes at once. The tests pass 60000,
 * 60000 where they flush by hand and 20, 200 where they wait for the write to happen by itself.
 * Empty members and texts are dropped. Members, contacts and text length are bounded, and the
 * draft left alone longest goes first. A file that cannot be read is moved aside through KeptAside
 * before the store starts empty.
 */
#include "core/DraftStore.h"
#include "core/KeptAside.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>

namespace {

class DraftStoreTest : public ::testing::Test {
protected:
    QString path() const { return mDir.path() + "/Drafts"; }
    void writeDrafts(const QByteArray& bytes) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray bytesOf(const QString& name) {
        QFile file(name);
        // A failed read gives marker text, so it shows in the failure message instead of matching.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    QTemporaryDir mDir;
};

// Contact -> text, in order, as a failure prints it.
std::map<std::string, std::string> readable(const QHash<QString, QString>& drafts) {
    // std::map sorts by key, so two QHash values compare and print in the same order.
    std::map<std::string, std::string> out;
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it)
        out.emplace(it.key().toStdString(), it.value().toStdString());
    return out;
}

}  // namespace

TEST_F(DraftStoreTest, DraftsOutliveTheStoreForTheirOwnMemberOnly) {
    {
        DraftStore store(path());
        store.setPublishDraft("alice", QStringLiteral("上海到广州 9.6米 \"急\"\n第二行"));
        // "dave" has an empty text, and the member "" below is empty. None of them should reach
        // the file.
        store.setChatDrafts("alice", {{"bob", "明天发车"}, {"carol", "价格?"}, {"dave", ""}});
        store.setChatDrafts("", {{"bob", "nobody's"}});
        store.setPublishDraft("", "nobody's");
        EXPECT_TRUE(store.pending());
        // Until flush writes the file, the store is pending.
        ASSERT_TRUE(store.flush());
        EXPECT_FALSE(store.pending());
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "private to the member";

    DraftStore again(path());
    EXPECT_EQ(again.publishDraft("alice"), QStringLiteral("上海到广州 9.6米 \"急\"\n第二行"));
    const QHash<QString, QString> chats{{"bob", "明天发车"}, {"carol", "价格?"}};
    EXPECT_EQ(again.chatDrafts("alice"), chats);
    EXPECT_TRUE(again.publishDraft("bob").isEmpty()) << "another member sees none of them";
    EXPECT_TRUE(again.chatDrafts("bob").isEmpty());
    EXPECT_TRUE(again.publishDraft("").isEmpty());
}

TEST_F(DraftStoreTest, ASentOrPublishedTextIsClearedAndNothingUnchangedIsWritten) {
    DraftStore store(path(), 60000, 60000);
    store.setPublishDraft("alice", "text");
    store.setChatDrafts("alice", {{"bob", "hi"}});
    ASSERT_TRUE(store.flush());

    store.setPublishDraft("alice", "text");
    store.setChatDrafts("alice", {{"bob", "hi"}});
    // Setting values equal to the stored ones must not make the store pending.
    EXPECT_FALSE(store.pending()) << "the same drafts again change nothing";

    store.setPublishDraft("alice", "");
    store.setChatDrafts("alice", {{"bob", ""}});
    ASSERT_TRUE(store.flush());
    DraftStore again(path());
    EXPECT_TRUE(again.publishDraft("alice").isEmpty());
    EXPECT_TRUE(again.chatDrafts("alice").isEmpty());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Once both drafts are cleared, alice is gone from the file and only the empty list is left.
    EXPECT_EQ(file.readAll(), QByteArray(R"({"members":[]})"))
        << "a member with none takes no room";
}

TEST_F(DraftStoreTest, MembersContactsAndTextsAreBounded) {
    {
        DraftStore store(path(), 60000, 60000);
        // MaxMembers+2 members, plus "long" changed after them, go over the member bound. "long"
        // and m3 to m(MaxMembers+1) stay, and m0, m1 and m2 go.
        for (int m = 0; m < DraftStore::MaxMembers + 2; ++m)
            store.setPublishDraft(QStringLiteral("m%1").arg(m), "draft");
        QHash<QString, QString> many;
        for (int c = 0; c < DraftStore::MaxChatDrafts + 5; ++c)
            many.insert(QStringLiteral("c%1").arg(c), "hi");
        store.setChatDrafts("long", many);
        // The text is cut to MaxTextUnits UTF-16 units. The cut is only seen in the reloaded
        // length.
        store.setPublishDraft("long", QString(DraftStore::MaxTextUnits + 100, u'长'));
        ASSERT_TRUE(store.flush());
    }
    DraftStore again(path());
    EXPECT_EQ(again.chatDrafts("long").size(), DraftStore::MaxChatDrafts);
    EXPECT_EQ(again.publishDraft("long"), QString(DraftStore::MaxTextUnits, u'长'));
    // The members changed last stay: "long", then the newest of the others.
    int kept = 0;
    for (int m = 0; m < DraftStore::MaxMembers + 2; ++m)
        kept += again.publishDraft(QStringLiteral("m%1").arg(m)).isEmpty() ? 0 : 1;
    EXPECT_EQ(kept, DraftStore::MaxMembers - 1);
    EXPECT_FALSE(
        again.publishDraft(QStringLiteral("m%1").arg(DraftStore::MaxMembers + 1)).isEmpty());
    EXPECT_TRUE(again.publishDraft("m0").isEmpty());
}

// With every place taken, the draft left alone longest goes: a new contact's draft or a changed
// text is never the one cut, and the order outlives the store.
TEST_F(DraftStoreTest, TheChatDraftLeftAloneLongestMakesRoom) {
    DraftStore store(path(), 60000, 60000);
    QHash<QString, QString> drafts;
    // Adding one contact per call gives every draft its own age, with c0 the oldest.
    for (int c = 0; c < DraftStore::MaxChatDrafts; ++c) {
        drafts.insert(QStringLiteral("c%1").arg(c), QStringLiteral("draft %1").arg(c));
        store.setChatDrafts("alice", drafts);
    }
    ASSERT_EQ(readable(store.chatDrafts("alice")), readable(drafts));

    const struct {
        const char* name;
        std::function<void(QHash<QString, QString>&)> change;
        QString cut;
    } steps[] = {
        {"a new contact", [](auto& d) { d.insert("new", QStringLiteral("新的")); }, "c0"},
        {"a changed text, then a new contact",
         [&store](auto& d) {
             // Setting the changed c1 first renews it. When "newer" then needs room, c2 is the
             // oldest untouched draft and is cut.
             d["c1"] = QStringLiteral("改过");
             store.setChatDrafts("alice", d);
             d.insert("newer", QStringLiteral("更新"));
         },
         "c2"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        drafts = store.chatDrafts("alice");
        step.change(drafts);
        store.setChatDrafts("alice", drafts);
        // The expected result is exactly what was set, minus the one draft that made room.
        drafts.remove(step.cut);
        EXPECT_EQ(readable(store.chatDrafts("alice")), readable(drafts));
    }
    ASSERT_TRUE(store.flush());
    DraftStore again(path(), 60000, 60000);
    EXPECT_EQ(readable(again.chatDrafts("alice")), readable(drafts));
    drafts.insert("last", QStringLiteral("最后"));
    again.setChatDrafts("alice", drafts);
    // After reloading, c3 is the oldest, which shows the ages were written to the file and read
    // back.
    drafts.remove("c3");
    EXPECT_EQ(readable(again.chatDrafts("alice")), readable(drafts))
        << "the order read back from the file";
}

TEST_F(DraftStoreTest, AnUnusableFileIsKeptAsideAndTheDraftsStartEmpty) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not JSON", "{\"members\":[{\"member\":\"alice\",\"publ"},
        {"not an object", "[1,2]"},
        {"no member list", R"({"members":{}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeDrafts(c.bytes);
        DraftStore store(path(), 60000, 60000);
        EXPECT_TRUE(store.publishDraft("alice").isEmpty());
        // keptFiles lists the copies oldest first, so last() is the one this case just moved
        // aside.
        const QStringList kept = KeptAside::keptFiles(path());
        ASSERT_FALSE(kept.isEmpty()) << "kept aside";
        EXPECT_EQ(bytesOf(kept.last()), c.bytes);
        store.setPublishDraft("alice", "new");
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(DraftStore(path()).publishDraft("alice"), "new");
    }
}

// Every unreadable file is kept, not only the last: a second one, or an empty one, never takes
// the place of a file kept before. The newest few are kept.
TEST_F(DraftStoreTest, EachUnreadableFileIsKeptWithinABound) {
    const QByteArray first = R"({"members":[{"member":"alice","publish":"上海到广)";
    writeDrafts(first);
    // Building a store and dropping it at once is enough to move a bad file aside.
    DraftStore{path()};
    writeDrafts("garbage");
    DraftStore{path()};
    // An empty file holds nothing to keep. It is removed, and no copy is added.
    writeDrafts("");
    DraftStore{path()};
    QStringList kept = KeptAside::keptFiles(path());
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(bytesOf(kept[0]), first);
    EXPECT_EQ(bytesOf(kept[1]), "garbage");
    EXPECT_FALSE(QFile::exists(path())) << "the empty file held nothing and is gone";

    // Two copies already exist, and MaxKept+2 more push the oldest out. "garbage 2" to "garbage
    // MaxKept+1" remain, and first, "garbage", 0 and 1 are gone.
    for (int i = 0; i < KeptAside::MaxKept + 2; ++i) {
        writeDrafts("garbage " + QByteArray::number(i));
        DraftStore{path()};
    }
    kept = KeptAside::keptFiles(path());
    ASSERT_EQ(kept.size(), KeptAside::MaxKept);
    for (int i = 0; i < KeptAside::MaxKept; ++i)
        EXPECT_EQ(bytesOf(kept[i]), "garbage " + QByteArray::number(i + 2)) << "the newest stay";
}

TEST_F(DraftStoreTest, AChangeReachesTheDiskByItselfSoonAfter) {
    // The short timings let the write happen during processEvents. The ten-second deadline only
    // bounds the wait if it never comes.
    DraftStore store(path(), 20, 200);
    store.setChatDrafts("alice", {{"bob", "typed"}});
    const QDeadlineTimer deadline(10000);
    while (store.pending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A new store reads the file, so this proves the text reached the disk without flush.
    EXPECT_EQ(DraftStore(path()).chatDrafts("alice").value("bob"), "typed");
}
