// Every chat message once, to every receiver and in the service's history, through a chat server
// that stalls: a message the member sent while the server was frozen (the probe takes the link
// for dead, the client connects again) reaches a Tovan receiver and another program once each and
// is stored once; a message sent to the member while his link was dead is shown once it is back.
// Each against a server that offers stream management (resumption) and one that does not; what
// the second cannot give is measured as a bound.
#include "chat/ContactManager.h"
#include "core/CoreServices.h"
#include "core/MiscUtil.h"
#include "tests/chat/ChatHarness.h"
#include "tests/chat/StallingRelay.h"
#include "tests/fakeservice/FakeOperations.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/fakeservice/LivePublisher.h"
#include "tests/fakeservice/operations/ChatLogOperations.h"

#include <QDir>
#include <QFile>

#include <gloox/message.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace chattest;

const QByteArray kRecorderKey = "fedcba9876543210fedcba9876543210";

int countOf(const std::vector<std::string>& bodies, const std::string& body) {
    return int(std::count(bodies.begin(), bodies.end(), body));
}

std::vector<std::string> shownBy(ChatWindowRecorder& window) {
    std::vector<std::string> shown;
    for (const ChatWindowRecorder::Received& received : window.of(MSG_XCHAT_CHAT_MESSAGE))
        shown.push_back(received.payload.value<TransMsg>().body.toStdString());
    return shown;
}

std::vector<std::string> receivedBy(const TestXmppClient& peer) {
    std::vector<std::string> bodies;
    for (const TestXmppClient::ReceivedMessage& message : peer.state().messages) {
        if (message.type == gloox::Message::Chat && !message.body.empty())
            bodies.push_back(message.body);
    }
    return bodies;
}

bool delivered(ChatWindowRecorder& window, const QString& id) {
    return TestSupport::waitFor(
        [&] {
            for (const ChatWindowRecorder::Received& received : window.of(MSG_XCHAT_SEND_STATE)) {
                if (received.payload.toString() == id &&
                    received.wParam == quintptr(ChatSendState::Delivered))
                    return true;
            }
            return false;
        },
        40s);
}

// The chat server with the service's history behind it (the demo's module stores each member's
// message as the server takes it), with or without stream management.
class ChatOnceTest : public ::testing::TestWithParam<bool> {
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

    bool streamManagement() const { return GetParam(); }

    void SetUp() override {
        ContactManager::instance().Clear();
        mService = std::make_unique<FakeService>(
            FakeService::Options{TestSupport::certPath(QStringLiteral("server.crt")),
                                 TestSupport::certPath(QStringLiteral("server.key"))});
        installAllOperations(*mService, mService->state());
        installChatRecorder(*mService, mService->state(), kRecorderKey);
        for (const char* name : {"alice", "bob", "carol"}) {
            FakeMember member;
            member.userName = QString::fromLatin1(name);
            member.password = passwordOf(member.userName);
            mService->state().addMember(member);
        }
        ASSERT_TRUE(mService->start()) << mService->errorString().toStdString();

        mServer.addModule(
            QStringLiteral(TOVAN_DEMO_MODULE_DIR), QStringLiteral("tovan_demo"),
            "tovan_demo_service_ca = " +
                ProsodyServer::luaString(TestSupport::certPath(QStringLiteral("ca.crt"))) + "\n");
        if (streamManagement())
            mServer.enableModule(QStringLiteral("smacks"));
        QString error;
        ASSERT_TRUE(mServer.start(&error)) << error.toStdString();
        LivePublisher::Options options;
        options.interval = std::chrono::milliseconds(0);
        options.prosodyConfig = mServer.configPath();
        mPublisher = std::make_unique<LivePublisher>(mService->state(), options);
        ASSERT_TRUE(mPublisher->registerChatAccounts(mService->state().members()));
        ASSERT_TRUE(mPublisher->connectChatRecorder(mService->url(kChatRecorderPath), kRecorderKey))
            << mServer.logText().toStdString();
    }
    void TearDown() override {
        if (HasFailure())
            printConnectionLines();
        mPublisher.reset();
        mServer.stop();
        mService.reset();
    }

