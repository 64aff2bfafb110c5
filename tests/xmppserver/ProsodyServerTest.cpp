// The server fixture itself: where it listens, that it leaves no process behind however the test
// ends, that a restart keeps its port, accounts and rosters, and that its set-up calls report
// failures instead of passing them off as success.
#include "tests/support/TestSupport.h"
#include "tests/xmppserver/ProsodyServer.h"
#include "tests/xmppserver/TestXmppLogin.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <memory>

namespace {

// The server copies this file into its own folder and never changes the original.
QString certificate() {
    return TestSupport::certPath(QStringLiteral("server.crt"));
}

QString key() {
    return TestSupport::certPath(QStringLiteral("server.key"));
}

// The local addresses (hex, as the kernel lists them) of every listening TCP socket on `port`,
// IPv4 and IPv6.
QStringList listeningAddresses(quint16 port) {
    QStringList addresses;
    // Example: port 5222 becomes "1466", the four upper-case hex digits /proc/net/tcp uses.
    const QString portHex = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    // Both tables are read so that an IPv6 or wildcard listener would show up too; a table that
    // cannot be opened is skipped.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine();  // header
        while (!file.atEnd()) {
            const QStringList fields =
                QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
            if (fields.size() < 4 || fields.at(3) != QLatin1String("0A"))  // LISTEN
                continue;
            const QStringList local = fields.at(1).split(QLatin1Char(':'));
            if (local.size() == 2 && local.at(1) == portHex)
                addresses << local.at(0);
        }
    }
    return addresses;
}

// A 2 s limit, longer than the fixture's own 200 ms probe, because here a single try decides the
// check.
bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(2000);
    socket.abort();
    return connected;
}

// Polls for up to 10 s, since a process that was killed can take a moment to leave /proc.
bool waitUntilGone(qint64 pid) {
    return TestSupport::waitFor([pid] { return !ProsodyServer::processRunning(pid); },
                                std::chrono::seconds(10));
}

}  // namespace

TEST(ProsodyServerLifecycle, ListensOnLoopbackOnlyAndStopLeavesNoProcess) {
    ProsodyServer server(certificate(), key());
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const qint64 pid = server.pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(server.isRunning());
    EXPECT_TRUE(ProsodyServer::processRunning(pid));
    EXPECT_EQ(server.domain(), QStringLiteral("localhost"));
    ASSERT_NE(server.port(), 0);
    EXPECT_TRUE(accepts(server.port()));
    EXPECT_EQ(listeningAddresses(server.port()), QStringList{QStringLiteral("0100007F")})
        << server.logText().toStdString();

    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(ProsodyServer::processRunning(pid));
    // After stop, neither table has a listener left on the port.
    EXPECT_TRUE(listeningAddresses(server.port()).isEmpty());
    server.stop();  // a second stop is harmless
    EXPECT_FALSE(server.isRunning());
}

TEST(ProsodyServerLifecycle, DestructorStopsTheServer) {
    qint64 pid = 0;
    {
        ProsodyServer server(certificate(), key());
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        pid = server.pid();
        ASSERT_TRUE(ProsodyServer::processRunning(pid));
    }
    // The destructor has already run here, so the process must be gone without any waiting.
    EXPECT_FALSE(ProsodyServer::processRunning(pid));
}

