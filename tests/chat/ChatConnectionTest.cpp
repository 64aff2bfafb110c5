// The chat connection's receive step against a plain local socket: it waits for data, for the
// wake-up signal or for its time limit, and for nothing else, so the chat thread can sleep in it
// without a time limit and still hear its commands and its stop at once. A peer that vanishes
// without a word is found out by keep-alive probes.
#include "chat/BoundedTcpConnection.h"
#include "chat/WakeupSignal.h"

#include <gloox/connectiondatahandler.h>
#include <gloox/logsink.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A receive step that should end at once gets this long (microseconds) before the test calls it
// stuck.
constexpr int kLongUs = 5'000'000;

struct Recorder : gloox::ConnectionDataHandler {
    void handleReceivedData(const gloox::ConnectionBase*, const std::string& data) override {
        received += data;
    }
    void handleConnect(const gloox::ConnectionBase*) override { connected = true; }
    void handleDisconnect(const gloox::ConnectionBase*, gloox::ConnectionError reason) override {
        ended = reason;
    }
    std::string received;
    bool connected = false;
    gloox::ConnectionError ended = gloox::ConnNoError;
};

// A listening socket on 127.0.0.1 and the server side of the one connection it takes.
class LocalServer {
public:
    LocalServer() {
        mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(mListener, 1) == 0 &&
            ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            mPort = ntohs(address.sin_port);
    }
    ~LocalServer() {
        if (mPeer >= 0)
            ::close(mPeer);
        ::close(mListener);
    }
    int port() const { return mPort; }
    bool accept() {
        mPeer = ::accept(mListener, nullptr, nullptr);
        return mPeer >= 0;
    }
    bool send(const std::string& data) {
        return ::write(mPeer, data.data(), data.size()) == ssize_t(data.size());
    }
    void close() {
        ::close(mPeer);
        mPeer = -1;
    }
    // One read of at most a byte, waiting up to five seconds: 1, 0 at an orderly end, or -errno.
    int readOnce() {
        const timeval limit{5, 0};
        ::setsockopt(mPeer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        char byte = 0;
        const ssize_t got = ::read(mPeer, &byte, 1);
        return got < 0 ? -errno : int(got);
    }

private:
    int mListener = -1;
    int mPeer = -1;
    int mPort = 0;
};

class ReceiveStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        ASSERT_GE(wakeup.fd(), 0);
        ASSERT_EQ(connection.connect(), gloox::ConnNoError);
        ASSERT_TRUE(recorder.connected);
        ASSERT_TRUE(server.accept());
    }

    // One receive step with the given limit; its duration.
    Clock::duration step(int timeoutUs, gloox::ConnectionError expected = gloox::ConnNoError) {
        const auto start = Clock::now();
        EXPECT_EQ(connection.recv(timeoutUs), expected);
        return Clock::now() - start;
    }

    LocalServer server;
    Recorder recorder;
    gloox::LogSink log;
    WakeupSignal wakeup;
    BoundedTcpConnection connection{&recorder, log,     "127.0.0.1", server.port(),
                                    5s,        nullptr, wakeup.fd()};
};

TEST_F(ReceiveStepTest, EndsAfterItsTimeLimitWhenNothingHappens) {
    EXPECT_GE(step(200'000), 190ms);
    EXPECT_TRUE(recorder.received.empty());
}

TEST_F(ReceiveStepTest, WakeUpEndsAnUnlimitedStepWithoutReadingAndStaysUntilCleared) {
    wakeup.notify();
    wakeup.notify();
    EXPECT_LT(step(kLongUs), 1s);
    // The step only watches the signal: the thread clears it once it has looked at its queue.
    EXPECT_LT(step(kLongUs), 1s);
    wakeup.clear();
    EXPECT_GE(step(200'000), 190ms);
    EXPECT_TRUE(recorder.received.empty());
    EXPECT_EQ(recorder.ended, gloox::ConnNoError);
}

TEST_F(ReceiveStepTest, DataArrivingEndsTheStepAndReachesTheHandler) {
    ASSERT_TRUE(server.send("<presence/>"));
    EXPECT_LT(step(kLongUs), 1s);
    EXPECT_EQ(recorder.received, "<presence/>");
    // A wake-up pending at the same time neither loses nor repeats the data.
    ASSERT_TRUE(server.send("<message/>"));
    wakeup.notify();
    EXPECT_LT(step(kLongUs), 1s);
    EXPECT_EQ(recorder.received, "<presence/><message/>");
}

// A dropped network sends no end: the probes find the peer gone within about a minute and the
// connection ends, so the chat thread connects again.
TEST_F(ReceiveStepTest, APeerGoneWithoutAWordIsFoundOutWithinAMinute) {
    const int fd = connection.socket();
    ASSERT_GE(fd, 0);
    const auto option = [fd](int level, int name) {
        int value = -1;
        socklen_t length = sizeof(value);
        EXPECT_EQ(::getsockopt(fd, level, name, &value, &length), 0);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    const int idle = option(IPPROTO_TCP, TCP_KEEPIDLE);
    const int interval = option(IPPROTO_TCP, TCP_KEEPINTVL);
    const int probes = option(IPPROTO_TCP, TCP_KEEPCNT);
    EXPECT_LE(idle + interval * probes, 60);
    EXPECT_GE(idle, 10);  // an idle session is not probed needlessly often
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 60000);
}

// A link given up (its probe went unanswered) ends with a reset, not an orderly close: whatever
// the system still held to send on it is dropped, so it cannot reach the server once the network
// is back, after the client sent it again on a new connection.
TEST_F(ReceiveStepTest, ALinkGivenUpEndsWithAResetSoNothingLeftInItGoesOutLater) {
    connection.abort();
    EXPECT_LT(step(kLongUs, gloox::ConnStreamClosed), 1s);
    connection.cleanup();  // as the library does once the end is reported
    EXPECT_EQ(server.readOnce(), -ECONNRESET);
}

TEST_F(ReceiveStepTest, ServerClosingEndsTheStepAsTheEndOfTheStream) {
    server.close();
    EXPECT_LT(step(kLongUs, gloox::ConnStreamClosed), 1s);
    EXPECT_EQ(recorder.ended, gloox::ConnStreamClosed);
}

}  // namespace
