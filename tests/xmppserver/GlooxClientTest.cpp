// A gloox client against the test server: TLS with the certificate checked against the test CA,
// login, presence, messages the server injects, a seeded roster, and the refusals.
#include "tests/support/TestSupport.h"
#include "tests/xmppserver/ProsodyServer.h"
#include "tests/xmppserver/TestXmppClient.h"
#include "tests/xmppserver/TestXmppLogin.h"

#include <gloox/message.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

// Bounds every wait in this suite.
constexpr auto kWait = std::chrono::seconds(10);

// A one-line dump of the client state, used in failure messages.
std::string describe(const TestXmppClient::State& s) {
    std::ostringstream out;
    out << "logins=" << s.logins << " tlsChecked=" << s.tlsChecked << " certStatus=" << s.certStatus
        << " loggedIn=" << s.loggedIn << " available=" << s.available << " finished=" << s.finished
        << " disconnectReason=" << s.disconnectReason << " authError=" << s.authError
        << " messages=" << s.messages.size();
    return out.str();
}

// One server is shared by the whole suite. Accounts stay registered between tests, so each test
// uses its own user names.
class GlooxClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new ProsodyServer(TestSupport::certPath(QStringLiteral("server.crt")),
                                     TestSupport::certPath(QStringLiteral("server.key")));
        // The start result is not asserted here; the error text is kept so that each test's SetUp
        // fails with it.
        s_server->start(&s_startError);
    }
    // Deleting the server ends it once all tests have run; the pointer is reset so it is not
    // reused.
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    // Stops each test early when the shared server did not start.
    void SetUp() override { ASSERT_TRUE(s_server->isRunning()) << s_startError.toStdString(); }

    // Registers `user` and logs in; returns once the server has taken the available presence.
    std::unique_ptr<TestXmppClient> onlineClient(const QString& user) {
        // The password is derived from the user name, so each test's user gets a predictable
        // account.
        const QString password = user + QStringLiteral("-secret");
        // EXPECT rather than ASSERT, because an assertion cannot return a value from this helper;
        // a registration failure is reported and the login attempt still follows.
        EXPECT_TRUE(s_server->registerAccount(user, password))
            << s_server->lastError().toStdString();
        auto client = connectTo(*s_server, user, password);
        const bool online = client->waitFor(
            [](const TestXmppClient::State& s) { return s.available || s.finished; }, kWait);
        EXPECT_TRUE(online && client->state().available)
            << describe(client->state()) << "\n"
            << s_server->logText().right(3000).toStdString();
        return client;
    }

    static ProsodyServer* s_server;
    static QString s_startError;
};

ProsodyServer* GlooxClientTest::s_server = nullptr;
QString GlooxClientTest::s_startError;

TEST_F(GlooxClientTest, ReceivesInjectedHeadlineBodyByteForByte) {
    auto client = onlineClient(QStringLiteral("alice"));
    ASSERT_TRUE(client->state().available);
    const TestXmppClient::State connected = client->state();
    // The TLS certificate was checked against the test CA and found good.
    EXPECT_TRUE(connected.tlsChecked);
    EXPECT_EQ(connected.certStatus, gloox::CertOk);

    // JSON with Chinese text and every character that could end a quoted string early.
    const QString body = QString::fromUtf8(
        "{\"type\":3,\"count\":1,\"ids\":[123],\"title\":\"上海→广州 冷链 \\\"急\\\"\","
        "\"note\":\"]] ]=] ' \\\\ <&> \\n第二行\",\"raw\":\"\t制表\"}");
    // Sent to the full address with the VD resource, as a headline.
    ASSERT_TRUE(s_server->injectMessage(QStringLiteral("alice@localhost/VD"),
                                        QStringLiteral("headline"), body))
        << s_server->lastError().toStdString();

    // Waits for the first message, or stops early when the session ended.
    ASSERT_TRUE(client->waitFor(
        [](const TestXmppClient::State& s) { return !s.messages.empty() || s.finished; }, kWait));
    const TestXmppClient::State received = client->state();
    // Exactly one message, so nothing was split or repeated.
    ASSERT_EQ(received.messages.size(), 1u) << describe(received);
    const TestXmppClient::ReceivedMessage& message = received.messages.front();
    EXPECT_EQ(message.type, gloox::Message::Headline);
    // Injected messages come from the server's domain, not from a user.
    EXPECT_EQ(message.from, "localhost");
    // toStdString yields UTF-8, so this compares the body byte for byte.
    EXPECT_EQ(message.body, body.toStdString());
}