TEST(ProsodyServerLifecycle, ServerDiesWithAKilledTestProcess) {
    // A separate program starts a server and is then killed outright, as a crashed test would be.
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // TMPDIR sets the holder's QDir::tempPath(), and so its server folder, inside the test's
    // temporary root.
    environment.insert(QStringLiteral("TMPDIR"), TestSupport::tempRoot());
    holder.setProcessEnvironment(environment);
    // The holder program is started with its certificate and key as its two arguments, matching
    // its usage check.
    holder.start(QStringLiteral(TOVAN_PROSODY_HOLDER), {certificate(), key()});
    ASSERT_TRUE(holder.waitForStarted(10000)) << holder.errorString().toStdString();
    QByteArray output;
    const bool announced = TestSupport::waitFor(
        [&] {
            output += holder.readAllStandardOutput();
            // Reads until the first full line, which holds the pid, or until the holder exits
            // early; in that case the pid check below fails and shows the holder's stderr.
            return output.contains('\n') || holder.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(announced);
    bool numeric = false;
    const qint64 pid = output.trimmed().toLongLong(&numeric);
    ASSERT_TRUE(numeric && pid > 0)
        << output.toStdString() << holder.readAllStandardError().toStdString();
    ASSERT_TRUE(ProsodyServer::processRunning(pid));

    // kill() sends SIGKILL, so the holder's ProsodyServer destructor never runs; the server has to
    // end through the death signal set in dieWithParent.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    const bool gone = waitUntilGone(pid);
    EXPECT_TRUE(gone) << "prosody " << pid << " outlived the process that started it";
    if (!gone)
        ::kill(static_cast<pid_t>(pid), SIGKILL);  // leave nothing behind even then
}

TEST(ProsodyServerLifecycle, TakesAnotherPortWhenTheChosenOneIsTaken) {
    // The squatter holds its port for the whole test, so the first try must collide and start()
    // must fall back to a port from the OS.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    ProsodyServer server(certificate(), key());
    server.setPreferredPort(squatter.serverPort());
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    EXPECT_NE(server.port(), squatter.serverPort());
    // Both tries share one folder and so one prosody.log, which is why the first try's collision
    // line can still be found.
    EXPECT_TRUE(server.logText().contains(
        QStringLiteral("Failed to open server port %1").arg(squatter.serverPort())));
    EXPECT_EQ(listeningAddresses(server.port()), QStringList{QStringLiteral("0100007F")});
    // Shows that the server on the second port is fully usable, not just listening.
    EXPECT_TRUE(server.registerAccount(QStringLiteral("alice"), QStringLiteral("pw")))
        << server.lastError().toStdString();
}

// A restart as of the real server: the same port and data, so a client logs in again as before and
// finds its roster; the old process is gone.
TEST(ProsodyServerLifecycle, RestartKeepsThePortTheAccountsAndTheRosters) {
    ProsodyServer server(certificate(), key());
    // Fails because no folder or port exists yet.
    EXPECT_FALSE(server.restart());  // never started: nothing to restart
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ASSERT_TRUE(server.registerAccount(QStringLiteral("alice"), QStringLiteral("pw-a")));
    ASSERT_TRUE(server.seedRoster(QStringLiteral("alice"), QStringLiteral("bob@localhost"),
                                  QStringLiteral("both"), QStringLiteral("Bob")));
    const quint16 port = server.port();
    const qint64 before = server.pid();

    ASSERT_TRUE(server.restart()) << server.lastError().toStdString();
    // The old pid must vanish and a new one take its place, on the port kept from before.
    EXPECT_TRUE(waitUntilGone(before));
    EXPECT_NE(server.pid(), before);
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(listeningAddresses(port), QStringList{QStringLiteral("0100007F")});

    // The roster seeded before the restart has to come back from the data folder the restart kept.
    const auto alice = connectTo(server, QStringLiteral("alice"), QStringLiteral("pw-a"));
    ASSERT_TRUE(alice->waitFor(
        [](const TestXmppClient::State& s) { return s.roster.has_value() || s.finished; },
        std::chrono::seconds(10)))
        << server.logText().right(2000).toStdString();
    const TestXmppClient::State state = alice->state();
    ASSERT_TRUE(state.roster.has_value());
    ASSERT_EQ(state.roster->size(), 1u);
    EXPECT_EQ(state.roster->front().jid, "bob@localhost");
    EXPECT_EQ(state.roster->front().name, "Bob");
    // The admin shell reaches the new process too.
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return server.isAvailable(QStringLiteral("alice@localhost/VD")); },
        std::chrono::seconds(10)))
        << server.lastError().toStdString();
    alice->stop();
}

TEST(ProsodyServerLifecycle, MissingCertificateOrKeyFailsWithAReason) {
    const QString missing = TestSupport::tempRoot() + QStringLiteral("/missing.pem");
    const struct {
        QString certificate;
        QString key;
        QString named;
    } cases[] = {
        {missing, key(), missing},
        {certificate(), missing, missing},
    };
    // Each case names the missing path expected in the error. start() fails before any folder or
    // process exists, so the pid stays 0.
    for (const auto& c : cases) {
        ProsodyServer server(c.certificate, c.key);
        QString error;
        EXPECT_FALSE(server.start(&error));
        EXPECT_TRUE(error.contains(c.named)) << error.toStdString();
        EXPECT_EQ(error, server.lastError());
        EXPECT_FALSE(server.isRunning());
        EXPECT_EQ(server.pid(), 0);
    }
}

