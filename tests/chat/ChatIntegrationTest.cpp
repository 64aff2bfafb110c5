// The chat core against a real prosody: login and roster, presence of a contact on two
// resources, chat both ways with a second member, the service's pushes and notices reaching the
// feed's thread and the main window, the refusals (other senders, chats and subscriptions from
// other domains, untrusted servers), a server that goes away and one that restarts (the chat
// connects again by itself, after growing pauses, not soon after a refused login, never after a
// log-out or for the member before), a login as another member, and a log that holds no secret.
#include "chat/ContactManager.h"
#include "chat/XChatRecvThread.h"
#include "core/CoreServices.h"
#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "platform/ThreadMessageQueue.h"
#include "tests/chat/ChatHarness.h"
#include "tests/chat/ChatWindowRecorder.h"
#include "tests/chat/UnansweredPort.h"
#include "tests/support/TestSupport.h"
#include "tests/xmppserver/ProsodyServer.h"
#include "tests/xmppserver/TestXmppClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gloox/message.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace chattest;

// How many of this process's TCP sockets to 127.0.0.1:`port` are in the state `state` (the hex
// code of /proc/net/tcp: 01 established, 02 a connect sent and unanswered).
int socketsTo(quint16 port, const char* state) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray remote =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2] == remote && fields[3] == state)
            ++count;
    }
    return count;
}

QString logText() {
    QString text;
    const QDir dir(QString::fromUtf8(MiscUtil::instance()->logDir));
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

class ChatIntegrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The log of the whole run, with every DEBUG line (the library's XML included).
        CoreOptions core;
        core.dataDir = TestSupport::tempRoot() + QStringLiteral("/data");
        core.exePath = TestSupport::tempRoot() + QStringLiteral("/bin/tovan");
        core.settingsPath = TestSupport::tempRoot() + QStringLiteral("/client.ini");
        CoreServices::create(core);
        MiscUtil::instance()->setVerboseGate([] { return true; });

        s_server = new ProsodyServer(TestSupport::certPath(QStringLiteral("server.crt")),
                                     TestSupport::certPath(QStringLiteral("server.key")));
        if (!s_server->start(&s_startError))
            return;
        for (const char* user :
             {"alice", "bob", "carol", "dave", "erin", "frank", "grace", "heidi", "ivan"}) {
            if (!s_server->registerAccount(QString::fromLatin1(user),
                                           passwordOf(QString::fromLatin1(user))))
                s_startError = s_server->lastError();
        }
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_server->isRunning()) << s_startError.toStdString();
        ASSERT_TRUE(s_startError.isEmpty()) << s_startError.toStdString();
        ContactManager::instance().Clear();
    }

    // Waits until the server has taken the member's available presence (headlines need it).
    static bool available(const QString& user) {
        return TestSupport::waitFor([&] { return s_server->isAvailable(fullJid(user)); }, kWait);
    }

    static ProsodyServer* s_server;
    static QString s_startError;
};

ProsodyServer* ChatIntegrationTest::s_server = nullptr;
QString ChatIntegrationTest::s_startError;

TEST_F(ChatIntegrationTest, LogsInLoadsTheRosterAndFollowsPresenceByUserName) {
    // The roster's display name differs from the user name: presence must still find bob.
    ASSERT_TRUE(s_server->seedRoster(QStringLiteral("alice"), QStringLiteral("bob@localhost"),
                                     QStringLiteral("both"), QString::fromUtf8("鲍勃")));
    ASSERT_TRUE(s_server->seedRoster(QStringLiteral("alice"), QStringLiteral("carol@localhost"),
                                     QStringLiteral("to")));
    ASSERT_TRUE(s_server->seedRoster(QStringLiteral("bob"), QStringLiteral("alice@localhost"),
                                     QStringLiteral("both")));
    ChatHarness harness(s_server->port());
    ASSERT_TRUE(harness.login(QStringLiteral("alice"))) << s_server->logText().toStdString();
    // The server's word for a login, which the refusal tests look for in vain.
    EXPECT_TRUE(s_server->logText().contains(QStringLiteral("Authenticated as alice@localhost")));

    ContactManager& contacts = ContactManager::instance();
    EXPECT_EQ(contacts.GetUserNames(1), (QStringList{"bob", "carol"}));
    EXPECT_EQ(contacts.GetStatus(QStringLiteral("bob")), 0);

    auto bob = onlinePeer(*s_server, QStringLiteral("bob"));
    ASSERT_TRUE(bob->state().available);
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_PRESENCE_CHANGED, 1));
    EXPECT_EQ(contacts.GetStatus(QStringLiteral("bob")), 1);

    bob->stop();
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_PRESENCE_CHANGED, 2));
    EXPECT_EQ(contacts.GetStatus(QStringLiteral("bob")), 0);
    EXPECT_EQ(harness.window.count(MSG_XCHAT_DISCONNECTED), 0);
}

