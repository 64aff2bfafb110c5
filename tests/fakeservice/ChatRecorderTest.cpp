// The demo's chat recorder: what the demo's chat server hands over is served as chat history and
// recent contacts, and nobody without the key writes the log.
#include "tests/fakeservice/CurlExchange.h"
#include "tests/fakeservice/FakeOperations.h"
#include "tests/fakeservice/FakeService.h"
#include "tests/fakeservice/operations/ChatLogOperations.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The recorder key that SetUp installs and that record() sends by default. The refusal cases are
// built by altering it.
const QByteArray kKey = "4f1c0a9e7b2d4c3e8a6f1b0d9c7e5a3f";

// The CA certificate that requests use to check the fake service's TLS certificate.
QString serviceCa() {
    return TestSupport::certPath(QStringLiteral("ca.crt"));
}

// Starts a fake service with every operation plus the chat recorder under recorderKey. It adds two
// members, mei and tao, each with password pw and an issued token. A failed start is reported as a
// test failure, but the service is still returned.
std::unique_ptr<FakeService> startedService(const QByteArray& recorderKey) {
    FakeService::Options options;
    options.certFile = TestSupport::certPath(QStringLiteral("server.crt"));
    options.keyFile = TestSupport::certPath(QStringLiteral("server.key"));
    auto service = std::make_unique<FakeService>(options);
    installAllOperations(*service, service->state());
    installChatRecorder(*service, service->state(), recorderKey);
    for (const char* name : {"mei", "tao"}) {
        FakeMember member;
        member.userName = QString::fromLatin1(name);
        member.password = QStringLiteral("pw");
        // The issued token is what token() later reads for the form posts to get_chat_logs and
        // get_last_contact.
        service->state().issueToken(service->state().addMember(member));
    }
    EXPECT_TRUE(service->start()) << service->errorString().toStdString();
    return service;
}

class ChatRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { service = startedService(kKey); }

    // Posts the message as compact JSON. The key header is left out only for a null key, so an
    // empty key still sends the header with nothing after the colon.
    CurlResult record(const QJsonObject& message, const QByteArray& key = kKey) {
        QList<QByteArray> headers{"Content-Type: application/json"};
        if (!key.isNull())
            headers.append(QByteArray(kChatRecorderKeyHeader) + ": " + key);
        return CurlExchange::post(service->url(kChatRecorderPath), serviceCa(),
                                  QJsonDocument(message).toJson(QJsonDocument::Compact), headers);
    }

    QString token(const char* name) {
        // The lookup result is dereferenced directly, so only mei or tao may be named.
        return service->state().memberByName(QString::fromLatin1(name))->token;
    }

    // The "data" of a chat-log or recent-contact reply: a JSON text inside a string.
    QJsonArray listOf(const CurlResult& result) {
        EXPECT_EQ(result.status, 200);
        const QJsonObject envelope = QJsonDocument::fromJson(result.body).object();
        EXPECT_EQ(envelope.value("status").toInt(-1), 0) << result.body.toStdString();
        // The data field holds JSON text, so the string is parsed a second time to reach the
        // array.
        return QJsonDocument::fromJson(envelope.value("data").toString().toUtf8()).array();
    }

    QJsonArray page(const char* member, const char* peer) {
        // The form carries the member's own token, the member as sender, the peer as receiver and
        // a limit of 20.
        const QByteArray form = "token=" + token(member).toUtf8() + "&sender=" + member +
                                "&receiver=" + peer + "&limit=20";
        return listOf(
            CurlExchange::post(service->url("/vd/user/get_chat_logs"), serviceCa(), form));
    }

    std::unique_ptr<FakeService> service;
};