TEST_F(GlooxClientTest, ReceivesEachMessageWithItsType) {
    auto client = onlineClient(QStringLiteral("bob"));
    ASSERT_TRUE(client->state().available);

    // Each XMPP type string sent is paired with the gloox type it must arrive as.
    const struct {
        const char* type;
        const char* body;
        int expected;
    } sent[] = {
        {"normal", "initdata", gloox::Message::Normal},
        {"chat", "你好", gloox::Message::Chat},
        {"headline", "{\"type\":1}", gloox::Message::Headline},
    };
    // The bare address reaches the one online resource.
    for (const auto& m : sent) {
        // All three are injected before waiting.
        ASSERT_TRUE(s_server->injectMessage(QStringLiteral("bob@localhost"),
                                            QString::fromUtf8(m.type), QString::fromUtf8(m.body)))
            << s_server->lastError().toStdString();
    }
    // Waits until all three have arrived, or the session ended.
    ASSERT_TRUE(client->waitFor(
        [&](const TestXmppClient::State& s) {
            return s.messages.size() >= std::size(sent) || s.finished;
        },
        kWait));
    const TestXmppClient::State received = client->state();
    ASSERT_EQ(received.messages.size(), std::size(sent)) << describe(received);
    // Arrival order matches sending order: the i-th message received carries the i-th type and
    // body.
    for (size_t i = 0; i < std::size(sent); ++i) {
        SCOPED_TRACE(sent[i].type);
        EXPECT_EQ(received.messages[i].type, sent[i].expected);
        EXPECT_EQ(received.messages[i].body, sent[i].body);
        EXPECT_EQ(received.messages[i].from, "localhost");
    }
}

TEST_F(GlooxClientTest, CertificateIsVerifiedAgainAfterAReconnect) {
    // The TLS credentials are rebuilt on every disconnect; the trusted CA must come back with them.
    auto client = onlineClient(QStringLiteral("grace"));
    ASSERT_TRUE(client->state().available);
    // The state's logins counter tells the second login apart from the first.
    client->reconnect();
    ASSERT_TRUE(client->waitFor(
        [](const TestXmppClient::State& s) { return (s.logins >= 2 && s.available) || s.finished; },
        kWait))
        << describe(client->state());
    const TestXmppClient::State again = client->state();
    // Exactly two logins, with the certificate checked again on the new connection.
    EXPECT_EQ(again.logins, 2);
    EXPECT_TRUE(again.tlsChecked);
    EXPECT_EQ(again.certStatus, gloox::CertOk);

    ASSERT_TRUE(s_server->injectMessage(QStringLiteral("grace@localhost/VD"),
                                        QStringLiteral("headline"), QStringLiteral("after")))
        << s_server->lastError().toStdString();
    ASSERT_TRUE(client->waitFor(
        [](const TestXmppClient::State& s) { return !s.messages.empty() || s.finished; }, kWait));
    // front() works because this client received nothing before the reconnect.
    EXPECT_EQ(client->state().messages.front().body, "after");
}

TEST_F(GlooxClientTest, RosterSeededBeforeLoginArrives) {
    const QString password = QStringLiteral("carol-secret");
    // The roster is seeded before the first login, so it must come with the initial roster fetch.
    ASSERT_TRUE(s_server->registerAccount(QStringLiteral("carol"), password));
    // The quote, backslash and "]]" check that the name survives quoting on its way to the server.
    const QString bobName = QString::fromUtf8("鲍勃 \"Bob\" \\ ]]");
    ASSERT_TRUE(s_server->seedRoster(QStringLiteral("carol"), QStringLiteral("bob@localhost"),
                                     QStringLiteral("both"), bobName))
        << s_server->lastError().toStdString();
    // The owner is given here as a full address and above as a bare user name; both forms must
    // seed the roster.
    ASSERT_TRUE(s_server->seedRoster(QStringLiteral("carol@localhost"),
                                     QStringLiteral("dave@localhost"), QStringLiteral("to")))
        << s_server->lastError().toStdString();

    auto client = connectTo(*s_server, QStringLiteral("carol"), password);
    // Waits until the roster has arrived.
    ASSERT_TRUE(client->waitFor(
        [](const TestXmppClient::State& s) { return s.roster.has_value() || s.finished; }, kWait))
        << describe(client->state());
    const TestXmppClient::State state = client->state();
    ASSERT_TRUE(state.roster.has_value()) << describe(state);
    ASSERT_EQ(state.roster->size(), 2u);

    const struct {
        std::string jid;
        std::string name;
        int subscription;
    } expected[] = {
        {"bob@localhost", bobName.toStdString(), gloox::S10nBoth},
        {"dave@localhost", "", gloox::S10nTo},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.jid);
        // Entries are looked up by address, so their order does not matter.
        const auto found = std::find_if(state.roster->begin(), state.roster->end(),
                                        [&](const auto& entry) { return entry.jid == e.jid; });
        ASSERT_NE(found, state.roster->end());
        EXPECT_EQ(found->name, e.name);
        // "both" and "to" must arrive as S10nBoth and S10nTo; an entry seeded without a name
        // arrives with an empty name.
        EXPECT_EQ(found->subscription, e.subscription);
    }
}

