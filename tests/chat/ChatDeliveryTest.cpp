// A chat message through a link that dies: the member's messages sent while the link stalls, or
// while it is down, are kept, reported as waiting, and reach the peer once each, in order, when
// the link is back; the dead link is noticed within the probe's time-out, not when the system's
// TCP gives up; a message the server took whose confirmation was lost is shown once. Another
// program's message is dropped only as a true repeat (sender, id and text); the member's messages
// carry the session's chat-state and message-event elements; one the server sends back is not
// delivered, with the reason; those waiting when the program closes go out after the next login,
// and the window is told of each, with its contact, before what becomes of it.
#include "chat/ChatOutboxStore.h"
#include "chat/ContactManager.h"
#include "core/CoreServices.h"
#include "core/MiscUtil.h"
#include "tests/chat/ChatHarness.h"
#include "tests/chat/StallingRelay.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <gloox/message.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace chattest;

// The states the window was told of for one message, in order.
std::vector<ChatSendState> statesOf(ChatWindowRecorder& window, const QString& id) {
    std::vector<ChatSendState> states;
    for (const ChatWindowRecorder::Received& received : window.of(MSG_XCHAT_SEND_STATE)) {
        if (received.payload.toString() == id)
            states.push_back(static_cast<ChatSendState>(received.wParam));
    }
    return states;
}

bool waitForState(ChatWindowRecorder& window, const QString& id, ChatSendState state,
                  std::chrono::milliseconds timeout = kWait) {
    return TestSupport::waitFor(
        [&] {
            const std::vector<ChatSendState> states = statesOf(window, id);
            return !states.empty() && states.back() == state;
        },
        timeout);
}

std::vector<std::string> bodiesOf(const TestXmppClient& peer) {
    std::vector<std::string> bodies;
    for (const TestXmppClient::ReceivedMessage& message : peer.state().messages)
        bodies.push_back(message.body);
    return bodies;
}

class ChatDeliveryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (MiscUtil::instance())
            return;
        CoreOptions core;
        core.dataDir = TestSupport::tempRoot() + QStringLiteral("/data");
        core.exePath = TestSupport::tempRoot() + QStringLiteral("/bin/tovan");
        core.settingsPath = TestSupport::tempRoot() + QStringLiteral("/client.ini");
        CoreServices::create(core);
        MiscUtil::instance()->setVerboseGate([] { return true; });
    }

    void SetUp() override {
        ContactManager::instance().Clear();
        QString error;
        ASSERT_TRUE(mServer.startWith({"alice", "bob"}, &error)) << error.toStdString();
        ASSERT_TRUE(mServer.seedRoster(QStringLiteral("alice"), QStringLiteral("bob@localhost")));
        ASSERT_TRUE(mServer.seedRoster(QStringLiteral("bob"), QStringLiteral("alice@localhost")));
    }

    // Short pauses before connecting again: the test waits on the link, not on the schedule.
    static ReconnectPolicy::Schedule quickRetry() {
        ReconnectPolicy::Schedule schedule;
        schedule.first = 300ms;
        schedule.longest = 600ms;
        return schedule;
    }

    OwnServer mServer;
};

