// The waiting chat messages on disk: each member's own, in order, bounded, a change written
// atomically and privately, an unreadable file kept aside without losing the next save, a failed
// write made once the disk is back.
#include "chat/ChatOutboxStore.h"
#include "chat/XChatRecvThread.h"
#include "core/GlobalValUtil.h"
#include "core/KeptAside.h"
#include "core/SaveHealth.h"
#include "tests/chat/ChatWindowRecorder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Messages = QList<ChatOutboxStore::Message>;

// A port on this machine that nobody listens on: a connection there is refused at once.
int closedPort() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(listener);
    return port;
}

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

// A write that failed (a full or read-only disk) is made once the disk is back, though nothing
// changed since: at the next keep(), also of the same messages or of none, and by retry() once it
// is due. Before, the copy here already held the change and the file never got it.
TEST_F(ChatOutboxStoreTest, AFailedWriteIsMadeOnceTheDiskIsBackThoughNothingChanged) {
    enum class Then { SameMessagesAgain, NoneWaitAgain, Retry };
    const struct {
        const char* name;
        Then then;
    } cases[] = {
        {"the same messages kept again", Then::SameMessagesAgain},
        {"sent meanwhile: none wait, kept again", Then::NoneWaitAgain},
        {"nothing kept: the retry once due", Then::Retry},
    };
    SaveHealth& health = SaveHealth::instance();
    const QString folder = mDir.filePath(QStringLiteral("data"));
    const QString away = mDir.filePath(QStringLiteral("data-away"));
    const QString file = folder + QStringLiteral("/ChatOutbox");
    const auto block = [&] {
        // A file where the folder should be: no write gets through, whoever runs the test.
        QDir(away).removeRecursively();
        if (QFileInfo::exists(folder)) {
            EXPECT_TRUE(QDir().rename(folder, away));
        }
        QFile inTheWay(folder);
        EXPECT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    };
    const auto unblock = [&] {
        EXPECT_TRUE(QFile::remove(folder));
        if (QFileInfo::exists(away)) {
            EXPECT_TRUE(QDir().rename(away, folder));
        } else {
            EXPECT_TRUE(QDir().mkpath(folder));
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        health.forget();
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ChatOutboxStore store(file, 50);
        const Messages one = numbered(1, QStringLiteral("bob"));
        if (c.then == Then::NoneWaitAgain) {
            ASSERT_TRUE(store.keep(QStringLiteral("alice"), one));
            block();
            EXPECT_FALSE(store.keep(QStringLiteral("alice"), {}));
        } else {
            block();
            EXPECT_FALSE(store.keep(QStringLiteral("alice"), one));
        }
        EXPECT_TRUE(health.failing(file));
        EXPECT_TRUE(store.untilRetry().has_value());

        unblock();
        const Messages expected = c.then == Then::NoneWaitAgain ? Messages{} : one;
        if (c.then == Then::Retry)
            EXPECT_TRUE(TestSupport::waitFor([&] { return store.retry(); }));
        else
            EXPECT_TRUE(store.keep(QStringLiteral("alice"), expected));
        EXPECT_EQ(ChatOutboxStore(file).waiting(QStringLiteral("alice")), expected);
        EXPECT_FALSE(health.failing());
        EXPECT_FALSE(store.untilRetry().has_value());
    }
    health.forget();
}

// Through the chat thread: the link is down, the data folder cannot be written, the member sends a
// message (it waits). The folder comes back and nothing more happens: the thread writes the
// message by itself while it waits for the connection, so a kill now loses nothing, and the
// member hears that saving works again.
TEST_F(ChatOutboxStoreTest, AMessageThatWaitedWhileTheDiskFailedIsWrittenOnceItIsBack) {
    SaveHealth& health = SaveHealth::instance();
    health.forget();
    QSignalSpy news(&health, &SaveHealth::failingChanged);
    const QString folder = mDir.filePath(QStringLiteral("data"));
    QFile inTheWay(folder);
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));  // a file where the folder should be
    inTheWay.close();
    const QString file = folder + QStringLiteral("/ChatOutbox");

    GlobalValUtil globals;
    ChatWindowRecorder window;
    XChatRecvThread::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = closedPort();
    ASSERT_GT(options.port, 0);
    options.domain = QStringLiteral("localhost");
    options.globals = &globals;
    // The thread waits in its pause before the next attempt all along.
    options.reconnect.first = std::chrono::minutes(10);
    options.reconnect.longest = std::chrono::minutes(10);
    options.outboxFile = file;
    options.outboxRetryMs = 100;
    XChatRecvThread chat(options);
    chat.SetHwnd(window.handle());
    chat.login(QStringLiteral("alice"), QStringLiteral("pw"));
    ASSERT_TRUE(window.waitForCount(MSG_XCHAT_DISCONNECTED, 1));

    const QString id = chat.sendmsg(QStringLiteral("bob"), QStringLiteral("在吗"));
    ASSERT_TRUE(TestSupport::waitFor([&] {
        for (const ChatWindowRecorder::Received& state : window.of(MSG_XCHAT_SEND_STATE)) {
            if (state.payload.toString() == id)
                return state.wParam == quintptr(ChatSendState::Waiting);
        }
        return false;
    }));
    ASSERT_TRUE(TestSupport::waitFor([&] { return health.failing(file); }));

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto written = [&] {
        QFile kept(file);
        return kept.open(QIODevice::ReadOnly) && kept.readAll().contains(id.toUtf8());
    };
    EXPECT_TRUE(TestSupport::waitFor([&] { return written() && !health.failing(); }));
    ASSERT_EQ(news.count(), 2);
    EXPECT_FALSE(news.at(1).at(0).toBool()) << "told that saving works again";
    chat.stop();
    health.forget();
}

}  // namespace
