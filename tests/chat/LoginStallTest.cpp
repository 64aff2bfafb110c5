// A chat server that accepts the connection and then falls silent at one step of the login (no
// stream header, nothing after <proceed/>, no answer to the login, the resource binding, stream
// management or the resumption of a stream that died), or drags the handshake out a byte at a
// time: the client gives the connection up after the step's time limit, as a lost one, and the
// next connection to the same server gets through. A server slow at every step, but within each
// step's limit, is not given up. The chat thread tells the window, keeps what
// the member sent meanwhile waiting and connects again by itself.
#include "chat/MxGlooxClient.h"
#include "chat/XChatRecvThread.h"
#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "tests/chat/ChatWindowRecorder.h"
#include "tests/chat/CountingEvents.h"
#include "tests/chat/TlsRefusingServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace loginstall {

using namespace std::chrono_literals;
using Ending = TlsRefusingServer::Ending;
using Clock = std::chrono::steady_clock;

// Each step's time limit in these tests: the steps the server does answer take a small part of
// it even on a loaded machine.
constexpr auto kStepLimit = 3s;
// How long a test lets a connection run before it calls the client stuck: several step limits.
constexpr auto kStuck = 40s;

struct StallCase {
    const char* name;
    Ending ending;
};

void PrintTo(const StallCase& c, std::ostream* out) {
    *out << c.name;
}

const StallCase kStalls[] = {
    {"NoStreamHeader", Ending::SilentBeforeHeader},
    {"SilentAfterProceed", Ending::SilentAfterProceed},
    {"HandshakeAByteAtATime", Ending::SlowHandshake},
    {"NoAnswerToTheLogin", Ending::SilentAfterAuth},
    {"NoAnswerToTheBinding", Ending::SilentAfterBind},
    {"NoAnswerToStreamManagement", Ending::SilentAfterSmEnable},
};

class LoginStallTest : public ::testing::TestWithParam<StallCase> {
protected:
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        mxp::MxGlooxClient::Endpoint endpoint;
        endpoint.host = "127.0.0.1";
        endpoint.port = server.port();
        endpoint.caFiles = {TestSupport::certPath(QStringLiteral("ca.crt")).toStdString()};
        endpoint.connectTimeout = 5s;
        endpoint.loginStepTimeout = kStepLimit;
        client.SetAccount("alice", "secret", "localhost", "127.0.0.1");
        client.SetEndpoint(endpoint);
        client.CreateClient();
    }

    // Receive steps as the chat thread takes them (each at most until the client's next check
    // is due, and the check after it) while the connection is up and `more` holds.
    void receiveWhile(const std::function<bool()>& more) {
        const auto deadline = Clock::now() + kStuck;
        while (client.IsConnected() && more() && Clock::now() < deadline) {
            const auto due = client.UntilDeliveryCheck();
            const auto wait = std::min<std::chrono::milliseconds>(due ? *due + 1ms : 200ms, 200ms);
            client.Recv(int(wait.count()) * 1000);
            client.CheckDelivery();
        }
    }

    TlsRefusingServer server{TestSupport::certPath(QStringLiteral("server.crt")),
                             TestSupport::certPath(QStringLiteral("server.key"))};
    CountingEvents events;
    mxp::MxGlooxClient client{&events};
};

TEST_P(LoginStallTest, TheClientGivesTheConnectionUpAndTheNextOneGetsThrough) {
    server.push(GetParam().ending);
    server.push(Ending::Complete);

    ASSERT_TRUE(client.Connect());
    receiveWhile([] { return true; });
    EXPECT_FALSE(client.IsConnected())
        << "still waiting for the server after " << kStuck.count() << " s; " << server.problems();
    // The steps before the silent one went through: the server got as far as its silence.
    EXPECT_EQ(server.reachedEnding(), 1) << server.problems();
    EXPECT_EQ(events.connects, 0);
    EXPECT_EQ(events.disconnects, 1);
    EXPECT_EQ(client.LastEnd(), ChatEnd::Lost);
    // The client ended it, not the server.
    EXPECT_TRUE(TestSupport::waitFor([&] { return server.closedByClient() == 1; }, 15s))
        << server.problems();

    ASSERT_TRUE(client.Connect());
    receiveWhile([&] { return server.securedStreams() == 0; });
    EXPECT_EQ(server.securedStreams(), 1) << server.problems();
}