TEST_F(ChatDeliveryTest, MessagesSentWhileTheLinkStallsOrIsDownArriveOnceInOrderWhenItIsBack) {
    StallingRelay relay(mServer.port());
    ASSERT_NE(relay.port(), 0);
    ChatHarness alice(relay.port(), quickRetry());
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));
    auto bob = onlinePeer(mServer, QStringLiteral("bob"));
    ASSERT_TRUE(bob->state().available);

    const QString before = alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("b1-before"));
    ASSERT_TRUE(waitForState(alice.window, before, ChatSendState::Delivered));
    ASSERT_TRUE(bob->waitFor([](const auto& s) { return s.messages.size() == 1; }, kWait));

    // The link stalls both ways; nothing tells the client, as with packets dropped on the way.
    relay.stallCurrent(StallingRelay::Stall::BothWays);
    relay.setAccepting(false);
    QElapsedTimer stalled;
    stalled.start();
    const QString inStall = alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("b2-stall"));
    // The probe after it goes unanswered: the link is taken as dead and the message waits.
    ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1, 40s));
    const qint64 noticedMs = stalled.elapsed();
    ASSERT_TRUE(waitForState(alice.window, inStall, ChatSendState::Waiting));
    std::printf("dead link noticed after %lld ms\n", static_cast<long long>(noticedMs));
    // Well before the system's TCP would give up (minutes), and not before the probe's time-out.
    EXPECT_GE(noticedMs, 9000);
    EXPECT_LT(noticedMs, 30000);

    // While the server cannot be reached a further message is kept at once.
    const QString whileDown =
        alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("b3-while-down"));
    ASSERT_TRUE(waitForState(alice.window, whileDown, ChatSendState::Waiting));
    EXPECT_EQ(bodiesOf(*bob), std::vector<std::string>{"b1-before"});

    // The network is back: the kept messages go out, in order, and are confirmed.
    relay.setAccepting(true);
    ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_CONNECTED, 2, 20s));
    ASSERT_TRUE(waitForState(alice.window, inStall, ChatSendState::Delivered));
    ASSERT_TRUE(waitForState(alice.window, whileDown, ChatSendState::Delivered));
    // A message after them arrives after every copy of them: nothing came twice.
    alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("b4-after"));
    ASSERT_TRUE(bob->waitFor(
        [](const auto& s) { return !s.messages.empty() && s.messages.back().body == "b4-after"; },
        kWait));
    EXPECT_EQ(bodiesOf(*bob),
              (std::vector<std::string>{"b1-before", "b2-stall", "b3-while-down", "b4-after"}));
    EXPECT_EQ(statesOf(alice.window, inStall),
              (std::vector<ChatSendState>{ChatSendState::Waiting, ChatSendState::Delivered}));
    EXPECT_EQ(statesOf(alice.window, whileDown),
              (std::vector<ChatSendState>{ChatSendState::Waiting, ChatSendState::Delivered}));
    EXPECT_EQ(alice.window.count(MSG_XCHAT_DISCONNECTED), 1);
}

TEST_F(ChatDeliveryTest, AMessageTheServerTookIsShownOnceThoughItsConfirmationWasLost) {
    StallingRelay relay(mServer.port());
    ChatHarness alice(relay.port(), quickRetry());
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));
    ChatHarness bob(mServer.port());
    ASSERT_TRUE(bob.login(QStringLiteral("bob")));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return mServer.isAvailable(fullJid(QStringLiteral("bob"))); }, kWait));

    // What alice sends reaches the server; nothing the server sends reaches her.
    relay.stallCurrent(StallingRelay::Stall::ToClient);
    const QString id = alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("c1-once"));
    ASSERT_TRUE(bob.window.waitForCount(MSG_XCHAT_CHAT_MESSAGE, 1));
    // Unconfirmed, it goes out again on the next connection, with the same id.
    ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1, 40s));
    ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_CONNECTED, 2, 20s));
    ASSERT_TRUE(waitForState(alice.window, id, ChatSendState::Delivered));
    EXPECT_GE(relay.forwarded(), 2);

    alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("c2-next"));
    ASSERT_TRUE(bob.window.waitForCount(MSG_XCHAT_CHAT_MESSAGE, 2));
    QStringList shown;
    for (const ChatWindowRecorder::Received& received : bob.window.of(MSG_XCHAT_CHAT_MESSAGE))
        shown.append(received.payload.value<TransMsg>().body);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("c1-once"), QStringLiteral("c2-next")}));
}

