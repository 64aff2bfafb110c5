/*
 * These tests check that Webapi_postData publishes a message as one JSON object to the upload path
 * of the shared fake service, and reports the outcome through a recording callback. SetUp resets
 * the fake's state, adds one member and issues it a token. The publish helper fills the request's
 * parameters from that member and then runs it. The tests compare the exact body bytes, the
 * message the fake stored, the callback fields and the request's own fields. They also check that
 * a failed publish keeps the previously delivered message id while still echoing the failed
 * attempt's type and content.
 */
#include "tests/webapi/AccountTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_postData.h"

#include <gtest/gtest.h>

#include <functional>

using namespace AccountTestSupport;

namespace {

// The fake service records requests and takes scripted replies by this path, so requestsFor and
// script both use it.
const QByteArray kPath = "/vd/msg/upload/v2";

class PostDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment is shared by every test, so each SetUp resets its state before adding
        // this test's member and token.
        env = &WebapiTestEnvironment::get();
        // An ASSERT inside SetUp stops the test before the body runs if the environment failed to
        // start.
        ASSERT_TRUE(env->ok());
        env->resetState();
        member = addMember(env->state(), QStringLiteral("poster"), QStringLiteral("pw"));
        token = env->state().issueToken(member).toUtf8();
    }

    // Every call overwrites all four parameters, so one request object can be reused across cases
    // without values leaking from an earlier case.
    void publish(Webapi_postData& request, qint32 type, const QString& content) {
        request.mPara.token = token;
        request.mPara.userid = member->userId;
        request.mPara.type = type;
        request.mPara.content = content;
        request.Run();
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* member = nullptr;
    QByteArray token;
    // Records each callback the request makes; the tests read count() and last() from it.
    RecordingCallback callback;
};

struct ContentCase {
    const char* name;
    QString content;
    QByteArray json;  // the content as it must appear in the body, quotes included
};

TEST_F(PostDataTest, SendsOneJsonObjectWithTheContentEscapedOnlyWhereJsonNeedsIt) {
    // Only the double quote, the backslash and control characters need JSON escapes; Chinese text
    // goes out as raw UTF-8 bytes, and form characters such as &, = and % are left untouched.
    const ContentCase cases[] = {
        {"Chinese text goes out as UTF-8", QStringLiteral(u"上海到北京 拼箱 3吨"),
         QStringLiteral(u"\"上海到北京 拼箱 3吨\"").toUtf8()},
        {"a double quote", QStringLiteral("say \"now\""), R"("say \"now\"")"},
        {"a backslash", QStringLiteral("a\\b"), R"("a\\b")"},
        {"line breaks", QStringLiteral("line1\r\nline2\tend"), R"("line1\r\nline2\tend")"},
        {"form characters stay as they are", QStringLiteral("a&b=c+d%20"), R"("a&b=c+d%20")"},
    };
    Webapi_postData request(&callback);
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before scripting, so the single request requestsFor finds belongs to this case.
        env->reset();
        // A scripted success with data 812 answers in place of the fake's own handling.
        env->service().script(kPath, FakeReply::service(0, 812));

        publish(request, 2, c.content);

        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
        // Keys go out in the order token, userid, type, content; userid and type are quoted
        // strings, so type 2 appears as "type":"2", and content is the case's json field.
        EXPECT_EQ(sent[0].body, "{\"token\":\"" + token + "\",\"userid\":\"" +
                                    QByteArray::number(member->userId) +
                                    "\",\"type\":\"2\",\"content\":" + c.json + "}");
        // Parsing the body back gives the original text, so the escaping round-trips.
        EXPECT_EQ(sent[0].json().value("content").toString(), c.content);
    }
}

TEST_F(PostDataTest, APublishedMessageIsStoredAndItsIdDelivered) {
    Webapi_postData request(&callback);
    const QString content = QStringLiteral(u"苏州发广州 散货 \"急\" 139-8765-4321");

    // Nothing is scripted here, so the fake's own handler stores the message and answers with its
    // new id.
    publish(request, 10, content);

    // One Run gives exactly one callback.
    ASSERT_EQ(callback.count(), 1);
    const TDataCallback_tag result = callback.last();
    const QList<FakeMessage> stored = env->state().messages();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].userId, member->userId);
    EXPECT_EQ(stored[0].type, 10);
    EXPECT_EQ(stored[0].content, content);

    EXPECT_EQ(result.type, REQ_POST_DATA);
    EXPECT_EQ(result.code, 0);
    // newId is the id the fake assigned, value echoes the type (10) and text echoes the content;
    // the request keeps the same three values in its own fields.
    EXPECT_EQ(result.newId, stored[0].id);
    EXPECT_EQ(result.value, 10);
    EXPECT_EQ(result.text, content);
    EXPECT_EQ(request.mNewMsgId, stored[0].id);
    EXPECT_EQ(request.mType, 10);
    EXPECT_EQ(request.mContent, content);
}