TEST_F(ChatIntegrationTest, AContactOnTwoResourcesIsOfflineOnlyWhenTheLastHasGone) {
    ASSERT_TRUE(s_server->seedRoster(QStringLiteral("heidi"), QStringLiteral("ivan@localhost")));
    ASSERT_TRUE(s_server->seedRoster(QStringLiteral("ivan"), QStringLiteral("heidi@localhost")));
    ChatHarness harness(s_server->port());
    ASSERT_TRUE(harness.login(QStringLiteral("heidi")));
    ContactManager& contacts = ContactManager::instance();

    auto phone = onlinePeer(*s_server, QStringLiteral("ivan"), QStringLiteral("phone"));
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_PRESENCE_CHANGED, 1));
    EXPECT_EQ(contacts.GetStatus(QStringLiteral("ivan")), 1);
    auto desk = onlinePeer(*s_server, QStringLiteral("ivan"), QStringLiteral("desk"));
    ASSERT_TRUE(desk->state().available);

    phone->stop();
    ASSERT_TRUE(TestSupport::waitFor(
        [] { return !s_server->isAvailable(QStringLiteral("ivan@localhost/phone")); }, kWait));
    // The server has sent phone's leaving; a message from desk comes after it on the stream.
    desk->sendMessage("heidi@localhost/VD", gloox::Message::Chat, "还在线");
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_CHAT_MESSAGE, 1));
    EXPECT_EQ(contacts.GetStatus(QStringLiteral("ivan")), 1);
    EXPECT_EQ(harness.window.count(MSG_XCHAT_PRESENCE_CHANGED), 1);

    desk->stop();
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_PRESENCE_CHANGED, 2));
    EXPECT_EQ(contacts.GetStatus(QStringLiteral("ivan")), 0);
}

TEST_F(ChatIntegrationTest, ChatMessagesCountOnlyFromMembersOfTheOwnDomain) {
    ChatHarness harness(s_server->port());
    ASSERT_TRUE(harness.login(QStringLiteral("heidi")));
    ASSERT_TRUE(available(QStringLiteral("heidi")));

    QList<ProsodyServer::Injected> stanzas;
    for (const char* sender : {"demo@other.example/VD", "demo@other.example", "other.example",
                               "localhost", "demo@localhost.example/VD"})
        stanzas.append(
            {QStringLiteral("chat"), QStringLiteral("冒充的消息"), QString::fromLatin1(sender)});
    // A member's message after them shows that everything before it has been handled.
    stanzas.append({QStringLiteral("chat"), QStringLiteral("本站会员的消息"),
                    QStringLiteral("demo@localhost/VD")});
    ASSERT_TRUE(s_server->injectMessages(fullJid(QStringLiteral("heidi")), stanzas))
        << s_server->lastError().toStdString();

    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_CHAT_MESSAGE, 1));
    const QList<ChatWindowRecorder::Received> received = harness.window.of(MSG_XCHAT_CHAT_MESSAGE);
    ASSERT_EQ(received.size(), 1);
    const TransMsg message = received.front().payload.value<TransMsg>();
    EXPECT_EQ(message.user, QStringLiteral("demo"));
    EXPECT_EQ(message.body, QStringLiteral("本站会员的消息"));
    // The member, not a contact before, has become one (reported before his message), so that
    // he can be answered; none of the others has.
    const QList<ChatWindowRecorder::Received> added = harness.window.of(MSG_XCHAT_BUDDY_ADDED);
    ASSERT_FALSE(added.isEmpty());
    for (const auto& report : added)  // the roster's push of the new item is reported too
        EXPECT_EQ(report.payload.toString(), QStringLiteral("demo"));
    const QList<uint> order = harness.window.numbers();
    EXPECT_LT(order.indexOf(MSG_XCHAT_BUDDY_ADDED), order.indexOf(MSG_XCHAT_CHAT_MESSAGE));
    EXPECT_TRUE(ContactManager::instance().HasContact(QStringLiteral("demo")));
}

TEST_F(ChatIntegrationTest, ChatMessagesTravelBothWaysUnchanged) {
    ChatHarness harness(s_server->port());
    ASSERT_TRUE(harness.login(QStringLiteral("carol")));
    auto dave = onlinePeer(*s_server, QStringLiteral("dave"));
    ASSERT_TRUE(dave->state().available);

    QString longText;
    while (longText.size() < 10000)
        longText += QString::fromUtf8("上海到广州冷链整车，电话13800000000。");
    longText.truncate(10000);
    const QString texts[] = {
        QString::fromUtf8("你好，明天有车吗？"),
        QString::fromUtf8("第一行\n第二行\n\n第四行 <b>&amp;</b>"),
        longText,
    };

    int received = 0;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        dave->sendMessage("carol@localhost/VD", gloox::Message::Chat, text.toStdString());
        ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_CHAT_MESSAGE, ++received));
        const TransMsg message =
            harness.window.of(MSG_XCHAT_CHAT_MESSAGE).last().payload.value<TransMsg>();
        EXPECT_EQ(message.user, QStringLiteral("dave"));
        EXPECT_EQ(message.body, text);
    }

    size_t sent = 0;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        harness.chat->sendmsg(QStringLiteral("dave"), text);
        ++sent;
        ASSERT_TRUE(dave->waitFor(
            [&](const TestXmppClient::State& s) { return s.messages.size() >= sent; }, kWait));
        const TestXmppClient::ReceivedMessage last = dave->state().messages.back();
        EXPECT_EQ(last.type, gloox::Message::Chat);
        EXPECT_EQ(last.from, "carol@localhost/VD");
        EXPECT_EQ(QString::fromStdString(last.body), text);
    }
}