// The bodies the window was handed, in order.
std::vector<std::string> shownBodies(ChatWindowRecorder& window) {
    std::vector<std::string> shown;
    for (const ChatWindowRecorder::Received& received : window.of(MSG_XCHAT_CHAT_MESSAGE))
        shown.push_back(received.payload.value<TransMsg>().body.toStdString());
    return shown;
}

bool waitForLastShown(ChatWindowRecorder& window, const std::string& body) {
    return TestSupport::waitFor(
        [&] {
            const std::vector<std::string> shown = shownBodies(window);
            return !shown.empty() && shown.back() == body;
        },
        kWait);
}

TEST_F(ChatDeliveryTest, AnotherProgramsMessageIsDroppedOnlyWhenSenderIdAndTextRepeat) {
    ChatHarness alice(mServer.port());
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));
    auto bob = onlinePeer(mServer, QStringLiteral("bob"), QStringLiteral("desk"));
    ASSERT_TRUE(bob->state().available);

    struct Sent {
        const char* id;
        const char* body;
    };
    // Before and after the sender logs in anew (his ids start again).
    const std::vector<Sent> rounds[] = {
        {
            {"x1", "first under x1"},
            {"x1", "second under x1"},  // another text under a used id: a new message
            {"x1", "second under x1"},  // the same sender, id and text: a repeat
            {"1", "hello"},
            {"mark", "before the new login"},
        },
        {
            {"1", "hello after a new login"},
            {"1", "hello"},  // the text before under that id again: a repeat
            {"x1", "first under x1 again"},
            {"end", "end"},
        },
    };
    for (const std::vector<Sent>& round : rounds) {
        if (&round != &rounds[0]) {
            const int logins = bob->state().logins;
            bob->reconnect();
            ASSERT_TRUE(bob->waitFor([&](const auto& s) { return s.logins > logins; }, kWait));
        }
        for (const Sent& message : round)
            bob->sendMessage("alice@localhost/VD", gloox::Message::Chat, message.body, message.id);
        ASSERT_TRUE(waitForLastShown(alice.window, round.back().body));
    }
    EXPECT_EQ(shownBodies(alice.window),
              (std::vector<std::string>{"first under x1", "second under x1", "hello",
                                        "before the new login", "hello after a new login",
                                        "first under x1 again", "end"}));
}

TEST_F(ChatDeliveryTest, TheMembersMessagesCarryTheChatStateAndMessageEventElements) {
    ChatHarness alice(mServer.port());
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));
    auto bob = onlinePeer(mServer, QStringLiteral("bob"));
    ASSERT_TRUE(bob->state().available);

    // The first message opens the session with bob, the second goes through it.
    for (const char* text : {"one", "two"}) {
        SCOPED_TRACE(text);
        const QString id = alice.chat->sendmsg(QStringLiteral("bob"), QString::fromLatin1(text));
        ASSERT_TRUE(bob->waitFor(
            [&](const auto& s) { return !s.messages.empty() && s.messages.back().body == text; },
            kWait));
        const TestXmppClient::ReceivedMessage message = bob->state().messages.back();
        EXPECT_EQ(message.id, id.toStdString());
        EXPECT_NE(message.xml.find("http://jabber.org/protocol/chatstates"), std::string::npos)
            << message.xml;
        EXPECT_NE(message.xml.find("jabber:x:event"), std::string::npos) << message.xml;
    }
}

