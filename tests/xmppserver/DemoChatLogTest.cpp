// The demo's chat server and fake service together: the demo's prosody module hands every live
// chat message between members to the service's chat log before delivering it, so the history
// the client reads holds it by the time the message arrives.
#include "tests/fakeservice/FakeOperations.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/fakeservice/LivePublisher.h"
#include "tests/fakeservice/operations/ChatLogOperations.h"
#include "tests/support/TestSupport.h"
#include "tests/xmppserver/ProsodyServer.h"
#include "tests/xmppserver/TestXmppClient.h"
#include "tests/xmppserver/TestXmppLogin.h"

#include <QDateTime>
#include <QTcpServer>

#include <gloox/message.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Bounds every wait for a login or a delivery in this file.
constexpr auto kDeliveryWait = std::chrono::seconds(15);
// The recorder is installed with this key and the module is handed the same one. The failure test
// hands a different key to show that a mismatch records nothing.
const QByteArray kKey = "0123456789abcdef0123456789abcdef";

// True when any received message has exactly this body; the bodies are compared as raw std::string
// bytes.
bool hasBody(const TestXmppClient::State& state, const std::string& body) {
    for (const auto& message : state.messages) {
        if (message.body == body)
            return true;
    }
    return false;
}

// SetUp builds a fresh service, chat server and publisher for each test. As members they are
// destroyed in reverse order: publisher, then prosody, then service.
class DemoChatLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<FakeService>(
            FakeService::Options{TestSupport::certPath(QStringLiteral("server.crt")),
                                 TestSupport::certPath(QStringLiteral("server.key"))});
        // Operations and the chat recorder are installed before start(), together with the shared
        // state that chatLogs() later reads.
        installAllOperations(*service, service->state());
        installChatRecorder(*service, service->state(), kKey);
        // Each password is the name plus "-pw", which online() relies on. Only poster7 is a board
        // poster, because the flag comes from the "poster" prefix.
        for (const char* name : {"mei", "tao", "poster7"}) {
            FakeMember member;
            member.userName = QString::fromLatin1(name);
            member.password = member.userName + QStringLiteral("-pw");
            member.boardPoster = member.userName.startsWith(QStringLiteral("poster"));
            service->state().addMember(member);
        }
        // The service is started first because connectChatRecorder below is given its URL.
        ASSERT_TRUE(service->start()) << service->errorString().toStdString();

        prosody =
            std::make_unique<ProsodyServer>(TestSupport::certPath(QStringLiteral("server.crt")),
                                            TestSupport::certPath(QStringLiteral("server.key")));
        // The module settings are Lua lines. luaString quotes the CA path so any path character
        // stays inside the string.
        prosody->addModule(
            QStringLiteral(TOVAN_DEMO_MODULE_DIR), QStringLiteral("tovan_demo"),
            "tovan_demo_service_ca = " +
                ProsodyServer::luaString(TestSupport::certPath(QStringLiteral("ca.crt"))) +
                "\ntovan_demo_reply_delay = 0.1\ntovan_demo_record_timeout = 1\n");
        QString error;
        ASSERT_TRUE(prosody->start(&error)) << error.toStdString();

        // interval 0 sets no spacing between the publisher's actions. The config path lets it work
        // on this server, and registerChatAccounts adds every member as a chat account before the
        // recorder is connected.
        LivePublisher::Options options;
        options.interval = std::chrono::milliseconds(0);
        options.prosodyConfig = prosody->configPath();
        publisher = std::make_unique<LivePublisher>(service->state(), options);
        ASSERT_TRUE(publisher->registerChatAccounts(service->state().members()));
        ASSERT_TRUE(publisher->connectChatRecorder(service->url(kChatRecorderPath), kKey))
            << prosody->logText().toStdString();
    }

    // Logs in with the "-pw" password and waits until the user is available or the session ended.
    // It uses EXPECT, so a failed login is reported with the server log tail but the client is
    // still returned.
    std::unique_ptr<TestXmppClient> online(const QString& user) {
        auto client = connectTo(*prosody, user, user + QStringLiteral("-pw"));
        const bool available = client->waitFor(
            [](const TestXmppClient::State& s) { return s.available || s.finished; },
            kDeliveryWait);
        EXPECT_TRUE(available && client->state().available)
            << user.toStdString() << " is not online\n"
            << prosody->logText().right(3000).toStdString();
        return client;
    }

    // Sends `body` from `from` to `to` and waits until `to` has it.
    bool deliver(TestXmppClient& from, TestXmppClient& to, const std::string& address,
                 const std::string& body) {
        // Returns false when the body has not arrived within kDeliveryWait.
        from.sendMessage(address, gloox::Message::Chat, body);
        return to.waitFor([&](const TestXmppClient::State& s) { return hasBody(s, body); },
                          kDeliveryWait);
    }

    // Every recorded entry whose content matches exactly. Callers expect one, so a duplicate
    // recording shows up as a size mismatch.
    QList<FakeChatLog> logsWith(const QString& content) const {
        QList<FakeChatLog> found;
        for (const FakeChatLog& log : service->state().chatLogs()) {
            if (log.content == content)
                found.append(log);
        }
        return found;
    }

    std::unique_ptr<FakeService> service;
    std::unique_ptr<ProsodyServer> prosody;
    std::unique_ptr<LivePublisher> publisher;
};