TEST_F(ChatIntegrationTest, PushesAndNoticesReachTheFeedThreadAndTheWindow) {
    ChatHarness harness(s_server->port());
    ASSERT_TRUE(harness.login(QStringLiteral("erin")));
    ASSERT_TRUE(available(QStringLiteral("erin")));

    const QString deal = QStringLiteral(R"({"type":2,"count":1,"ids":[101]})");
    const QString removed = QStringLiteral(R"({"type":"3","count":1,"ids":[102]})");
    const QString retyped = QStringLiteral(R"({"type":4,"count":1,"ids":[{"id":103,"type":2}]})");
    const QString notice = QString::fromUtf8("系统通知：今晚 23:00 维护\n请提前保存");
    const struct {
        const char* type;
        QString body;
    } sent[] = {
        {"headline", QStringLiteral(R"({"type":1})")},
        {"headline", deal},
        {"headline", QStringLiteral("0")},  // the ignored kinds: no message at all
        {"headline", QString()},
        {"headline", QStringLiteral(R"({"type":0})")},
        {"headline", QStringLiteral(R"({"count":1})")},
        {"headline", QStringLiteral(R"({"type":"word"})")},
        {"headline", QStringLiteral("[1,2]")},
        {"headline", QStringLiteral("not json")},
        {"headline", QStringLiteral(R"({"type":7})")},
        {"groupchat", QStringLiteral(R"({"type":1})")},
        {"headline", removed},
        {"normal", QStringLiteral("initdata")},
        {"headline", retyped},
        {"normal", notice},
        {"normal", QStringLiteral("initdata ")},
        {"normal", QString()},
    };
    QList<ProsodyServer::Injected> messages;
    for (const auto& m : sent)
        messages.append({QString::fromLatin1(m.type), m.body, QString()});
    ASSERT_TRUE(s_server->injectMessages(fullJid(QStringLiteral("erin")), messages))
        << s_server->lastError().toStdString();

    const uint expectedThread[] = {MSG_PUSH_NEW_MSG, MSG_PUSH_UPDATE_DEAL, MSG_PUSH_UPDATE_DELETE,
                                   MSG_PUSH_RETRIEVE_INIT_DATA, MSG_PUSH_UPDATE_TYPE};
    const QString expectedBodies[] = {QString(), deal, removed, QString(), retyped};
    for (size_t i = 0; i < std::size(expectedThread); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(harness.nextThreadMessage(), expectedThread[i]);
        if (!expectedBodies[i].isEmpty()) {
            EXPECT_EQ(harness.globals.mPushQueue.Pop(), expectedBodies[i]);
        }
    }
    ASSERT_TRUE(harness.window.waitForCount(MSG_PUSH_NOTIFY, 3));
    QStringList notices;
    for (const auto& received : harness.window.of(MSG_PUSH_NOTIFY))
        notices.append(received.payload.toString());
    EXPECT_EQ(notices, (QStringList{notice, QStringLiteral("initdata "), QString()}));
    EXPECT_TRUE(harness.feedIsIdle());
    EXPECT_TRUE(harness.globals.mPushQueue.IsEmpty());
}

TEST_F(ChatIntegrationTest, BurstOfFiftyMixedPushesIsAppliedInOrder) {
    ChatHarness harness(s_server->port());
    ASSERT_TRUE(harness.login(QStringLiteral("frank")));
    ASSERT_TRUE(available(QStringLiteral("frank")));

    QList<ProsodyServer::Injected> burst;
    QList<uint> expectedThread;
    QStringList expectedBodies;
    QStringList expectedNotices;
    for (int i = 0; i < 50; ++i) {
        switch (i % 5) {
            case 0:
            case 2: {
                const int kind = i % 5 == 0 ? 2 : 3;
                const QString body =
                    QStringLiteral(R"({"type":%1,"count":1,"ids":[%2]})").arg(kind).arg(1000 + i);
                burst.append({QStringLiteral("headline"), body, QString()});
                expectedThread.append(Messages::typedPushMessage(kind));
                expectedBodies.append(body);
                break;
            }
            case 1: {
                const QString notice = QString::fromUtf8("通知 %1").arg(i);
                burst.append({QStringLiteral("normal"), notice, QString()});
                expectedNotices.append(notice);
                break;
            }
            case 3: {
                const QString body =
                    QStringLiteral(R"({"type":4,"count":1,"ids":[{"id":%1,"type":3}]})")
                        .arg(1000 + i);
                burst.append({QStringLiteral("headline"), body, QString()});
                expectedThread.append(MSG_PUSH_UPDATE_TYPE);
                expectedBodies.append(body);
                break;
            }
            default:
                burst.append(
                    {QStringLiteral("headline"), QStringLiteral(R"({"type":1})"), QString()});
                expectedThread.append(MSG_PUSH_NEW_MSG);
                expectedBodies.append(QString());
        }
    }
    ASSERT_TRUE(s_server->injectMessages(QStringLiteral("frank@localhost"), burst))
        << s_server->lastError().toStdString();

    // Each update message finds its own body, oldest first, as the feed's thread takes them.
    for (qsizetype i = 0; i < expectedThread.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(harness.nextThreadMessage(), expectedThread[i]);
        QString body;
        if (!expectedBodies[i].isEmpty())
            harness.globals.mPushQueue.TryPop(body);
        EXPECT_EQ(body, expectedBodies[i]);
    }
    ASSERT_TRUE(harness.window.waitForCount(MSG_PUSH_NOTIFY, int(expectedNotices.size())));
    QStringList notices;
    for (const auto& received : harness.window.of(MSG_PUSH_NOTIFY))
        notices.append(received.payload.toString());
    EXPECT_EQ(notices, expectedNotices);
    EXPECT_TRUE(harness.feedIsIdle());
}