TEST_F(ChatDeliveryTest, AMessageTheServerSendsBackIsNotDeliveredAndSaysWhy) {
    // bob is not online, and this server keeps nothing for him: it sends each message back.
    ChatHarness alice(mServer.port());
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));
    std::vector<QString> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(
            alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("to-nobody-%1").arg(i)));
    for (const QString& id : ids) {
        ASSERT_TRUE(waitForState(alice.window, id, ChatSendState::Failed)) << id.toStdString();
        EXPECT_EQ(statesOf(alice.window, id), std::vector<ChatSendState>{ChatSendState::Failed});
        for (const ChatWindowRecorder::Received& received : alice.window.of(MSG_XCHAT_SEND_STATE)) {
            if (received.payload.toString() == id) {
                EXPECT_EQ(received.lParam, qintptr(ChatSendFailure::Unavailable));
            }
        }
    }
    // Once he is there, a message reaches him and is confirmed.
    auto bob = onlinePeer(mServer, QStringLiteral("bob"));
    ASSERT_TRUE(bob->state().available);
    const QString id = alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("to-bob"));
    ASSERT_TRUE(waitForState(alice.window, id, ChatSendState::Delivered));
    ASSERT_TRUE(bob->waitFor([](const auto& s) { return !s.messages.empty(); }, kWait));
    EXPECT_EQ(bodiesOf(*bob), std::vector<std::string>{"to-bob"});
}

// Whoever opened the conversation, and whatever session the library opened for it (one for the
// contact's first message, from his resource; one of the member's own), the server's error answer
// to a message for a contact who left reaches the delivery marks; also after the server restarted.
TEST_F(ChatDeliveryTest, AnAnswerToAContactWhoLeftIsSentBackWhoeverOpenedTheConversation) {
    const struct {
        const char* name;
        const char* contactResource;  // nullptr: the member writes first
        bool restart;
    } cases[] = {
        {"the member wrote first", nullptr, false},
        {"the contact wrote first", "VD", false},
        {"the contact wrote first from another program", "desk", false},
        {"the contact wrote first, then the server restarted", "VD", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness alice(mServer.port(), quickRetry());
        ASSERT_TRUE(alice.login(QStringLiteral("alice")));
        auto bob = onlinePeer(mServer, QStringLiteral("bob"),
                              QString::fromLatin1(c.contactResource ? c.contactResource : "VD"));
        ASSERT_TRUE(bob->state().available);
        if (c.contactResource) {
            bob->sendMessage("alice@localhost/VD", gloox::Message::Chat, "hello alice");
            ASSERT_TRUE(waitForLastShown(alice.window, "hello alice"));
        } else {
            const QString first =
                alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("hello bob"));
            ASSERT_TRUE(waitForState(alice.window, first, ChatSendState::Delivered));
        }
        // He leaves; this server keeps nothing for him.
        bob->stop();
        const QString bobAt = QStringLiteral("bob@localhost/") +
                              QString::fromLatin1(c.contactResource ? c.contactResource : "VD");
        ASSERT_TRUE(TestSupport::waitFor([&] { return !mServer.isAvailable(bobAt); }, kWait));
        if (c.restart) {
            ASSERT_TRUE(mServer.restart()) << mServer.lastError().toStdString();
            ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_CONNECTED, 2, 40s));
        }

        const QString answer = alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("answer"));
        // Told once what became of it: not delivered, the contact is not there.
        ASSERT_TRUE(TestSupport::waitFor(
            [&] {
                const std::vector<ChatSendState> states = statesOf(alice.window, answer);
                return !states.empty() && states.back() != ChatSendState::Waiting;
            },
            20s));
        EXPECT_EQ(statesOf(alice.window, answer),
                  std::vector<ChatSendState>{ChatSendState::Failed});
        for (const ChatWindowRecorder::Received& received : alice.window.of(MSG_XCHAT_SEND_STATE)) {
            if (received.payload.toString() == answer) {
                EXPECT_EQ(received.lParam, qintptr(ChatSendFailure::Unavailable));
            }
        }
    }
}