TEST_F(DemoChatLogTest, AMessageBetweenMembersIsInTheLogBeforeItArrives) {
    auto mei = online(QStringLiteral("mei"));
    auto tao = online(QStringLiteral("tao"));
    struct SendCase {
        const char* address;
        std::string body;
    };
    // One case uses the bare address and one a full address with a resource. Markup, '&' and a
    // line break check that the content is recorded exactly as sent.
    const SendCase cases[] = {
        {"tao@localhost", "你好，<b>还有车吗</b> & 价格？"},
        {"tao@localhost/VD", "第二行\n明天上午装货"},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.address);
        // Taken before sending, so createDate, in milliseconds since the epoch, must lie between
        // this and the time of the check.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(deliver(*mei, *tao, c.address, c.body));
        // Arrived: so already in the log, as the sender's member and the receiver's.
        const QList<FakeChatLog> logs = logsWith(QString::fromStdString(c.body));
        ASSERT_EQ(logs.size(), 1) << prosody->logText().right(3000).toStdString();
        EXPECT_EQ(logs[0].sender, QStringLiteral("mei"));
        EXPECT_EQ(logs[0].receiver, QStringLiteral("tao"));
        EXPECT_GE(logs[0].createDate, before);
        EXPECT_LE(logs[0].createDate, QDateTime::currentMSecsSinceEpoch());
    }
}

// The wait ends at the first message from any poster7 resource with a non-empty body; rfind at 0
// is a prefix test.
TEST_F(DemoChatLogTest, APostersAnswerIsInTheLogBeforeItArrives) {
    auto mei = online(QStringLiteral("mei"));
    mei->sendMessage("poster7@localhost", gloox::Message::Chat, "这条还有效吗？");
    ASSERT_TRUE(mei->waitFor(
        [](const TestXmppClient::State& s) {
            for (const auto& m : s.messages) {
                if (m.from.rfind("poster7@localhost", 0) == 0 && !m.body.empty())
                    return true;
            }
            return false;
        },
        kDeliveryWait))
        << prosody->logText().right(3000).toStdString();
    const QList<FakeChatLog> logs = service->state().chatLogs();
    // Exactly two entries, in order: the question, then the answer, recorded with sender and
    // receiver swapped.
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0].sender, QStringLiteral("mei"));
    EXPECT_EQ(logs[0].receiver, QStringLiteral("poster7"));
    EXPECT_EQ(logs[0].content, QStringLiteral("这条还有效吗？"));
    EXPECT_EQ(logs[1].sender, QStringLiteral("poster7"));
    EXPECT_EQ(logs[1].receiver, QStringLiteral("mei"));
    // The recorded answer must match the last message mei received byte for byte.
    EXPECT_EQ(logs[1].content.toStdString(), mei->state().messages.back().body);
}