TEST_F(ChatIntegrationTest, PushesFromAnyOtherSenderAreIgnored) {
    ChatHarness harness(s_server->port());
    ASSERT_TRUE(harness.login(QStringLiteral("grace")));
    ASSERT_TRUE(available(QStringLiteral("grace")));

    QList<ProsodyServer::Injected> stanzas;
    for (const char* sender :
         {"mallory@localhost", "localhost/evil", "other.example", "bob@localhost/VD"}) {
        const QString from = QString::fromLatin1(sender);
        stanzas.append(
            {QStringLiteral("headline"), QStringLiteral(R"({"type":2,"ids":[1]})"), from});
        stanzas.append({QStringLiteral("headline"), QStringLiteral(R"({"type":1})"), from});
        stanzas.append({QStringLiteral("normal"), QStringLiteral("initdata"), from});
        stanzas.append({QStringLiteral("normal"), QStringLiteral("假通知"), from});
    }
    // The service's own push after them shows that everything before it has been handled.
    stanzas.append(
        {QStringLiteral("headline"), QStringLiteral(R"({"type":3,"ids":[9]})"), QString()});
    ASSERT_TRUE(s_server->injectMessages(fullJid(QStringLiteral("grace")), stanzas))
        << s_server->lastError().toStdString();

    ASSERT_EQ(harness.nextThreadMessage(), MSG_PUSH_UPDATE_DELETE);
    EXPECT_EQ(harness.globals.mPushQueue.Pop(), QStringLiteral(R"({"type":3,"ids":[9]})"));
    EXPECT_TRUE(harness.globals.mPushQueue.IsEmpty());
    EXPECT_TRUE(harness.feedIsIdle());
    EXPECT_EQ(harness.window.count(MSG_PUSH_NOTIFY), 0);
}

TEST_F(ChatIntegrationTest, SubscriptionIsAcceptedOnlyFromTheOwnDomain) {
    ChatHarness harness(s_server->port());
    ASSERT_TRUE(harness.login(QStringLiteral("dave")));
    ASSERT_TRUE(available(QStringLiteral("dave")));
    // A user name that would address another server is not added either.
    harness.chat->addFriends(QStringLiteral("eve@other.example"));

    ASSERT_TRUE(s_server->injectPresence(QStringLiteral("dave@localhost"),
                                         QStringLiteral("subscribe"),
                                         QStringLiteral("eve@other.example")))
        << s_server->lastError().toStdString();
    ASSERT_TRUE(s_server->injectPresence(QStringLiteral("dave@localhost"),
                                         QStringLiteral("subscribe"),
                                         QStringLiteral("carol@localhost")))
        << s_server->lastError().toStdString();

    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_BUDDY_ADDED, 1));
    for (const auto& added : harness.window.of(MSG_XCHAT_BUDDY_ADDED))
        EXPECT_EQ(added.payload.toString(), QStringLiteral("carol"));
    ContactManager& contacts = ContactManager::instance();
    EXPECT_TRUE(contacts.HasContact(QStringLiteral("carol")));
    EXPECT_FALSE(contacts.HasContact(QStringLiteral("eve")));
    EXPECT_FALSE(contacts.HasContact(QStringLiteral("eve@other.example")));
}

TEST_F(ChatIntegrationTest, ServerThatGoesAwayEndsInTheDisconnectedEvent) {
    OwnServer server;
    QString error;
    ASSERT_TRUE(server.startWith({"alice"}, &error)) << error.toStdString();
    ChatHarness harness(server.port());
    ASSERT_TRUE(harness.login(QStringLiteral("alice")));

    server.stop();
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1));
    EXPECT_EQ(harness.window.of(MSG_XCHAT_DISCONNECTED)[0].wParam, quintptr(ChatEnd::Lost));
    // The thread stays, waiting to connect again, and commands meanwhile do nothing and break
    // nothing.
    harness.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("after the end"));
    harness.chat->addFriends(QStringLiteral("bob"));
    EXPECT_TRUE(harness.chat->isRunning());
    // A log-out and a new login while the server is still away: the window hears of the new
    // login's failed attempt, whatever it was told before.
    harness.chat->logout();
    harness.chat->login(QStringLiteral("alice"), passwordOf("alice"));
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_DISCONNECTED, 2));

    EXPECT_LT(harness.stopTimed(), 2000);
    EXPECT_FALSE(harness.chat->isRunning());
    EXPECT_EQ(harness.window.count(MSG_XCHAT_CONNECTED), 1);
    EXPECT_EQ(harness.window.count(MSG_XCHAT_BUDDY_ADDED), 0);
}

