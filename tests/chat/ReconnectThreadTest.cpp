// The chat thread as the program runs it, connecting again against scripted local servers, with
// its log read back: a stream the restarted server cannot resume is followed at once by a login on
// a fresh stream, whatever pause earlier outages had grown to, and the window never hears of that
// end; every failed attempt logs its cause (refused, unanswered, a login step too slow, the
// encryption failed or the certificate refused).
#include "chat/XChatRecvThread.h"
#include "core/CoreServices.h"
#include "core/GlobalValUtil.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "tests/chat/ChatWindowRecorder.h"
#include "tests/chat/TlsRefusingServer.h"
#include "tests/chat/UnansweredPort.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace reconnectthread {

using namespace std::chrono_literals;
using Ending = TlsRefusingServer::Ending;

// How long a test waits for what the thread does by itself: many times what it takes.
constexpr auto kWait = 30s;

// The whole log written so far.
QByteArray logText() {
    QByteArray text;
    const QDir dir(QString::fromUtf8(MiscUtil::instance()->logDir));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}

// A port on 127.0.0.1 held by a socket that does not listen: a connect to it is refused.
class RefusingPort {
public:
    RefusingPort() {
        mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (mSocket >= 0 &&
            ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            mPort = ntohs(address.sin_port);
    }
    ~RefusingPort() {
        if (mSocket >= 0)
            ::close(mSocket);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    quint16 port() const { return mPort; }

private:
    int mSocket = -1;
    quint16 mPort = 0;
};

class ReconnectThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The log of the whole run, with every DEBUG line (the library's steps included).
        if (!MiscUtil::instance()) {
            CoreOptions core;
            core.dataDir = TestSupport::tempRoot() + QStringLiteral("/data");
            core.exePath = TestSupport::tempRoot() + QStringLiteral("/bin/tovan");
            core.settingsPath = TestSupport::tempRoot() + QStringLiteral("/client.ini");
            CoreServices::create(core);
        }
        MiscUtil::instance()->setVerboseGate([] { return true; });
    }

    // A chat thread for a server at `host` (127.0.0.1) and `port`, trusting the test CA.
    std::unique_ptr<XChatRecvThread> chatThread(quint16 port, ReconnectPolicy::Schedule schedule,
                                                std::chrono::milliseconds connectTimeout = 5s,
                                                std::chrono::milliseconds loginStep = 5s,
                                                bool trustTestCa = true,
                                                const QString& host = QStringLiteral("127.0.0.1")) {
        XChatRecvThread::Options options;
        options.host = host;
        options.port = port;
        options.domain = QStringLiteral("localhost");
        if (trustTestCa)
            options.caFile = TestSupport::certPath(QStringLiteral("ca.crt"));
        options.globals = &globals;
        options.reconnect = schedule;
        options.connectTimeout = connectTimeout;
        options.loginStepTimeout = loginStep;
        auto thread = std::make_unique<XChatRecvThread>(options);
        thread->SetHwnd(window.handle());
        return thread;
    }

    ChatWindowRecorder window;
    GlobalValUtil globals;
};

// The server went away with the session up, refused the attempts while it was away (the pause
// grew with each), and came back restarted: it cannot resume the stream. The login on a fresh
// stream follows at once: between the client's "could not resume" and its next login the thread
// schedules no pause, and the window hears of one end only, the first.
TEST_F(ReconnectThreadTest, AFailedResumptionIsFollowedByAFreshLoginAtOnce) {
    TlsRefusingServer server(TestSupport::certPath(QStringLiteral("server.crt")),
                             TestSupport::certPath(QStringLiteral("server.key")));
    ASSERT_GT(server.port(), 0);
    server.push(Ending::LoggedInThenCut);  // the session, then the server gone
    server.push(Ending::CutInHello);       // away: each attempt fails, the pause grows
    server.push(Ending::CutInHello);
    server.push(Ending::ResumeRefused);  // back, restarted: the stream is gone
    server.push(Ending::LoggedIn);       // the fresh login
    const qsizetype logStart = logText().size();
    auto chat = chatThread(server.port(), {100ms, 60s});
    chat->login(QStringLiteral("alice"), QStringLiteral("secret"));

    ASSERT_TRUE(window.waitForCount(MSG_XCHAT_CONNECTED, 2, kWait)) << server.problems();
    EXPECT_EQ(server.accepted(), 5) << server.problems();
    EXPECT_EQ(server.closedByClient(), 1) << server.problems();  // the refused resumption's
    EXPECT_EQ(window.count(MSG_XCHAT_DISCONNECTED), 1);
    EXPECT_EQ(window.of(MSG_XCHAT_CONNECTED)[1].wParam, 1u);  // connected again

    const QByteArray log = logText().mid(logStart);
    const qsizetype couldNot = log.indexOf("could not resume the stream");
    ASSERT_GE(couldNot, 0);
    const qsizetype loggedIn = log.indexOf("MxConnection::onConnect", couldNot);
    ASSERT_GT(loggedIn, couldNot);
    const QByteArray between = log.mid(couldNot, loggedIn - couldNot);
    // The earlier outages had grown the pause (100, 200, 400 ms so far).
    EXPECT_EQ(log.left(couldNot).count("next attempt in 400 ms"), 1);
    EXPECT_EQ(between.count("next attempt in"), 0) << between.toStdString();
    EXPECT_EQ(between.count("next attempt at once"), 1) << between.toStdString();
    EXPECT_EQ(between.count("chat connects again"), 1) << between.toStdString();
    // For the record: the two lines, with their times.
    const auto lineAt = [&](qsizetype at) {
        const qsizetype start = log.lastIndexOf('\n', at) + 1;
        return log.mid(start, log.indexOf('\n', at) - start).left(200);
    };
    std::printf("%s\n%s\n", lineAt(couldNot).constData(), lineAt(loggedIn).constData());
    chat->stop();
}

// Every failed attempt says why in its "chat connection ended" line: the name without an address,
// the connection refused or unanswered, a login step past its bound, the encryption failed, the
// certificate refused.
TEST_F(ReconnectThreadTest, EveryFailedAttemptLogsItsCause) {
    TlsRefusingServer server(TestSupport::certPath(QStringLiteral("server.crt")),
                             TestSupport::certPath(QStringLiteral("server.key")));
    ASSERT_GT(server.port(), 0);
    const auto scripted = quint16(server.port());
    UnansweredPort unanswered;
    ASSERT_NE(unanswered.port(), 0);
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const quint16 closedPort = refusing.port();

    // A name with a label longer than a host name may have: its lookup fails at once, without
    // asking any name server.
    const QString nameless = QString(100, QLatin1Char('a')) + QStringLiteral(".invalid");

    const struct {
        const char* name;
        QString host;
        quint16 port;
        Ending ending;  // what the scripted server does (on its port only)
        bool trustTestCa;
        QByteArray cause;
        // The bounds on connecting and on each login step: short where the case is a time-out,
        // else long enough that a loaded machine's slow handshake is not taken for one.
        std::chrono::milliseconds bound = 10s;
    } cases[] = {
        {"name lookup", nameless, closedPort, Ending::Complete, true,
         "(lost: name lookup: " + nameless.toLatin1() + " has no address ("},
        {"refused", QStringLiteral("127.0.0.1"), closedPort, Ending::Complete, true,
         "(lost: connect to 127.0.0.1 port " + QByteArray::number(closedPort) +
             ": 127.0.0.1 refused)"},
        {"connect unanswered", QStringLiteral("127.0.0.1"), unanswered.port(), Ending::Complete,
         true,
         "(lost: connect to 127.0.0.1 port " + QByteArray::number(unanswered.port()) +
             ": 127.0.0.1 time-out: no answer within 500 ms)",
         500ms},
        {"a login step too slow", QStringLiteral("127.0.0.1"), scripted, Ending::SilentBeforeHeader,
         true,
         "(lost: time-out: the server took longer than 500 ms over the login's stream header)",
         500ms},
        {"encryption failed", QStringLiteral("127.0.0.1"), scripted, Ending::AlertAfterHello, true,
         "(lost: TLS failed in the handshake: "},
        {"certificate refused", QStringLiteral("127.0.0.1"), scripted, Ending::Complete, false,
         "(lost: TLS: the server's certificate was refused (status "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.port == scripted)
            server.push(c.ending);
        const qsizetype logStart = logText().size();
        auto chat = chatThread(c.port, {60s, 60s}, c.bound, c.bound, c.trustTestCa, c.host);
        chat->login(QStringLiteral("alice"), QStringLiteral("secret"));
        const auto ended = [&] {
            return TestSupport::countLogLines(logText().mid(logStart), "INFO", "LOG_XCHAT_THREAD",
                                              "chat connection ended (") > 0;
        };
        ASSERT_TRUE(TestSupport::waitFor(ended, kWait)) << server.problems();
        const QByteArray log = logText().mid(logStart);
        EXPECT_EQ(TestSupport::countLogLines(log, "INFO", "LOG_XCHAT_THREAD",
                                             "chat connection ended " + c.cause),
                  1)
            << log.toStdString();
        EXPECT_EQ(
            TestSupport::countLogLines(log, "INFO", "LOG_XCHAT_THREAD", "next attempt in 60000 ms"),
            1);
        const qsizetype at = log.indexOf("chat connection ended (");
        std::printf("%s: %s\n", c.name, log.mid(at, log.indexOf('\n', at) - at).constData());
        chat->stop();
    }
}

}  // namespace reconnectthread