// The fake service tells the server where the log is once, at its start; a chat server that
// restarts (twice here) records the messages after it as it did before.
TEST_F(DemoChatLogTest, TheLogFollowsARestartedServer) {
    // The first pass runs without a restart, and each later pass restarts the chat server first.
    for (int restarts = 0; restarts <= 2; ++restarts) {
        SCOPED_TRACE(restarts);
        if (restarts > 0) {
            ASSERT_TRUE(prosody->restart()) << prosody->lastError().toStdString();
        }
        // The clients are declared inside the loop, so each pass logs in anew and the previous
        // pass's clients are destroyed.
        auto mei = online(QStringLiteral("mei"));
        auto tao = online(QStringLiteral("tao"));
        // A distinct body per pass lets logsWith find only this pass's entry.
        const std::string body = "after " + std::to_string(restarts) + " restart(s)";
        ASSERT_TRUE(deliver(*mei, *tao, "tao@localhost", body));
        const QList<FakeChatLog> logs = logsWith(QString::fromStdString(body));
        ASSERT_EQ(logs.size(), 1) << prosody->logText().right(3000).toStdString();
        EXPECT_EQ(logs[0].sender, QStringLiteral("mei"));
        EXPECT_EQ(logs[0].receiver, QStringLiteral("tao"));
    }
}

TEST_F(DemoChatLogTest, OnlyChatsBetweenTwoMembersAreRecorded) {
    auto mei = online(QStringLiteral("mei"));
    auto tao = online(QStringLiteral("tao"));
    // A push from the service's own address, a headline between members and a note to oneself;
    // then a chat. One session's stanzas are handled in order, so once the chat has arrived the
    // others have been handled too.
    ASSERT_TRUE(prosody->injectMessage(QStringLiteral("tao@localhost/VD"),
                                       QStringLiteral("headline"), QStringLiteral("{\"type\":1}")))
        << prosody->lastError().toStdString();
    mei->sendMessage("tao@localhost", gloox::Message::Headline, "headline between members");
    mei->sendMessage("mei@localhost", gloox::Message::Chat, "note to myself");
    // The chat is sent last, so its arrival means the three earlier stanzas have been handled.
    ASSERT_TRUE(deliver(*mei, *tao, "tao@localhost", "the chat"));
    QStringList contents;
    for (const FakeChatLog& log : service->state().chatLogs())
        contents.append(log.content);
    // Only the chat between two different members is recorded.
    EXPECT_EQ(contents, QStringList{QStringLiteral("the chat")});
}

TEST_F(DemoChatLogTest, AChatLogThatFailsLosesNoMessage) {
    QTcpServer closed;
    // Port 0 lets the system pick a free port; closing the listener leaves a URL that nothing
    // answers.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString closedUrl =
        QStringLiteral("https://localhost:%1/demo/chat_log").arg(closed.serverPort());
    closed.close();
    struct FailureCase {
        const char* name;
        QString url;
        QByteArray key;
        bool hold;
    };
    const FailureCase cases[] = {
        {"nothing listens", closedUrl, kKey, false},
        {"a wrong key", service->url(kChatRecorderPath), "not-the-key", false},
        {"the log never answers", service->url(kChatRecorderPath), kKey, true},
    };
    auto mei = online(QStringLiteral("mei"));
    auto tao = online(QStringLiteral("tao"));
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each failing target is still accepted, because it is a localhost https URL with a
        // non-empty key. The log fails only later, when a message is recorded.
        ASSERT_TRUE(publisher->connectChatRecorder(c.url, c.key));
        // Replies are held before sending and released once delivery has been checked.
        if (c.hold)
            service->holdReplies();
        const std::string body = std::string("despite ") + c.name;
        EXPECT_TRUE(deliver(*mei, *tao, "tao@localhost", body));
        if (c.hold) {
            service->releaseReplies();
        } else {
            // Only cases without a hold check that nothing was recorded.
            EXPECT_TRUE(logsWith(QString::fromStdString(body)).isEmpty());
        }
    }
}

// Accepted only is https to localhost, which is the service itself. Another host, plain http and a
// host that merely begins with "localhost" are refused, and so is an empty key.
TEST_F(DemoChatLogTest, TheModuleTakesOnlyAServiceOnThisMachine) {
    const struct {
        QString url;
        bool taken;
    } cases[] = {
        {QStringLiteral("https://example.com:443/demo/chat_log"), false},
        {QStringLiteral("http://localhost:%1/demo/chat_log").arg(service->port()), false},
        {QStringLiteral("https://localhost.example.com:443/demo/chat_log"), false},
        {service->url(kChatRecorderPath), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(publisher->connectChatRecorder(c.url, kKey), c.taken);
    }
    EXPECT_FALSE(publisher->connectChatRecorder(service->url(kChatRecorderPath), ""));
}

}  // namespace