// The chat server restarts while the member works. With the real pauses, the
// chat thread connects again by itself; contacts are offline while it is down; afterwards pushes
// and chats flow again, with the roster and the recent contacts of before.
TEST_F(ChatIntegrationTest, AfterTheServerRestartsChatAndPushesComeBackByThemselves) {
    OwnServer server;
    QString error;
    ASSERT_TRUE(server.startWith({"alice", "bob"}, &error)) << error.toStdString();
    ASSERT_TRUE(server.seedRoster(QStringLiteral("alice"), QStringLiteral("bob@localhost")));
    ASSERT_TRUE(server.seedRoster(QStringLiteral("bob"), QStringLiteral("alice@localhost")));
    ChatHarness harness(server.port());
    ASSERT_TRUE(harness.login(QStringLiteral("alice")));
    EXPECT_EQ(harness.window.of(MSG_XCHAT_CONNECTED)[0].wParam, 0u);
    ContactManager& contacts = ContactManager::instance();
    contacts.AddLastContact(QStringLiteral("bob"));
    auto bob = onlinePeer(server, QStringLiteral("bob"));
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_PRESENCE_CHANGED, 1));
    ASSERT_EQ(contacts.GetStatus(QStringLiteral("bob")), 1);

    ASSERT_TRUE(server.restart()) << server.lastError().toStdString();
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1));
    // The own connection is down: bob's presence is unknown, so he shows offline.
    EXPECT_EQ(contacts.GetStatus(QStringLiteral("bob")), 0);

    // Back after the first pause (2 s), reported as a connection made again.
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_CONNECTED, 2, 15s))
        << server.logText().right(2000).toStdString();
    EXPECT_EQ(harness.window.of(MSG_XCHAT_CONNECTED)[1].wParam, 1u);
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_ROSTER, 2));
    EXPECT_EQ(contacts.GetUserNames(1), QStringList{QStringLiteral("bob")});
    EXPECT_EQ(contacts.GetUserNames(0), QStringList{QStringLiteral("bob")});
    EXPECT_EQ(harness.window.count(MSG_XCHAT_DISCONNECTED), 1);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return server.isAvailable(fullJid(QStringLiteral("alice"))); }, kWait));

    // A push after the restart reaches the feed's thread.
    const QString deal = QStringLiteral(R"({"type":2,"count":1,"ids":[301]})");
    ASSERT_TRUE(
        server.injectMessage(fullJid(QStringLiteral("alice")), QStringLiteral("headline"), deal))
        << server.lastError().toStdString();
    ASSERT_EQ(harness.nextThreadMessage(), MSG_PUSH_UPDATE_DEAL);
    EXPECT_EQ(harness.globals.mPushQueue.Pop(), deal);

    // Chat both ways with bob, who logs in again too.
    bob = onlinePeer(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob->state().available);
    ASSERT_TRUE(TestSupport::waitFor([&] { return contacts.GetStatus(QStringLiteral("bob")) == 1; },
                                     kWait));
    bob->sendMessage("alice@localhost/VD", gloox::Message::Chat, "重启后的消息");
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_CHAT_MESSAGE, 1));
    EXPECT_EQ(harness.window.of(MSG_XCHAT_CHAT_MESSAGE)[0].payload.value<TransMsg>(),
              (TransMsg{QStringLiteral("bob"), QStringLiteral("重启后的消息")}));
    harness.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("收到"));
    ASSERT_TRUE(
        bob->waitFor([](const TestXmppClient::State& s) { return !s.messages.empty(); }, kWait));
    EXPECT_EQ(bob->state().messages.back().body, "收到");
}

// While nothing answers, attempts come after pauses that double up to the longest; the window is
// told of the end once, not of every failed attempt; the stop ends a pause at once.
TEST_F(ChatIntegrationTest, WhileTheServerIsAwayAttemptsComeAfterGrowingPauses) {
    // A server that takes each connection and closes it at once.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> accepted;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            accepted.append(clock.elapsed());
            socket->abort();
            socket->deleteLater();
        }
    });
    const ReconnectPolicy::Schedule quick{100ms, 400ms};
    {
        ChatHarness harness(listener.serverPort(), quick);
        harness.chat->login(QStringLiteral("alice"), passwordOf("alice"));
        ASSERT_TRUE(TestSupport::waitFor([&] { return accepted.size() >= 5; }, kWait));
        harness.chat->stop();
        const qint64 expected[] = {100, 200, 400, 400};
        for (int i = 0; i < 4; ++i) {
            // Never earlier than the pause (the accept is seen a little late, never early).
            EXPECT_GE(accepted[i + 1] - accepted[i], expected[i] - 30) << i;
        }
        EXPECT_EQ(harness.window.count(MSG_XCHAT_DISCONNECTED), 1);
        EXPECT_EQ(harness.window.count(MSG_XCHAT_CONNECTED), 0);
    }

    // A long pause ends with the stop.
    accepted.clear();
    ChatHarness harness(listener.serverPort(), {30s, 60s});
    harness.chat->login(QStringLiteral("alice"), passwordOf("alice"));
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1));
    EXPECT_LT(harness.stopTimed(), 1000);
    EXPECT_EQ(accepted.size(), 1);
}

// A wrong password is not tried again soon: the server sees the next attempt only after the
// longest pause, and the window hears that the login was refused.
TEST_F(ChatIntegrationTest, ARefusedLoginIsTriedAgainOnlyAfterTheLongestPause) {
    const QByteArray refusal =
        "Sending[c2s_unauthed]: <failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>";
    const auto refusals = [&] { return int(s_server->logText().toUtf8().count(refusal)); };
    const int before = refusals();
    ChatHarness harness(s_server->port(), {50ms, 1500ms});
    harness.chat->login(QStringLiteral("alice"), QStringLiteral("not alice's password"));
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1));
    EXPECT_EQ(harness.window.of(MSG_XCHAT_DISCONNECTED)[0].wParam, quintptr(ChatEnd::Refused));
    ASSERT_TRUE(TestSupport::waitFor([&] { return refusals() == before + 1; }, kWait))
        << s_server->logText().right(2000).toStdString();
    QElapsedTimer between;
    between.start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return refusals() == before + 2; }, kWait));
    EXPECT_GE(between.elapsed(), 1500 - 100);
    // The same end again is not told again.
    EXPECT_EQ(harness.window.count(MSG_XCHAT_DISCONNECTED), 1);
    EXPECT_EQ(harness.window.count(MSG_XCHAT_CONNECTED), 0);
}

// The member's other client takes the address over: this one stays off, so the two do not take
// the chat from each other in turn, until its member logs in again.
TEST_F(ChatIntegrationTest, ASessionTakenOverElsewhereComesBackOnlyWithTheNextLogin) {
    OwnServer server;
    QString error;
    ASSERT_TRUE(server.startWith({"alice"}, &error)) << error.toStdString();
    ChatHarness harness(server.port(), {50ms, 200ms});
    ASSERT_TRUE(harness.login(QStringLiteral("alice")));

    auto elsewhere = onlinePeer(server, QStringLiteral("alice"));
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1));
    EXPECT_EQ(harness.window.of(MSG_XCHAT_DISCONNECTED)[0].wParam, quintptr(ChatEnd::Replaced));
    // With pauses of 50 ms, a reconnect would push the other client out well within a second.
    EXPECT_FALSE(elsewhere->waitFor([](const TestXmppClient::State& s) { return s.finished; },
                                    std::chrono::seconds(2)));
    EXPECT_EQ(harness.window.count(MSG_XCHAT_CONNECTED), 1);

    elsewhere.reset();
    ASSERT_TRUE(harness.login(QStringLiteral("alice"), 2));
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return server.isAvailable(fullJid(QStringLiteral("alice"))); }, kWait));
}