    // On a failure: how the client's connections went (its log's lines on the stream).
    static void printConnectionLines() {
        const QDir dir(QString::fromUtf8(MiscUtil::instance()->logDir));
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : file.readAll().split('\n')) {
                static const char* const kWords[] = {
                    "onConnect", "onDisconnect", "StreamEvent",   "resume",        "enable",
                    "failed",    "dead",         "streamResumed", "urn:xmpp:ping", "frozen"};
                for (const char* word : kWords) {
                    if (line.contains(word)) {
                        std::printf("%s\n", line.left(300).constData());
                        break;
                    }
                }
            }
        }
    }

    // How often the service's history holds this text.
    int storedCount(const std::string& body) const {
        int count = 0;
        for (const FakeChatLog& log : mService->state().chatLogs())
            count += log.content == QString::fromStdString(body) ? 1 : 0;
        return count;
    }

    static ReconnectPolicy::Schedule quickRetry() {
        ReconnectPolicy::Schedule schedule;
        schedule.first = 300ms;
        schedule.longest = 600ms;
        return schedule;
    }

    std::unique_ptr<FakeService> mService;
    OwnServer mServer;
    std::unique_ptr<LivePublisher> mPublisher;
};

TEST_P(ChatOnceTest, AMessageSentWhileTheServerIsFrozenReachesEachReceiverOnceAndIsStoredOnce) {
    ChatHarness alice(mServer.port(), quickRetry());
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));
    ChatHarness bob(mServer.port());
    ASSERT_TRUE(bob.login(QStringLiteral("bob")));
    auto carol = onlinePeer(mServer, QStringLiteral("carol"));
    ASSERT_TRUE(carol->state().available);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return mServer.isAvailable(fullJid(QStringLiteral("bob"))); }, kWait));

    QString toBob;
    QString toCarol;
    {
        // The server stops with the messages just sent: the probe after them goes unanswered,
        // the client takes the link for dead and connects again; the server then takes the old
        // connection's messages too.
        Frozen frozen(mServer.pid());
        toBob = alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("frozen-to-bob"));
        toCarol = alice.chat->sendmsg(QStringLiteral("carol"), QStringLiteral("frozen-to-carol"));
        ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1, 40s));
    }
    ASSERT_TRUE(delivered(alice.window, toBob));
    ASSERT_TRUE(delivered(alice.window, toCarol));
    // A message after them arrives after every copy of them.
    alice.chat->sendmsg(QStringLiteral("bob"), QStringLiteral("after-to-bob"));
    alice.chat->sendmsg(QStringLiteral("carol"), QStringLiteral("after-to-carol"));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return countOf(shownBy(bob.window), "after-to-bob") == 1; }, 40s));
    ASSERT_TRUE(carol->waitFor(
        [](const auto& s) {
            return !s.messages.empty() && s.messages.back().body == "after-to-carol";
        },
        40s));

    const int bobGot = countOf(shownBy(bob.window), "frozen-to-bob");
    const int carolGot = countOf(receivedBy(*carol), "frozen-to-carol");
    const int storedBob = storedCount("frozen-to-bob");
    const int storedCarol = storedCount("frozen-to-carol");
    std::printf(
        "stream management %s: to the Tovan receiver shown %d, stored %d; to the other "
        "program received %d, stored %d\n",
        streamManagement() ? "on" : "off", bobGot, storedBob, carolGot, storedCarol);
    EXPECT_EQ(bobGot, 1);
    if (streamManagement()) {
        EXPECT_EQ(carolGot, 1);
        EXPECT_EQ(storedBob, 1);
        EXPECT_EQ(storedCarol, 1);
    } else {
        // Without the server's count nothing tells whether it took the message: it goes once
        // more, and only a Tovan receiver knows the repeat.
        EXPECT_GE(carolGot, 1);
        EXPECT_LE(carolGot, 2);
        for (const int stored : {storedBob, storedCarol}) {
            EXPECT_GE(stored, 1);
            EXPECT_LE(stored, 2);
        }
    }
    EXPECT_EQ(storedCount("after-to-bob"), 1);
}