INSTANTIATE_TEST_SUITE_P(EveryStep, LoginStallTest, ::testing::ValuesIn(kStalls),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream that was managed and died is resumed on the next connection; a server that then says
// nothing to the client's <resume/> has that connection given up too, as any silent step.
TEST_F(LoginStallTest, ASilentAnswerToTheResumptionIsGivenUp) {
    server.push(Ending::LoggedIn);
    server.push(Ending::SilentAfterResume);
    server.push(Ending::Complete);

    ASSERT_TRUE(client.Connect());
    receiveWhile([&] { return events.connects == 0; });
    ASSERT_EQ(events.connects, 1) << server.problems();
    // The login is through: nothing of it is timed any more while the session lasts.
    EXPECT_FALSE(client.UntilDeliveryCheck().has_value());
    // The link dies without a word on the stream, so the server may resume it.
    client.connection().dropLink("the test drops the link");
    receiveWhile([] { return true; });
    ASSERT_EQ(events.disconnects, 1);

    ASSERT_TRUE(client.Connect());
    receiveWhile([] { return true; });
    EXPECT_FALSE(client.IsConnected())
        << "still waiting for the server after " << kStuck.count() << " s; " << server.problems();
    EXPECT_EQ(server.reachedEnding(), 2) << server.problems();
    EXPECT_EQ(events.connects, 1);
    EXPECT_EQ(events.disconnects, 2);
    EXPECT_TRUE(TestSupport::waitFor([&] { return server.closedByClient() == 2; }, 15s))
        << server.problems();
}

// A server that is slow but moving: it answers every step of the login only after about half the
// step's limit. The whole login takes several limits, and goes through: the bound is on each step,
// not on the login.
TEST_F(LoginStallTest, ALoginSlowAtEveryStepButMovingGoesThrough) {
    server.answerEachStepAfter(std::chrono::milliseconds(kStepLimit) / 2);
    server.push(Ending::LoggedIn);

    const auto start = Clock::now();
    ASSERT_TRUE(client.Connect());
    receiveWhile([&] { return events.connects == 0; });
    EXPECT_EQ(events.connects, 1) << server.problems();
    EXPECT_EQ(events.disconnects, 0) << server.problems();
    EXPECT_TRUE(client.IsLoggedIn());
    // The server counts the login once its last answer is out: the client may have read it first.
    EXPECT_TRUE(TestSupport::waitFor([&] { return server.reachedEnding() == 1; }, 15s))
        << server.problems();
    // Seven steps at half the limit each: longer than a bound over the whole login would allow.
    EXPECT_GT(Clock::now() - start, 3 * kStepLimit);
}

// The chat thread as the program runs it, against a server that says <proceed/> and then nothing:
// the window hears that the chat is disconnected, a message the member sent while it connected
// waits (marked so), and the thread connects again by itself.
TEST(LoginStallThreadTest, TheWindowHearsTheEndTheMessageWaitsAndTheThreadConnectsAgain) {
    TlsRefusingServer server(TestSupport::certPath(QStringLiteral("server.crt")),
                             TestSupport::certPath(QStringLiteral("server.key")));
    ASSERT_GT(server.port(), 0);
    server.push(Ending::SilentAfterProceed);
    server.push(Ending::SilentAfterProceed);
    ChatWindowRecorder window;
    GlobalValUtil globals;
    XChatRecvThread::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = server.port();
    options.domain = QStringLiteral("localhost");
    options.caFile = TestSupport::certPath(QStringLiteral("ca.crt"));
    options.globals = &globals;
    options.reconnect.first = 50ms;
    options.loginStepTimeout = kStepLimit;
    XChatRecvThread thread(options);
    thread.SetHwnd(window.handle());
    thread.login(QStringLiteral("alice"), QStringLiteral("secret"));
    const QString id = thread.sendmsg(QStringLiteral("bob"), QStringLiteral("while connecting"));

    ASSERT_TRUE(window.waitForCount(MSG_XCHAT_DISCONNECTED, 1, kStuck)) << server.problems();
    EXPECT_EQ(window.of(MSG_XCHAT_DISCONNECTED).first().wParam, quintptr(ChatEnd::Lost));
    EXPECT_TRUE(TestSupport::waitFor([&] { return server.accepted() >= 2; }, kStuck))
        << server.problems();
    EXPECT_GE(server.closedByClient(), 1) << server.problems();
    EXPECT_EQ(window.count(MSG_XCHAT_CONNECTED), 0);
    QList<ChatSendState> states;
    for (const ChatWindowRecorder::Received& r : window.of(MSG_XCHAT_SEND_STATE)) {
        if (r.payload.toString() == id)
            states.append(static_cast<ChatSendState>(r.wParam));
    }
    EXPECT_EQ(states, QList<ChatSendState>{ChatSendState::Waiting});
    thread.stop();
}

}  // namespace loginstall