// A deliberate log-out ends the session for good: nothing connects again until the next login,
// and after a login as another member only he comes back when the server restarts.
TEST_F(ChatIntegrationTest, NothingConnectsAgainAfterALogOutOrForTheMemberBefore) {
    OwnServer server;
    QString error;
    ASSERT_TRUE(server.startWith({"alice", "bob"}, &error)) << error.toStdString();
    const auto online = [&](const char* user) {
        return server.isAvailable(fullJid(QString::fromLatin1(user)));
    };
    ChatHarness harness(server.port(), {50ms, 200ms});
    ASSERT_TRUE(harness.login(QStringLiteral("alice")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return online("alice"); }, kWait));

    harness.chat->logout();
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !online("alice"); }, kWait));
    // Many times the pause: still nobody.
    EXPECT_FALSE(harness.window.waitForCount(MSG_XCHAT_CONNECTED, 2, 1s));
    EXPECT_FALSE(online("alice"));

    // The same member logs in again: the session comes back at once, as a first connection.
    ASSERT_TRUE(harness.login(QStringLiteral("alice"), 2));
    EXPECT_EQ(harness.window.of(MSG_XCHAT_CONNECTED)[1].wParam, 0u);
    ASSERT_TRUE(TestSupport::waitFor([&] { return online("alice"); }, kWait));

    // Log-out, then another member; the server restarts: only the new member comes back.
    harness.chat->logout();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !online("alice"); }, kWait));
    ASSERT_TRUE(harness.login(QStringLiteral("bob"), 3));
    const qsizetype logBefore = server.logText().size();
    ASSERT_TRUE(server.restart()) << server.lastError().toStdString();
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_CONNECTED, 4, kWait));
    ASSERT_TRUE(TestSupport::waitFor([&] { return online("bob"); }, kWait));
    EXPECT_FALSE(online("alice"));
    const QString afterRestart = server.logText().mid(logBefore);
    EXPECT_TRUE(afterRestart.contains(QStringLiteral("Authenticated as bob@localhost")));
    EXPECT_FALSE(afterRestart.contains(QStringLiteral("Authenticated as alice@localhost")))
        << "the member before logged in again after the restart";
}

// The member removes contacts from the window's side: the removal is a command the chat thread
// carries out in order with everything else it writes into the contact store. One removed while
// the chat is logged out stays removed when the next login's roster comes (he has left the store
// before the window hears of that roster) and is gone from the server's roster too; one removed
// while logged in is gone at the server at once.
TEST_F(ChatIntegrationTest, AContactRemovedWhileLoggedOutDoesNotComeBackWithTheNextRoster) {
    OwnServer server;
    QString error;
    ASSERT_TRUE(server.startWith({"alice", "bob", "carol"}, &error)) << error.toStdString();
    ASSERT_TRUE(server.seedRoster(QStringLiteral("alice"), QStringLiteral("bob@localhost")));
    ASSERT_TRUE(server.seedRoster(QStringLiteral("alice"), QStringLiteral("carol@localhost")));
    ChatHarness harness(server.port());
    ContactManager& contacts = ContactManager::instance();
    ASSERT_TRUE(harness.login(QStringLiteral("alice")));
    ASSERT_EQ(contacts.GetUserNames(1), (QStringList{"bob", "carol"}));

    harness.chat->logout();
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1));
    harness.chat->deleteFriends(QStringLiteral("bob"));
    // What the window is told of the next roster already holds the removal.
    const auto rosterSeen = [&](int nth) {
        QStringList names;
        harness.window.onReceive = [&](const ChatWindowRecorder::Received& message) {
            if (message.message == MSG_XCHAT_ROSTER)
                names = contacts.GetUserNames(1);
        };
        const bool loggedIn = harness.login(QStringLiteral("alice"), nth);
        harness.window.onReceive = nullptr;
        return loggedIn ? names : QStringList{QStringLiteral("(no login)")};
    };
    EXPECT_EQ(rosterSeen(2), QStringList{"carol"});

    harness.chat->deleteFriends(QStringLiteral("carol"));
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return !contacts.HasContact(QStringLiteral("carol")); }, kWait));
    // The server's roster: the next login brings neither of them.
    harness.chat->logout();
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_DISCONNECTED, 2));
    EXPECT_EQ(rosterSeen(3), QStringList{});
}

TEST_F(ChatIntegrationTest, UntrustedServersAreRefusedBeforeAnyLogin) {
    const struct {
        const char* what;
        const char* certificate;
        const char* key;
    } servers[] = {
        {"certificate from an unknown CA", "other.crt", "other.key"},
        {"certificate for another host", "wronghost.crt", "wronghost.key"},
    };
    for (const auto& s : servers) {
        SCOPED_TRACE(s.what);
        ProsodyServer server(TestSupport::certPath(QString::fromLatin1(s.certificate)),
                             TestSupport::certPath(QString::fromLatin1(s.key)));
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        ASSERT_TRUE(server.registerAccount(QStringLiteral("alice"), passwordOf("alice")));
        ChatHarness harness(server.port());
        harness.chat->login(QStringLiteral("alice"), passwordOf("alice"));
        ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1));
        EXPECT_EQ(harness.window.count(MSG_XCHAT_CONNECTED), 0);
        EXPECT_EQ(harness.window.count(MSG_XCHAT_ROSTER), 0);
        // The server saw no login attempt.
        EXPECT_FALSE(server.logText().contains(QStringLiteral("Authenticated")))
            << server.logText().right(2000).toStdString();
    }
}