TEST_F(GlooxClientTest, RefusesAServerWhoseCertificateIsNotTrusted) {
    const struct {
        const char* what;
        const char* certificate;
        const char* key;
        int expectedBit;
    } servers[] = {
        {"signed by another CA", "other.crt", "other.key", gloox::CertSignerUnknown},
        {"issued for another host", "wronghost.crt", "wronghost.key", gloox::CertWrongPeer},
    };
    for (const auto& s : servers) {
        SCOPED_TRACE(s.what);
        // Each case runs its own server on the stack, separate from the suite's server.
        ProsodyServer untrusted(TestSupport::certPath(QString::fromLatin1(s.certificate)),
                                TestSupport::certPath(QString::fromLatin1(s.key)));
        QString error;
        ASSERT_TRUE(untrusted.start(&error)) << error.toStdString();
        // The account exists, so only the certificate can be the reason for the refusal.
        ASSERT_TRUE(untrusted.registerAccount(QStringLiteral("erin"), QStringLiteral("pw")));

        auto client = connectTo(untrusted, QStringLiteral("erin"), QStringLiteral("pw"));
        ASSERT_TRUE(
            client->waitFor([](const TestXmppClient::State& st) { return st.finished; }, kWait))
            << describe(client->state());
        const TestXmppClient::State state = client->state();
        EXPECT_TRUE(state.tlsChecked);
        EXPECT_NE(state.certStatus, gloox::CertOk);
        // certStatus is a bit mask; only the bit that names this case's fault is required.
        EXPECT_TRUE(state.certStatus & s.expectedBit) << describe(state);
        // The session ends with a TLS failure before any login.
        EXPECT_EQ(state.disconnectReason, gloox::ConnTlsFailed) << describe(state);
        EXPECT_FALSE(state.loggedIn);

        // The pid is read before stop(), so the check can confirm the server process is gone.
        const qint64 pid = untrusted.pid();
        untrusted.stop();
        EXPECT_FALSE(ProsodyServer::processRunning(pid));
    }
}

TEST_F(GlooxClientTest, WrongCredentialsAreRefused) {
    ASSERT_TRUE(s_server->registerAccount(QStringLiteral("frank"), QStringLiteral("right-pw")));
    const struct {
        const char* what;
        const char* user;
        const char* password;
    } attempts[] = {
        {"wrong password", "frank", "wrong-pw"},
        {"unknown account", "nobody", "right-pw"},
    };
    for (const auto& a : attempts) {
        SCOPED_TRACE(a.what);
        // Both attempts use the suite's trusted server.
        auto client =
            connectTo(*s_server, QString::fromLatin1(a.user), QString::fromLatin1(a.password));
        ASSERT_TRUE(
            client->waitFor([](const TestXmppClient::State& st) { return st.finished; }, kWait))
            << describe(client->state());
        const TestXmppClient::State state = client->state();
        // The certificate was fine: the refusal is the login's.
        EXPECT_EQ(state.certStatus, gloox::CertOk);
        EXPECT_FALSE(state.loggedIn);
        EXPECT_EQ(state.disconnectReason, gloox::ConnAuthenticationFailed) << describe(state);
        // A wrong password and an unknown account give the same SASL error, so the refusal does
        // not reveal which accounts exist.
        EXPECT_EQ(state.authError, gloox::SaslNotAuthorized) << describe(state);
    }
}

}  // namespace