TEST_F(ChatDeliveryTest, MessagesWaitingWhenTheProgramClosesGoOutOnceAfterTheNextLogin) {
    const QString file = TestSupport::tempRoot() +
                         QStringLiteral("/outbox-%1").arg(QDateTime::currentMSecsSinceEpoch());
    StallingRelay relay(mServer.port());
    auto bob = onlinePeer(mServer, QStringLiteral("bob"));
    ASSERT_TRUE(bob->state().available);
    {
        ChatHarness alice(relay.port(), quickRetry(), 10s, file);
        ASSERT_TRUE(alice.login(QStringLiteral("alice")));
        const QString first = alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("w0"));
        ASSERT_TRUE(waitForState(alice.window, first, ChatSendState::Delivered));

        relay.stallCurrent(StallingRelay::Stall::BothWays);
        relay.setAccepting(false);
        // Sent before the dead link is noticed, and after.
        const QString before = alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("w1"));
        ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1, 40s));
        const QString after = alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("w2"));
        ASSERT_TRUE(waitForState(alice.window, before, ChatSendState::Waiting));
        ASSERT_TRUE(waitForState(alice.window, after, ChatSendState::Waiting));
        // The program closes as by its close button: the chat thread stops.
    }
    ASSERT_TRUE(QFile::exists(file));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    relay.setAccepting(true);
    ChatHarness again(relay.port(), quickRetry(), 10s, file);
    ASSERT_TRUE(again.login(QStringLiteral("alice")));
    ASSERT_TRUE(bob->waitFor([](const auto& s) { return s.messages.size() >= 3; }, 20s));
    const QString last = again.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("w3"));
    ASSERT_TRUE(waitForState(again.window, last, ChatSendState::Delivered));
    ASSERT_TRUE(bob->waitFor(
        [](const auto& s) { return !s.messages.empty() && s.messages.back().body == "w3"; },
        kWait));
    EXPECT_EQ(bodiesOf(*bob), (std::vector<std::string>{"w0", "w1", "w2", "w3"}));
    // Sent: nothing waits any more, for this run or the next.
    EXPECT_TRUE(ChatOutboxStore(file).waiting(QStringLiteral("alice")).isEmpty());
}

// The run before was closed while two messages to bob waited; he has gone meanwhile, and this
// server keeps nothing for him: both go out after the login and are sent back. The window never
// saw them in this run, so it is told of each, with whom it is for and its text, before their
// outcome, which it then tells as of a message of its own.
TEST_F(ChatDeliveryTest, MessagesOfARunBeforeAreNamedWithTheirContactBeforeTheirOutcome) {
    const QString file = TestSupport::tempRoot() +
                         QStringLiteral("/outbox-kept-%1").arg(QDateTime::currentMSecsSinceEpoch());
    const QList<ChatOutboxStore::Message> kept{
        {QStringLiteral("tv-kept-1"), QStringLiteral("bob"), QStringLiteral("装车了吗")},
        {QStringLiteral("tv-kept-2"), QStringLiteral("bob"), QStringLiteral("回个话")}};
    ASSERT_TRUE(ChatOutboxStore(file).keep(QStringLiteral("alice"), kept));

    ChatHarness alice(mServer.port(), quickRetry(), 10s, file);
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));
    for (const ChatOutboxStore::Message& message : kept) {
        ASSERT_TRUE(waitForState(alice.window, message.id, ChatSendState::Failed))
            << message.id.toStdString();
        EXPECT_EQ(statesOf(alice.window, message.id),
                  std::vector<ChatSendState>{ChatSendState::Failed});
    }
    QList<QStringList> named;
    for (const ChatWindowRecorder::Received& received : alice.window.of(MSG_XCHAT_SEND_KEPT))
        named.append(received.payload.toStringList());
    EXPECT_EQ(named, (QList<QStringList>{{kept[0].id, kept[0].to, kept[0].text},
                                         {kept[1].id, kept[1].to, kept[1].text}}));
    const QList<uint> order = alice.window.numbers();
    EXPECT_LT(order.lastIndexOf(MSG_XCHAT_SEND_KEPT), order.indexOf(MSG_XCHAT_SEND_STATE));
    EXPECT_TRUE(ChatOutboxStore(file).waiting(QStringLiteral("alice")).isEmpty());
}

}  // namespace