TEST_F(PostDataTest, AFailedPublishKeepsThePreviousIdAndReportsWhatWasSent) {
    Webapi_postData request(&callback);
    // A first successful publish supplies an id that each failure below must leave in place.
    publish(request, 1, QStringLiteral("first"));
    ASSERT_EQ(callback.last().code, 0);
    const qint32 firstId = request.mNewMsgId;
    ASSERT_GT(firstId, 0);

    struct Case {
        const char* name;
        FakeReply* scripted;  // null: the fake's own answer
        std::function<void()> before;
        qint32 status;
    };
    // The replies are declared before the case table, so the pointers stored in it stay valid for
    // the whole loop.
    FakeReply noData = FakeReply::service(0);
    FakeReply textData = FakeReply::service(0, "new");
    FakeReply notFound = FakeReply::page(404);
    // The body breaks off after "msg":, so it is not valid JSON.
    FakeReply notJson = FakeReply::raw(200, "{\"status\":0,\"msg\":");
    const Case cases[] = {
        {"no publishing rights", nullptr,
         [this] {
             // Member fields are written only while the state's lock is held.
             const auto lock = env->state().lock();
             member->permission = 0;
         },
         301},
        {"token no longer valid", nullptr, [this] { env->state().revokeToken(member); }, 203},
        {"success without data", &noData, {}, ERR_PARSE_REPLY},
        {"data that is no integer", &textData, {}, ERR_PARSE_REPLY},
        {"reply cut short", &notJson, {}, ERR_PARSE_REPLY},
        {"address not found", &notFound, {}, ERR_CLIENT_REQUEST},
    };
    int attempt = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh token and permission 15, which undoes the revoked token or
        // zero permission left by the previous case.
        token = env->state().issueToken(member).toUtf8();
        {
            const auto lock = env->state().lock();
            member->permission = 15;
        }
        if (c.before)
            c.before();
        if (c.scripted)
            env->service().script(kPath, *c.scripted);
        // The content differs per attempt, e.g. "attempt 3" for the third case, so text shows it
        // came from this attempt.
        const QString content = QStringLiteral("attempt %1").arg(++attempt);

        publish(request, 3, content);

        const TDataCallback_tag result = callback.last();
        EXPECT_EQ(result.code, c.status);
        // Every kind of failure (a service status, ERR_PARSE_REPLY or ERR_CLIENT_REQUEST) leaves
        // newId at the first id.
        EXPECT_EQ(result.newId, firstId);
        EXPECT_EQ(request.mNewMsgId, firstId);
        EXPECT_EQ(result.value, 3);
        EXPECT_EQ(result.text, content);
    }
    // Only the first message was stored.
    EXPECT_EQ(env->state().messages().size(), 1);
}

TEST_F(PostDataTest, TheServiceRefusesWhatItCannotStore) {
    struct Case {
        const char* name;
        qint32 userid;
        qint32 type;
        QString content;
        qint32 status;
    };
    const Case cases[] = {
        {"someone else's user id", 1, 1, QStringLiteral("x"), 205},
        {"unknown kind", 0, 5, QStringLiteral("x"), 204},
        {"empty content", 0, 1, QString(), 204},
    };
    Webapi_postData request(&callback);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request.mPara.token = token;
        // A userid of 0 in the table stands for the member's own id.
        request.mPara.userid = c.userid ? c.userid : member->userId;
        request.mPara.type = c.type;
        request.mPara.content = c.content;
        request.Run();
        EXPECT_EQ(callback.last().code, c.status);
    }
    // None of the refused publishes reached the store.
    EXPECT_TRUE(env->state().messages().isEmpty());
}

TEST_F(PostDataTest, AnIdGivenAsTextReadsLikeANumber) {
    // Both status and data arrive as digit strings, and the code is expected to read them as the
    // numbers 0 and 812.
    env->service().script(kPath, FakeReply::raw(200, R"({"status":"0","msg":"ok","data":"812"})"));
    Webapi_postData request(&callback);
    publish(request, 4, QStringLiteral("x"));
    EXPECT_EQ(callback.last().code, 0);
    EXPECT_EQ(callback.last().newId, 812);
    EXPECT_EQ(request.mNewMsgId, 812);
}

}  // namespace