TEST(ProsodyServerLifecycle, CallsOnAServerThatIsNotRunningFail) {
    ProsodyServer server(certificate(), key());
    // Before start there is no folder, so registerAccount fails through its own check, while
    // injectMessage fails in runShell with "not running".
    EXPECT_FALSE(server.registerAccount(QStringLiteral("alice"), QStringLiteral("pw")));
    EXPECT_FALSE(server.lastError().isEmpty());
    EXPECT_FALSE(server.injectMessage(QStringLiteral("alice@localhost"), QStringLiteral("chat"),
                                      QStringLiteral("hi")));
    EXPECT_TRUE(server.lastError().contains(QStringLiteral("not running")));

    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ASSERT_TRUE(server.registerAccount(QStringLiteral("alice"), QStringLiteral("pw")));
    server.stop();
    // After stop() the folder still exists, so seedRoster gets past the folder check and is
    // refused by runShell instead.
    EXPECT_FALSE(server.seedRoster(QStringLiteral("alice"), QStringLiteral("bob@localhost")));
    EXPECT_TRUE(server.lastError().contains(QStringLiteral("not running")));
}

class ProsodyServerCalls : public ::testing::Test {
protected:
    // One server serves every test in the suite. A failed start is kept in s_startError and
    // reported by each test's SetUp instead of ending the suite.
    static void SetUpTestSuite() {
        s_server = new ProsodyServer(certificate(), key());
        if (s_server->start(&s_startError))
            s_server->registerAccount(QStringLiteral("owner"), QStringLiteral("pw"));
    }
    // Deleting the server runs its destructor, which stops prosody.
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server->isRunning()) << s_startError.toStdString(); }

    static ProsodyServer* s_server;
    static QString s_startError;
};

ProsodyServer* ProsodyServerCalls::s_server = nullptr;
QString ProsodyServerCalls::s_startError;

TEST_F(ProsodyServerCalls, RefusedRequestsReportFailureWithTheReason) {
    // prosody's shell answers every command with exit code 0, errors included: each of these must
    // still come back as a failure.
    ProsodyServer& server = *s_server;
    // Each case gives a label for SCOPED_TRACE, the call to make, and a fragment that lastError()
    // must contain.
    const struct {
        const char* what;
        std::function<bool()> call;
        QString reason;
    } cases[] = {
        {"invalid user name",
         [&] { return server.registerAccount(QStringLiteral("a b"), QStringLiteral("pw")); },
         QStringLiteral("invalid")},
        {"roster of an unknown account",
         [&] {
             return server.seedRoster(QStringLiteral("nobody"), QStringLiteral("bob@localhost"));
         },
         QStringLiteral("no such account")},
        {"roster owner on another domain",
         [&] {
             // Refused in C++ by seedRoster's domain check before any shell call.
             return server.seedRoster(QStringLiteral("owner@example.org"),
                                      QStringLiteral("bob@localhost"));
         },
         QStringLiteral("not an account")},
        {"invalid roster contact",
         [&] { return server.seedRoster(QStringLiteral("owner"), QStringLiteral("a@@b")); },
         QStringLiteral("invalid contact")},
        {"invalid recipient",
         [&] {
             // The recipient a@@b fails jid.prep inside the Lua chunk, so nothing is sent.
             return server.injectMessage(QStringLiteral("a@@b"), QStringLiteral("headline"),
                                         QStringLiteral("x"));
         },
         QStringLiteral("invalid recipient")},
        {"invalid sender",
         [&] {
             return server.injectMessage(QStringLiteral("owner@localhost"),
                                         QStringLiteral("headline"), QStringLiteral("x"),
                                         QStringLiteral("a b@localhost"));
         },
         QStringLiteral("invalid sender")},
    };
    // After the loop, one more seedRoster shows that the refused commands left the shared shell
    // working.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(server.lastError().contains(c.reason)) << server.lastError().toStdString();
    }
    // The server is still fine afterwards.
    EXPECT_TRUE(server.seedRoster(QStringLiteral("owner"), QStringLiteral("bob@localhost")))
        << server.lastError().toStdString();
}
