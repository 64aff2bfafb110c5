// What the member's client says to a real prosody and what it makes of the answers: one presence
// after the login (available, priority 1), as the other members see it; the probe after the
// member's messages confirms them even from a server without XMPP ping, whose answer to every
// probe is an error: the messages are delivered once and the link stays up; and a login that went
// through leaves nothing waiting on the login's time limits.
#include "chat/ContactManager.h"
#include "chat/MxGlooxClient.h"
#include "tests/chat/ChatHarness.h"
#include "tests/chat/CountingEvents.h"

#include <gloox/presence.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace chatwire {

using namespace chattest;

bool delivered(ChatWindowRecorder& window, const QString& id) {
    return TestSupport::waitFor(
        [&] {
            for (const ChatWindowRecorder::Received& r : window.of(MSG_XCHAT_SEND_STATE)) {
                if (r.payload.toString() == id &&
                    static_cast<ChatSendState>(r.wParam) == ChatSendState::Delivered)
                    return true;
            }
            return false;
        },
        kWait);
}

std::vector<std::string> bodiesOf(const TestXmppClient& peer) {
    std::vector<std::string> bodies;
    for (const TestXmppClient::ReceivedMessage& message : peer.state().messages)
        bodies.push_back(message.body);
    return bodies;
}

class ChatWireTest : public ::testing::Test {
protected:
    void SetUp() override { ContactManager::instance().Clear(); }

    // Starts the server with alice and bob, each the other's contact.
    void start() {
        QString error;
        ASSERT_TRUE(mServer.startWith({"alice", "bob"}, &error)) << error.toStdString();
        ASSERT_TRUE(mServer.seedRoster(QStringLiteral("alice"), QStringLiteral("bob@localhost")));
        ASSERT_TRUE(mServer.seedRoster(QStringLiteral("bob"), QStringLiteral("alice@localhost")));
    }

    OwnServer mServer;
};

TEST_F(ChatWireTest, TheLoginSendsOnePresenceAvailableWithPriorityOne) {
    start();
    auto bob = onlinePeer(mServer, QStringLiteral("bob"));
    ASSERT_TRUE(bob->state().available);
    ChatHarness alice(mServer.port());
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));

    // The server passes alice's stream on in order: once her message is with bob, so is every
    // presence her login sent before it.
    alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("after the login"));
    ASSERT_TRUE(bob->waitFor([](const auto& s) { return !s.messages.empty(); }, kWait));
    std::vector<TestXmppClient::ReceivedPresence> fromAlice;
    for (const TestXmppClient::ReceivedPresence& p : bob->state().presences) {
        if (p.from == fullJid(QStringLiteral("alice")).toStdString())
            fromAlice.push_back(p);
    }
    ASSERT_EQ(fromAlice.size(), 1u);
    EXPECT_EQ(fromAlice[0].type, gloox::Presence::Available);
    EXPECT_EQ(fromAlice[0].priority, 1);
}

TEST_F(ChatWireTest, AServerWithoutPingConfirmsTheMessagesByItsErrorAnswers) {
    mServer.disableModule(QStringLiteral("ping"));
    start();
    auto bob = onlinePeer(mServer, QStringLiteral("bob"));
    ASSERT_TRUE(bob->state().available);
    ChatHarness alice(mServer.port());
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));

    const QString first = alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("w1"));
    ASSERT_TRUE(delivered(alice.window, first));
    const QString second = alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("w2"));
    ASSERT_TRUE(delivered(alice.window, second));
    // Neither probe was taken for unanswered: the link stayed up and nothing went twice.
    EXPECT_EQ(alice.window.count(MSG_XCHAT_DISCONNECTED), 0);
    EXPECT_EQ(alice.window.count(MSG_XCHAT_CONNECTED), 1);
    ASSERT_TRUE(bob->waitFor([](const auto& s) { return s.messages.size() >= 2; }, kWait));
    EXPECT_EQ(bodiesOf(*bob), (std::vector<std::string>{"w1", "w2"}));
}

// Once logged in (stream management on), the client's receive step has no time
// limit of the login's left: a session that went well is never cut by it.
TEST_F(ChatWireTest, ALoginThatWentThroughLeavesNothingWaitingOnItsTimeLimits) {
    mServer.enableModule(QStringLiteral("smacks"));
    start();
    CountingEvents events;
    mxp::MxGlooxClient client(&events);
    mxp::MxGlooxClient::Endpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = mServer.port();
    endpoint.caFiles = {TestSupport::certPath(QStringLiteral("ca.crt")).toStdString()};
    endpoint.loginStepTimeout = 5s;
    client.SetAccount("alice", passwordOf(QStringLiteral("alice")).toStdString(), "localhost",
                      "127.0.0.1");
    client.SetEndpoint(endpoint);
    client.CreateClient();
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.UntilDeliveryCheck().has_value());
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (client.IsConnected() && events.connects == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        client.Recv(100000);
        client.CheckDelivery();
    }
    ASSERT_EQ(events.connects, 1);
    EXPECT_FALSE(client.UntilDeliveryCheck().has_value());
    EXPECT_EQ(events.disconnects, 0);
    client.Stop();
}

}  // namespace chatwire