TEST_F(ChatIntegrationTest, ServerWithoutTlsGetsNoPassword) {
    // A server that offers login without TLS first; everything the client sends is kept.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QByteArray received;
    QTcpSocket* connection = nullptr;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        connection = listener.nextPendingConnection();
        QObject::connect(connection, &QTcpSocket::readyRead, [&, socket = connection] {
            const bool first = received.isEmpty();
            received += socket->readAll();
            if (first) {
                socket->write(
                    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='localhost' "
                    "version='1.0'><stream:features><mechanisms "
                    "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism>"
                    "</mechanisms></stream:features>");
            }
        });
    });

    ChatHarness harness(listener.serverPort());
    harness.chat->login(QStringLiteral("alice"), passwordOf("alice"));
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1));
    EXPECT_EQ(harness.window.count(MSG_XCHAT_CONNECTED), 0);
    EXPECT_TRUE(received.contains("<stream:stream"));
    EXPECT_FALSE(received.contains("<auth")) << received.toStdString();
    EXPECT_FALSE(received.contains(passwordOf("alice").toUtf8()));
}

TEST_F(ChatIntegrationTest, LoginAsAnotherMemberStartsAFreshSession) {
    ASSERT_TRUE(s_server->seedRoster(QStringLiteral("bob"), QStringLiteral("carol@localhost")));
    ASSERT_TRUE(s_server->seedRoster(QStringLiteral("erin"), QStringLiteral("frank@localhost")));
    ChatHarness harness(s_server->port());
    ASSERT_TRUE(harness.login(QStringLiteral("bob")));
    ASSERT_TRUE(available(QStringLiteral("bob")));
    ContactManager& contacts = ContactManager::instance();
    EXPECT_TRUE(contacts.HasContact(QStringLiteral("carol")));
    contacts.AddLastContact(QStringLiteral("carol"));

    // A push for bob that the feed has not taken yet.
    ASSERT_TRUE(s_server->injectMessage(fullJid(QStringLiteral("bob")), QStringLiteral("headline"),
                                        QStringLiteral(R"({"type":2,"ids":[5]})")));
    ASSERT_EQ(harness.nextThreadMessage(), MSG_PUSH_UPDATE_DEAL);
    ASSERT_EQ(harness.globals.mPushQueue.Count(), 1);

    // The same member again keeps the session.
    harness.chat->login(QStringLiteral("bob"), passwordOf("bob"));
    ASSERT_TRUE(harness.login(QStringLiteral("erin"), 2));
    EXPECT_EQ(harness.window.count(MSG_XCHAT_DISCONNECTED), 1);
    EXPECT_EQ(contacts.GetUserNames(1), QStringList{QStringLiteral("frank")});
    EXPECT_TRUE(contacts.GetUserNames(0).isEmpty());
    EXPECT_TRUE(harness.globals.mPushQueue.IsEmpty());
    EXPECT_FALSE(s_server->isAvailable(fullJid(QStringLiteral("bob"))));
    ASSERT_TRUE(available(QStringLiteral("erin")));

    ASSERT_TRUE(s_server->injectMessage(fullJid(QStringLiteral("erin")), QStringLiteral("headline"),
                                        QStringLiteral(R"({"type":3,"ids":[6]})")));
    ASSERT_EQ(harness.nextThreadMessage(), MSG_PUSH_UPDATE_DELETE);
    EXPECT_EQ(harness.globals.mPushQueue.Pop(), QStringLiteral(R"({"type":3,"ids":[6]})"));
}

// The chat thread sleeps while nothing happens; a command, the server's data and the stop each
// wake it at once.
TEST_F(ChatIntegrationTest, IdleSessionRunsCommandsTakesBurstsAndStopsAtOnce) {
    ChatHarness harness(s_server->port());
    ASSERT_TRUE(harness.login(QStringLiteral("alice")));
    ASSERT_TRUE(available(QStringLiteral("alice")));
    auto bob = onlinePeer(*s_server, QStringLiteral("bob"));
    ASSERT_TRUE(bob->state().available);

    // A burst of long messages that no later traffic follows: every byte received must be read
    // and handled without waiting for more.
    QString text;
    while (text.size() < 3000)
        text += QString::fromUtf8("上海到广州冷链整车，");
    constexpr int kBurst = 40;
    for (int i = 0; i < kBurst; ++i)
        bob->sendMessage("alice@localhost/VD", gloox::Message::Chat,
                         (QString::number(i) + text).toStdString());
    ASSERT_TRUE(harness.window.waitForCount(MSG_XCHAT_CHAT_MESSAGE, kBurst));
    const auto received = harness.window.of(MSG_XCHAT_CHAT_MESSAGE);
    for (int i = 0; i < kBurst; ++i)
        EXPECT_EQ(received[i].payload.value<TransMsg>().body, QString::number(i) + text) << i;

    // A command queued to the idle thread runs at once.
    QElapsedTimer sending;
    sending.start();
    harness.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("ping"));
    ASSERT_TRUE(
        bob->waitFor([](const TestXmppClient::State& s) { return !s.messages.empty(); }, kWait));
    EXPECT_LT(sending.elapsed(), 2000);
    EXPECT_EQ(bob->state().messages.back().body, "ping");

    // So does the stop, and the session ends at the server.
    EXPECT_LT(harness.stopTimed(), 2000);
    EXPECT_FALSE(harness.chat->isRunning());
    EXPECT_TRUE(TestSupport::waitFor(
        [] { return !s_server->isAvailable(fullJid(QStringLiteral("alice"))); }, kWait));
}

