/*
 * Tests the last-contacts request against the fake web service for a member whose name holds form
 * characters, a blank and Chinese text. run() checks for one callback of type REQ_GET_LAST_CONTACT
 * and returns its code; chat() adds a log to the fake state. The tests check the encoded body, the
 * partner list ordered by latest message, that every run starts from an empty list so a failure
 * keeps none of the previous names, and the refusal of another member's name.
 */
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_GetLastContact.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QByteArray kPath = "/vd/user/get_last_contact";

// data carries the name list as JSON text inside a string; a real array there is refused.
QByteArray dataTextReply(const QByteArray& dataText) {
    const QJsonObject reply{{"status", 0}, {"msg", "ok"}, {"data", QString::fromUtf8(dataText)}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

class GetLastContactRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        FakeMember self;
        self.userName = QStringLiteral("a&b=c+d%e 张");
        member = env->state().addMember(self);
        env->state().issueToken(member);
        // The token and the name belong to the same member; a mismatch is refused.
        request.SetPara(member->token.toUtf8(), member->userName);
    }

    qint32 run() {
        callback.clear();
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.last().type, REQ_GET_LAST_CONTACT);
        return callback.last().code;
    }

    qint32 runWith(const QByteArray& body) {
        env->service().script(kPath, FakeReply::raw(200, body, "application/json"));
        return run();
    }

    // Adds one log between the two names; the partner list is derived from these logs.
    void chat(const QString& from, const QString& to) {
        FakeChatLog log;
        log.sender = from;
        log.receiver = to;
        log.content = QStringLiteral("hello");
        env->state().addChatLog(log);
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* member = nullptr;
    RecordingCallback callback;
    Webapi_GetLastContact request{&callback};
};

// carrier took part in two chats but appears once, placed by its latest; the chat between carrier
// and admin counts for neither, so admin ranks last by its single earlier message.
TEST_F(GetLastContactRequestTest, ListsThePartnersMostRecentFirst) {
    const QString self = member->userName;
    chat(self, QStringLiteral("carrier"));
    chat(QStringLiteral("admin"), self);
    chat(QStringLiteral("carrier"), QStringLiteral("admin"));  // not the member's
    chat(self, QStringLiteral("王五"));
    chat(QStringLiteral("carrier"), self);

    ASSERT_EQ(run(), 0);

    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // Each of &, =, + and % is escaped, and the blank goes as %20.
    EXPECT_EQ(sent[0].body,
              "token=" + member->token.toUtf8() + "&sender=a%26b%3Dc%2Bd%25e%20%E5%BC%A0");
    EXPECT_EQ(request.mContacts, (QStringList{QStringLiteral("carrier"), QStringLiteral("王五"),
                                              QStringLiteral("admin")}));
}

TEST_F(GetLastContactRequestTest, EveryRunStartsFromAnEmptyList) {
    const QByteArray previous = dataTextReply(R"(["张三","bob"])");
    struct ReplyCase {
        const char* name;
        QByteArray body;
        qint32 expected;
        QStringList contacts;
    };
    // Names keep the reply's order, and a number element becomes its decimal text. Any failure
    // leaves the list empty rather than keeping bob and 张三: -1 for a bad status or data that is
    // not array text, ERR_PARSE_REPLY for a missing field or a bad element.
    const ReplyCase cases[] = {
        {"two names keep their order",
         dataTextReply(R"(["bob","张三"])"),
         0,
         {QStringLiteral("bob"), QStringLiteral("张三")}},
        {"a number reads as its digits", dataTextReply(R"([10086])"), 0, {"10086"}},
        {"an empty array", dataTextReply("[]"), 0, {}},
        {"empty data text", dataTextReply(""), -1, {}},
        {"a service status", R"({"status":202,"msg":"token expire","data":"[\"x\"]"})", -1, {}},
        {"data as a real array", R"({"status":0,"msg":"ok","data":["x"]})", -1, {}},
        {"data text that is an object", dataTextReply(R"({"x":1})"), -1, {}},
        {"reply not JSON", "oops", -1, {}},
        {"no msg", R"({"status":0,"data":"[]"})", ERR_PARSE_REPLY, {}},
        {"success without data", R"({"status":0,"msg":"ok"})", ERR_PARSE_REPLY, {}},
        {"an element that is no name",
         dataTextReply(R"(["bob",{"name":"x"}])"),
         ERR_PARSE_REPLY,
         {}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first loads two names, so an empty list afterwards shows that the run cleared
        // it.
        ASSERT_EQ(runWith(previous), 0);
        ASSERT_EQ(request.mContacts.size(), 2);

        EXPECT_EQ(runWith(c.body), c.expected);
        EXPECT_EQ(request.mContacts, c.contacts);
    }
}

// Naming someone other than the token's member gives -1 and no names.
TEST_F(GetLastContactRequestTest, AnotherMembersNameGetsNoList) {
    request.SetPara(member->token.toUtf8(), QStringLiteral("someone else"));
    EXPECT_EQ(run(), -1);
    EXPECT_TRUE(request.mContacts.isEmpty());
}

}  // namespace