TEST_P(ChatOnceTest, AMessageWhoseConfirmationWasLostReachesTheOtherProgramOnceAndIsStoredOnce) {
    StallingRelay relay(mServer.port());
    ASSERT_NE(relay.port(), 0);
    ChatHarness alice(relay.port(), quickRetry());
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));
    auto carol = onlinePeer(mServer, QStringLiteral("carol"));
    ASSERT_TRUE(carol->state().available);

    // What alice sends reaches the server; nothing the server sends reaches her.
    relay.stallCurrent(StallingRelay::Stall::ToClient);
    const QString id = alice.chat->sendmsg(QStringLiteral("carol"), QStringLiteral("one-way"));
    ASSERT_TRUE(carol->waitFor(
        [](const auto& s) { return !s.messages.empty() && s.messages.back().body == "one-way"; },
        kWait));
    ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1, 40s));
    ASSERT_TRUE(delivered(alice.window, id));
    alice.chat->sendmsg(QStringLiteral("carol"), QStringLiteral("one-way-after"));
    ASSERT_TRUE(carol->waitFor(
        [](const auto& s) {
            return !s.messages.empty() && s.messages.back().body == "one-way-after";
        },
        40s));
    const int got = countOf(receivedBy(*carol), "one-way");
    const int stored = storedCount("one-way");
    std::printf(
        "stream management %s, confirmation lost: the other program received %d, "
        "stored %d\n",
        streamManagement() ? "on" : "off", got, stored);
    if (streamManagement()) {
        EXPECT_EQ(got, 1);
        EXPECT_EQ(stored, 1);
    } else {
        // The server took it, but only its count could have told: it may go once more.
        EXPECT_GE(got, 1);
        EXPECT_LE(got, 2);
        EXPECT_EQ(stored, got);
    }
}

TEST_P(ChatOnceTest, MessagesSentToTheMemberWhileHisLinkIsDeadAreShownOnceInOrderWhenItIsBack) {
    StallingRelay relay(mServer.port());
    ASSERT_NE(relay.port(), 0);
    ChatHarness alice(relay.port(), quickRetry());
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return mServer.isAvailable(fullJid(QStringLiteral("alice"))); }, kWait));
    auto carol = onlinePeer(mServer, QStringLiteral("carol"));
    ASSERT_TRUE(carol->state().available);
    carol->sendMessage("alice@localhost/VD", gloox::Message::Chat, "before");
    ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_CHAT_MESSAGE, 1));

    // The link dies both ways; the server goes on writing into it.
    relay.stallCurrent(StallingRelay::Stall::BothWays);
    relay.setAccepting(false);
    for (const char* body : {"dead-1", "dead-2", "dead-3"})
        carol->sendMessage("alice@localhost/VD", gloox::Message::Chat, body);
    // The member writes: the probe after it goes unanswered and the link is taken for dead.
    const QString mine = alice.chat->sendmsg(QStringLiteral("carol"), QStringLiteral("mine"));
    ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1, 40s));
    relay.setAccepting(true);
    ASSERT_TRUE(delivered(alice.window, mine));
    carol->sendMessage("alice@localhost/VD", gloox::Message::Chat, "after");
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            const std::vector<std::string> shown = shownBy(alice.window);
            return !shown.empty() && shown.back() == "after";
        },
        40s));

    const std::vector<std::string> shown = shownBy(alice.window);
    int missedShown = 0;
    for (const char* body : {"dead-1", "dead-2", "dead-3"})
        missedShown += countOf(shown, body);
    std::printf("stream management %s: %d of 3 sent while the link was dead shown live\n",
                streamManagement() ? "on" : "off", missedShown);
    if (streamManagement()) {
        EXPECT_EQ(shown,
                  (std::vector<std::string>{"before", "dead-1", "dead-2", "dead-3", "after"}));
    } else {
        // Written into the dead connection: never shown live, only in the history (which the
        // chat window reads again when the connection is back).
        EXPECT_EQ(countOf(shown, "before"), 1);
        EXPECT_LE(missedShown, 3);
        for (const char* body : {"dead-1", "dead-2", "dead-3"})
            EXPECT_EQ(storedCount(body), 1) << body;
    }
    EXPECT_EQ(countOf(receivedBy(*carol), "mine"), 1);
}