// The stop ends the chat thread soon whatever the chat is doing: logged in; connecting, with the
// TCP connect unanswered or the server frozen before it answers the stream; in the pause before
// connecting again, also when the stop comes as the pause begins; with the server frozen under a
// live session; and a stop right after the login, before the thread has waited at all. Every
// wait the thread could be in lasts a minute here (the pauses, the connect limit), so a stop it
// does not hear would take a minute: the bound is far below that, and far above what a loaded
// machine adds.
TEST_F(ChatIntegrationTest, TheStopEndsTheThreadSoonWhateverTheChatIsDoing) {
    constexpr qint64 kBoundMs = 15000;
    const ReconnectPolicy::Schedule aMinute{60s, 60s};
    OwnServer server;
    QString error;
    ASSERT_TRUE(server.startWith({"alice"}, &error)) << error.toStdString();
    UnansweredPort unanswered;
    ASSERT_NE(unanswered.port(), 0);
    QTcpServer closed;  // a port nobody listens on once this is closed
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const QString alice = QStringLiteral("alice");

    const struct {
        const char* name;
        quint16 port;
        // Brings the chat into the state (returns whether it got there); may leave the server
        // frozen until the case ends.
        std::function<bool(ChatHarness&, std::unique_ptr<Frozen>&)> reach;
    } cases[] = {
        {"logged in", server.port(),
         [&](ChatHarness& h, std::unique_ptr<Frozen>&) { return h.login(alice); }},
        {"stopped right after the login", server.port(),
         [&](ChatHarness& h, std::unique_ptr<Frozen>&) {
             h.chat->login(alice, passwordOf(alice));
             return true;
         }},
        {"TCP connect unanswered", unanswered.port(),
         [&](ChatHarness& h, std::unique_ptr<Frozen>&) {
             h.chat->login(alice, passwordOf(alice));
             return TestSupport::waitFor([&] { return socketsTo(unanswered.port(), "02") > 0; },
                                         kWait);
         }},
        {"frozen server before the stream", server.port(),
         [&](ChatHarness& h, std::unique_ptr<Frozen>& frozen) {
             frozen = std::make_unique<Frozen>(server.pid());
             h.chat->login(alice, passwordOf(alice));
             return TestSupport::waitFor([&] { return socketsTo(server.port(), "01") > 0; }, kWait);
         }},
        {"in the pause", closedPort,
         [&](ChatHarness& h, std::unique_ptr<Frozen>&) {
             const QString pause = QStringLiteral("next attempt in 60000 ms");
             const qsizetype before = logText().count(pause);
             h.chat->login(alice, passwordOf(alice));
             return h.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1) &&
                    TestSupport::waitFor([&] { return logText().count(pause) > before; }, kWait);
         }},
        {"as the pause begins", closedPort,
         [&](ChatHarness& h, std::unique_ptr<Frozen>&) {
             h.chat->login(alice, passwordOf(alice));
             return h.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1);
         }},
        {"frozen server under a live session", server.port(),
         [&](ChatHarness& h, std::unique_ptr<Frozen>& frozen) {
             if (!h.login(alice))
                 return false;
             frozen = std::make_unique<Frozen>(server.pid());
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Frozen> frozen;
        ChatHarness harness(c.port, aMinute, 60s);
        ASSERT_TRUE(c.reach(harness, frozen));
        const qint64 stopMs = harness.stopTimed();
        std::printf("chat stop %s: %lld ms\n", c.name, static_cast<long long>(stopMs));
        EXPECT_LT(stopMs, kBoundMs);
        EXPECT_FALSE(harness.chat->isRunning());
        frozen.reset();
        // The server is itself again for the next case.
        if (c.port == server.port()) {
            ASSERT_TRUE(
                TestSupport::waitFor([&] { return !server.isAvailable(fullJid(alice)); }, kWait));
        }
    }
}

// Last, so that the log holds the traffic of every test before it.
TEST_F(ChatIntegrationTest, TheLogOfTheRunHoldsNoSecret) {
    {
        ChatHarness harness(s_server->port());
        ASSERT_TRUE(harness.login(QStringLiteral("alice")));
    }
    const QString log = logText();
    // The library's XML is in the log, login exchange included, so the check means something.
    ASSERT_TRUE(log.contains(QStringLiteral("[gloox]:"))) << log.left(2000).toStdString();
    ASSERT_TRUE(log.contains(QStringLiteral("<auth "))) << log.left(2000).toStdString();
    for (const char* user : {"alice", "bob", "carol", "dave", "erin", "frank", "grace"}) {
        const QString password = passwordOf(QString::fromLatin1(user));
        EXPECT_FALSE(log.contains(password)) << user;
        EXPECT_FALSE(log.contains(password.toHtmlEscaped())) << user;
    }
    // Also a refused one, tried again.
    EXPECT_FALSE(log.contains(QStringLiteral("not alice's password")));
    // Every element of the login exchange is masked.
    static const QRegularExpression exchange(
        QStringLiteral("<(auth|response|challenge|success)\\b[^>]*[^/]>([^<]*)<"));
    int exchanges = 0;
    for (auto it = exchange.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ++exchanges;
        EXPECT_EQ(match.captured(2), QStringLiteral("******")) << match.captured(0).toStdString();
    }
    EXPECT_GT(exchanges, 0);
}

}  // namespace