TEST_F(ChatRecorderTest, RecordedMessagesAreServedAsHistoryAndRecentContacts) {
    const CurlResult first = record({{"sender", "mei"},
                                     {"receiver", "tao"},
                                     {"content", QStringLiteral("你好，<b>还有车吗</b>\n明天")},
                                     {"createDate", 1718000000123.0}});
    ASSERT_EQ(first.code, CURLE_OK) << first.error.toStdString();
    ASSERT_EQ(first.status, 200);
    const QJsonObject envelope = QJsonDocument::fromJson(first.body).object();
    EXPECT_EQ(envelope.value("status").toInt(-1), 0);
    // A successful record answers with status 0 and a positive data value.
    EXPECT_GT(envelope.value("data").toInteger(), 0);

    // Names arrive as the chat server writes addresses (lower case); no time: stamped now.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(record({{"sender", "TAO"}, {"receiver", "Mei"}, {"content", "有"}}).status, 200);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    // Both ends read the conversation, newest first.
    for (const auto& [member, peer] : {std::pair{"tao", "mei"}, std::pair{"mei", "tao"}}) {
        SCOPED_TRACE(member);
        const QJsonArray logs = page(member, peer);
        ASSERT_EQ(logs.size(), 2);
        const QJsonObject newest = logs[0].toObject();
        EXPECT_EQ(newest.value("sender"), QStringLiteral("tao"));
        EXPECT_EQ(newest.value("receiver"), QStringLiteral("mei"));
        EXPECT_EQ(newest.value("content"), QStringLiteral("有"));
        // createDate comes back as text holding the millisecond count. It is converted before
        // being compared with the bounds taken around the second record.
        const qint64 stamped = newest.value("createDate").toString().toLongLong();
        EXPECT_GE(stamped, before);
        EXPECT_LE(stamped, after);
        const QJsonObject older = logs[1].toObject();
        EXPECT_EQ(older.value("sender"), QStringLiteral("mei"));
        EXPECT_EQ(older.value("content"), QStringLiteral("你好，<b>还有车吗</b>\n明天"));
        EXPECT_EQ(older.value("createDate"), QStringLiteral("1718000000123"));
        // The message recorded first has the smaller messageId.
        EXPECT_LT(older.value("messageId").toInteger(), newest.value("messageId").toInteger());
    }
    const QByteArray contacts = "token=" + token("mei").toUtf8() + "&sender=mei";
    // Recent contacts for mei list tao only once, even though messages went both ways.
    EXPECT_EQ(listOf(CurlExchange::post(service->url("/vd/user/get_last_contact"), serviceCa(),
                                        contacts)),
              QJsonArray{QStringLiteral("tao")});
}

TEST_F(ChatRecorderTest, NothingButTheDemosChatServerWritesTheLog) {
    const QJsonObject good{{"sender", "mei"}, {"receiver", "tao"}, {"content", "hi"}};
    // Copies the good message and sets or replaces the one named field, so each refusal case
    // differs from it in just that field.
    const auto with = [&good](const char* name, const QJsonValue& value) {
        QJsonObject message = good;
        message.insert(QLatin1String(name), value);
        return message;
    };
    struct RefusalCase {
        const char* name;
        QJsonObject message;
        QByteArray key;
        long status;
    };
    // Any key other than the exact one gives 403. With the exact key, a bad message gives 400: an
    // unknown name, a message to oneself, empty content, a missing sender, or a createDate that is
    // not a non-negative whole number.
    const RefusalCase cases[] = {
        {"no key", good, QByteArray(), 403},
        {"an empty key", good, "", 403},
        {"a wrong key", good, "5f1c0a9e7b2d4c3e8a6f1b0d9c7e5a3f", 403},
        {"the key's first half", good, kKey.left(16), 403},
        {"the key and more", good, kKey + "0", 403},
        {"a member's token as the key", good, token("mei").toUtf8(), 403},
        {"an unknown sender", with("sender", "zhao"), kKey, 400},
        {"an unknown receiver", with("receiver", "zhao"), kKey, 400},
        {"a message to oneself", with("receiver", "mei"), kKey, 400},
        {"no content", with("content", ""), kKey, 400},
        {"no sender", QJsonObject{{"receiver", "tao"}, {"content", "hi"}}, kKey, 400},
        {"a negative time", with("createDate", -5), kKey, 400},
        {"a time with a fraction", with("createDate", 1718000000123.5), kKey, 400},
        {"a time as text", with("createDate", "1718000000123"), kKey, 400},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlResult result = record(c.message, c.key);
        ASSERT_EQ(result.code, CURLE_OK) << result.error.toStdString();
        EXPECT_EQ(result.status, c.status);
    }
    // A member's token sent the way the client sends it opens nothing either.
    const QByteArray form = "token=" + token("mei").toUtf8() + "&sender=tao&receiver=mei&content=x";
    // The form post carries no recorder key header, so it is refused with 403 whatever its fields
    // hold.
    EXPECT_EQ(CurlExchange::post(service->url(kChatRecorderPath), serviceCa(), form).status, 403);
    CurlExchange reader(serviceCa());
    reader.addHeader(QByteArray(kChatRecorderKeyHeader) + ": " + kKey);
    // A perform with the right key and no message answers 405 rather than 400.
    EXPECT_EQ(reader.perform(service->url(kChatRecorderPath)).status, 405);
    // None of the refused requests stored a message.
    EXPECT_TRUE(service->state().chatLogs().isEmpty());
}

TEST(ChatRecorder, OutsideTheDemoTheServiceHasNoRecorder) {
    // A null key installs no recorder, so the path answers 404 even to a request that carries the
    // key header.
    const auto service = startedService(QByteArray());
    const CurlResult result =
        CurlExchange::post(service->url(kChatRecorderPath), serviceCa(),
                           R"({"sender":"mei","receiver":"tao","content":"hi"})",
                           {"Content-Type: application/json", "X-Tovan-Demo-Key: "});
    EXPECT_EQ(result.status, 404);
    EXPECT_TRUE(service->state().chatLogs().isEmpty());
}

}  // namespace