TEST_P(ChatOnceTest, AMessageSentIntoADropReachesTheOtherProgramOnceThoughTheServerRestarted) {
    StallingRelay relay(mServer.port());
    ASSERT_NE(relay.port(), 0);
    ChatHarness alice(relay.port(), quickRetry());
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));

    // The link drops with a message on it, and the server restarts inside the drop: the stream
    // cannot be resumed, the message goes on a fresh one.
    relay.stallCurrent(StallingRelay::Stall::BothWays);
    relay.setAccepting(false);
    const QString id = alice.chat->sendmsg(QStringLiteral("carol"), QStringLiteral("in-the-drop"));
    ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1, 40s));
    ASSERT_TRUE(mServer.restart()) << mServer.lastError().toStdString();
    ASSERT_TRUE(mPublisher->connectChatRecorder(mService->url(kChatRecorderPath), kRecorderKey));
    auto carol = onlinePeer(mServer, QStringLiteral("carol"));
    ASSERT_TRUE(carol->state().available);
    relay.setAccepting(true);
    ASSERT_TRUE(delivered(alice.window, id));
    alice.chat->sendmsg(QStringLiteral("carol"), QStringLiteral("after-the-drop"));
    ASSERT_TRUE(carol->waitFor(
        [](const auto& s) {
            return !s.messages.empty() && s.messages.back().body == "after-the-drop";
        },
        40s));
    EXPECT_EQ(receivedBy(*carol), (std::vector<std::string>{"in-the-drop", "after-the-drop"}));
    EXPECT_EQ(storedCount("in-the-drop"), 1);
}

// The whole log written so far.
QByteArray clientLog() {
    QByteArray text;
    const QDir dir(QString::fromUtf8(MiscUtil::instance()->logDir));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}

// The server goes away under a live session and stays away long enough for the pause before each
// attempt to grow; it comes back restarted, holding no stream to resume. The client logs in on a
// fresh stream at once: between its "could not resume" and its next login it waits no pause.
TEST_P(ChatOnceTest, AfterARestartThatCannotResumeTheFreshLoginFollowsAtOnce) {
    if (!streamManagement())
        GTEST_SKIP() << "only a managed stream is resumed";
    StallingRelay relay(mServer.port());
    ASSERT_NE(relay.port(), 0);
    ChatHarness alice(relay.port(), {200ms, 60s}, 10s, {}, 3s);
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));
    const qsizetype logStart = clientLog().size();

    // The link dies (the probe after a message goes unanswered) and the server stays away: the
    // attempts are cut at once, the pause grows with each.
    relay.stallCurrent(StallingRelay::Stall::BothWays);
    relay.setAccepting(false);
    alice.chat->sendmsg(QStringLiteral("carol"), QStringLiteral("into-the-outage"));
    ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_DISCONNECTED, 1, 40s));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return clientLog().mid(logStart).contains("next attempt in 1600 ms"); }, 40s));
    ASSERT_TRUE(mServer.restart()) << mServer.lastError().toStdString();
    ASSERT_TRUE(mPublisher->connectChatRecorder(mService->url(kChatRecorderPath), kRecorderKey));
    relay.setAccepting(true);
    ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_CONNECTED, 2, 40s));

    const QByteArray log = clientLog().mid(logStart);
    const qsizetype couldNot = log.indexOf("could not resume the stream");
    ASSERT_GE(couldNot, 0) << "the stream was not tried for a resumption";
    const qsizetype loggedIn = log.indexOf("MxConnection::onConnect", couldNot);
    ASSERT_GT(loggedIn, couldNot);
    const QByteArray between = log.mid(couldNot, loggedIn - couldNot);
    EXPECT_EQ(between.count("next attempt in"), 0) << between.toStdString();
    EXPECT_EQ(between.count("next attempt at once"), 1) << between.toStdString();
    // The window heard of the outage once, and of no end between the two lines.
    EXPECT_EQ(alice.window.count(MSG_XCHAT_DISCONNECTED), 1);
    const auto lineAt = [&](qsizetype at) {
        const qsizetype start = log.lastIndexOf('\n', at) + 1;
        return log.mid(start, log.indexOf('\n', at) - start).left(160);
    };
    std::printf("%s\n%s\n", lineAt(couldNot).constData(), lineAt(loggedIn).constData());
}

