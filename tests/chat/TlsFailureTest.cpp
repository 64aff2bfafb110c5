// A chat server whose encryption fails at any step (a fatal alert, a record that fails its check,
// a connection cut in the middle of a record): the connection ends as any lost connection does,
// the client stays whole (the sanitizer build runs this program) and the next connection to the
// same server gets through its encryption.
#include "chat/MxGlooxClient.h"
#include "chat/XChatRecvThread.h"
#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "tests/chat/ChatWindowRecorder.h"
#include "tests/chat/CountingEvents.h"
#include "tests/chat/TlsRefusingServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;
using Ending = TlsRefusingServer::Ending;
using Clock = std::chrono::steady_clock;

struct Case {
    const char* name;
    Ending ending;
    bool clientCloses;  // the server keeps the connection open: the client must end it
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Case kCases[] = {
    {"AlertAfterHello", Ending::AlertAfterHello, true},
    {"CutInHello", Ending::CutInHello, false},
    {"AlertAfterCertificate", Ending::AlertAfterCertificate, true},
    {"CutAfterCertificate", Ending::CutAfterCertificate, false},
    {"AlertMidStream", Ending::AlertMidStream, true},
    {"BadRecordMidStream", Ending::BadRecordMidStream, true},
    {"CutMidStream", Ending::CutMidStream, false},
};

class TlsFailureTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        mxp::MxGlooxClient::Endpoint endpoint;
        endpoint.host = "127.0.0.1";
        endpoint.port = server.port();
        endpoint.caFiles = {TestSupport::certPath(QStringLiteral("ca.crt")).toStdString()};
        endpoint.connectTimeout = 5s;
        client.SetAccount("alice", "secret", "localhost", "127.0.0.1");
        client.SetEndpoint(endpoint);
        client.CreateClient();
    }

    // Receive steps while the connection is up and `more` holds, at most 20 s.
    void receiveWhile(const std::function<bool()>& more) {
        const auto deadline = Clock::now() + 20s;
        while (client.IsConnected() && more() && Clock::now() < deadline)
            client.Recv(100000);
    }

    TlsRefusingServer server{TestSupport::certPath(QStringLiteral("server.crt")),
                             TestSupport::certPath(QStringLiteral("server.key"))};
    CountingEvents events;
    mxp::MxGlooxClient client{&events};
};

TEST_P(TlsFailureTest, EndsTheConnectionAndTheNextOneGetsThrough) {
    const Case& c = GetParam();
    server.push(c.ending);
    server.push(Ending::Complete);

    ASSERT_TRUE(client.Connect());
    receiveWhile([] { return true; });
    EXPECT_FALSE(client.IsConnected()) << server.problems();
    EXPECT_EQ(server.reachedEnding(), 1) << server.problems();
    EXPECT_EQ(events.disconnects, 1);
    EXPECT_EQ(events.connects, 0);
    EXPECT_EQ(client.LastEnd(), ChatEnd::Lost);
    if (c.clientCloses) {
        // The client ended it on its own, not the server's patience.
        EXPECT_TRUE(TestSupport::waitFor([&] { return server.closedByClient() == 1; }, 15s));
    }

    // The encryption is made afresh: the next connection is encrypted and trusts the server.
    ASSERT_TRUE(client.Connect());
    receiveWhile([&] { return server.securedStreams() == 0; });
    EXPECT_EQ(server.securedStreams(), 1) << server.problems();
    receiveWhile([] { return true; });
    EXPECT_EQ(events.disconnects, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, TlsFailureTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The chat thread as the program runs it: the member's window hears that the chat is
// disconnected, and the thread connects again by itself.
TEST(TlsFailureThreadTest, TheWindowHearsTheEndAndTheThreadConnectsAgain) {
    TlsRefusingServer server(TestSupport::certPath(QStringLiteral("server.crt")),
                             TestSupport::certPath(QStringLiteral("server.key")));
    ASSERT_GT(server.port(), 0);
    server.push(Ending::AlertAfterHello);
    server.push(Ending::AlertAfterHello);
    ChatWindowRecorder window;
    GlobalValUtil globals;
    XChatRecvThread::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = server.port();
    options.domain = QStringLiteral("localhost");
    options.caFile = TestSupport::certPath(QStringLiteral("ca.crt"));
    options.globals = &globals;
    options.reconnect.first = 50ms;
    XChatRecvThread thread(options);
    thread.SetHwnd(window.handle());
    thread.login(QStringLiteral("alice"), QStringLiteral("secret"));

    ASSERT_TRUE(window.waitForCount(MSG_XCHAT_DISCONNECTED, 1, 20s)) << server.problems();
    EXPECT_EQ(window.of(MSG_XCHAT_DISCONNECTED).first().wParam, quintptr(ChatEnd::Lost));
    EXPECT_TRUE(TestSupport::waitFor([&] { return server.accepted() >= 3; }, 20s))
        << server.problems();
    EXPECT_EQ(window.count(MSG_XCHAT_CONNECTED), 0);
    thread.stop();
}

}  // namespace