// Outage after outage in one run, each as short as the client's own bound allows (the probe's
// time-out): every one resumes the stream where the server holds it, a fresh stream after a
// server restart manages the stream again so that the later outages resume too, and every message
// of the member's reaches the other program once and is stored once; what the other program sent
// meanwhile is shown once.
TEST_P(ChatOnceTest, EveryOutageOfARunResumesWhereTheServerCanAndEachMessageArrivesOnce) {
    StallingRelay relay(mServer.port());
    ASSERT_NE(relay.port(), 0);
    ChatHarness alice(relay.port(), quickRetry(), 10s, {}, 3s);
    ASSERT_TRUE(alice.login(QStringLiteral("alice")));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return mServer.isAvailable(fullJid(QStringLiteral("alice"))); }, kWait));
    auto carol = onlinePeer(mServer, QStringLiteral("carol"));
    ASSERT_TRUE(carol->state().available);
    std::vector<std::string> carolGot;  // over every connection of hers

    const struct {
        const char* kind;
        StallingRelay::Stall stall;
        bool restart;
    } outages[] = {
        {"dead link", StallingRelay::Stall::BothWays, false},
        {"dead link", StallingRelay::Stall::BothWays, false},
        {"one-way loss", StallingRelay::Stall::ToClient, false},
        {"dead link", StallingRelay::Stall::BothWays, false},
        {"dead link, server restart", StallingRelay::Stall::BothWays, true},
        {"dead link", StallingRelay::Stall::BothWays, false},
        {"dead link", StallingRelay::Stall::BothWays, false},
    };
    int n = 0;
    for (const auto& outage : outages) {
        ++n;
        SCOPED_TRACE(std::string("outage ") + std::to_string(n) + ": " + outage.kind);
        const int rosters = alice.window.of(MSG_XCHAT_ROSTER).size();
        relay.stallCurrent(outage.stall);
        relay.setAccepting(false);
        const std::string out = "out-" + std::to_string(n);
        const std::string in = "in-" + std::to_string(n);
        carol->sendMessage("alice@localhost/VD", gloox::Message::Chat, in);
        const QString id =
            alice.chat->sendmsg(QStringLiteral("carol"), QString::fromStdString(out));
        ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_DISCONNECTED, n, 40s));
        if (outage.restart) {
            const std::vector<std::string> before = receivedBy(*carol);
            carolGot.insert(carolGot.end(), before.begin(), before.end());
            carol.reset();
            ASSERT_TRUE(mServer.restart()) << mServer.lastError().toStdString();
            ASSERT_TRUE(
                mPublisher->connectChatRecorder(mService->url(kChatRecorderPath), kRecorderKey));
            carol = onlinePeer(mServer, QStringLiteral("carol"));
            ASSERT_TRUE(carol->state().available);
        }
        relay.setAccepting(true);
        ASSERT_TRUE(alice.window.waitForCount(MSG_XCHAT_CONNECTED, n + 1, 40s));
        ASSERT_TRUE(delivered(alice.window, id));
        const bool resumed = alice.window.of(MSG_XCHAT_ROSTER).size() == rosters;
        ASSERT_TRUE(carol->waitFor(
            [&](const auto& s) {
                return std::any_of(s.messages.begin(), s.messages.end(),
                                   [&](const auto& m) { return m.body == out; });
            },
            40s));
        std::printf("outage %d (%s): %s\n", n, outage.kind, resumed ? "resumed" : "fresh stream");
        if (streamManagement())
            EXPECT_EQ(resumed, !outage.restart);
        else
            EXPECT_FALSE(resumed);
    }
    alice.chat->sendmsg(QStringLiteral("carol"), QStringLiteral("end"));
    ASSERT_TRUE(carol->waitFor(
        [](const auto& s) { return !s.messages.empty() && s.messages.back().body == "end"; }, 40s));
    const std::vector<std::string> after = receivedBy(*carol);
    carolGot.insert(carolGot.end(), after.begin(), after.end());

    const std::vector<std::string> shown = shownBy(alice.window);
    for (int i = 1; i <= n; ++i) {
        const std::string out = "out-" + std::to_string(i);
        const std::string in = "in-" + std::to_string(i);
        std::printf("outage %d: other program received %d, stored %d; shown live %d\n", i,
                    countOf(carolGot, out), storedCount(out), countOf(shown, in));
        if (streamManagement()) {
            EXPECT_EQ(countOf(carolGot, out), 1) << out;
            EXPECT_EQ(storedCount(out), 1) << out;
            // A resumed stream brings what the server held for the member.
            if (!outages[i - 1].restart) {
                EXPECT_EQ(countOf(shown, in), 1) << in;
            }
        } else {
            // Without the server's count a message on a dead link may go once more.
            EXPECT_GE(countOf(carolGot, out), 1) << out;
            EXPECT_LE(countOf(carolGot, out), 2) << out;
        }
        EXPECT_LE(countOf(shown, in), 1) << in;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ChatOnceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithStreamManagement" : "WithoutStreamManagement";
                         });

}  // namespace
