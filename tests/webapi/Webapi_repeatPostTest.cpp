/*
 * These tests check Webapi_repeatPost, which sends a repeat-upload schedule for an existing
 * message as JSON to the fake service. SetUp adds two members and issues a token only to the
 * poster. It then stores two messages with the same type and content, one owned by each member.
 * fill sets the parameters for repeating the poster's own message. The tests check that every body
 * member goes out as a quoted string in a fixed order, what the fake stored, that mRepeatId takes
 * the id from the reply, and that refusals and unreadable replies leave mRepeatId and the store
 * unchanged.
 */
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_repeatPost.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The fake records and scripts replies by this path.
const QByteArray kPath = "/vd/msg/put_repeat_upload/v2";

class RepeatPostRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        FakeMember member;
        member.userName = QStringLiteral("repeater");
        member.password = QStringLiteral("pw");
        poster = env->state().addMember(member);
        // Only the poster has a token; the other member exists only to own a message that is not
        // the poster's.
        env->state().issueToken(poster);
        FakeMember other;
        other.userName = QStringLiteral("someone");
        otherMember = env->state().addMember(other);

        FakeMessage message;
        message.userId = poster->userId;
        message.type = 2;
        message.content = QStringLiteral("苏州发广州");
        // The same message value is stored twice, with only userId changed for the second copy.
        messageId = env->state().addMessage(message);
        message.userId = otherMember->userId;
        othersMessageId = env->state().addMessage(message);
    }

    // Parameters of a repeat post of the member's own message.
    void fill(const QString& content, qint32 timeType, qint32 interval, qint32 times) {
        // The token is read back from the member, where issueToken left it.
        request.mPara.token = poster->token.toUtf8();
        request.mPara.userid = poster->userId;
        request.mPara.type = 2;
        request.mPara.content = content;
        request.mPara.timeType = timeType;
        request.mPara.timeInterval = interval;
        request.mPara.times = times;
        // The id from addMessage is qint64 and is narrowed to the 32-bit parameter.
        request.mPara.parentid = qint32(messageId);
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* poster = nullptr;
    FakeMember* otherMember = nullptr;
    qint64 messageId = 0;
    qint64 othersMessageId = 0;
    RecordingCallback callback;
    // callback is declared first, so it exists when its address is given to the request.
    Webapi_repeatPost request{&callback};
};

struct BodyCase {
    const char* name;
    QString content;
    qint32 timeType;
    qint32 interval;
    qint32 times;
    QString contentJson;  // how the content must appear between the quotes
};

TEST_F(RepeatPostRequestTest, SendsEveryMemberAsQuotedTextInOrderAndStoresTheSchedule) {
    const BodyCase cases[] = {
        {"preset interval", QStringLiteral("plain text"), 3, 180, 10, QStringLiteral("plain text")},
        {"typed interval of 90 seconds", QStringLiteral("x"), 99, 90, 5, QStringLiteral("x")},
        {"form and percent characters", QStringLiteral("a&b=c+d%20e"), 1, 60, 1,
         QStringLiteral("a&b=c+d%20e")},
        {"Chinese text", QStringLiteral("上海到北京 拼箱 3吨"), 8, 3600, 1000,
         QStringLiteral("上海到北京 拼箱 3吨")},
        {"quote, backslash and line break", QStringLiteral("say \"hi\"\\ok\nnext"), 2, 120, 3,
         QStringLiteral("say \\\"hi\\\"\\\\ok\\nnext")},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Recorded requests and callbacks are cleared so each case sees only its own.
        env->reset();
        callback.clear();
        fill(c.content, c.timeType, c.interval, c.times);

        request.Run();

        ASSERT_EQ(callback.count(), 1);
        const TDataCallback_tag result = callback.last();
        EXPECT_EQ(result.type, REQ_REPEAT_POST);
        ASSERT_EQ(result.code, 0);

        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
        // All eight members are quoted strings in the order token, parentid, userid, type,
        // content, timeType, timeInterval, times; the first case sends "timeType":"3" and
        // "timeInterval":"180".
        const QString expected =
            QStringLiteral(R"({"token":"%1","parentid":"%2","userid":"%3","type":"2",)"
                           R"("content":"%4","timeType":"%5","timeInterval":"%6",)"
                           R"("times":"%7"})")
                .arg(poster->token)
                .arg(messageId)
                .arg(poster->userId)
                .arg(c.contentJson)
                .arg(c.timeType)
                .arg(c.interval)
                .arg(c.times);
        // The body is decoded from UTF-8 before the compare, so the Chinese case matches.
        EXPECT_EQ(QString::fromUtf8(sent[0].body), expected);

        // The service got exactly what the member wrote, and the id it answered is kept.
        const QList<FakeRepeatPost> stored = env->state().repeatPosts(poster->userId);
        ASSERT_FALSE(stored.isEmpty());
        // Each successful case adds one repeat post, so the last stored entry is this case's.
        const FakeRepeatPost& last = stored.last();
        EXPECT_EQ(last.content, c.content);
        EXPECT_EQ(last.timeType, c.timeType);
        EXPECT_EQ(last.timeInterval, c.interval);
        EXPECT_EQ(last.times, c.times);
        EXPECT_EQ(last.parentId, messageId);
        // The request keeps the id the fake gave the stored schedule.
        EXPECT_EQ(request.mRepeatId, last.id);
    }
}

TEST_F(RepeatPostRequestTest, AServiceRefusalKeepsTheLastRepeatIdAndStoresNothing) {
    // A first success sets the id that every refusal below must leave alone.
    fill(QStringLiteral("first"), 1, 60, 2);
    request.Run();
    ASSERT_EQ(callback.last().code, 0);
    const qint32 firstId = request.mRepeatId;
    ASSERT_GT(firstId, 0);

    struct Refusal {
        const char* name;
        std::function<void(RepeatUploadPara&)> change;
        qint32 expected;
    };
    const Refusal refusals[] = {
        {"another member's message",
         [&](RepeatUploadPara& p) { p.parentid = qint32(othersMessageId); }, 303},
        {"unknown message", [](RepeatUploadPara& p) { p.parentid = 999999; }, 206},
        {"unknown token", [](RepeatUploadPara& p) { p.token = "not-a-token"; }, 203},
        {"no token", [](RepeatUploadPara& p) { p.token.clear(); }, 201},
        {"no repetitions", [](RepeatUploadPara& p) { p.times = 0; }, 204},
        {"unknown time type", [](RepeatUploadPara& p) { p.timeType = 42; }, 204},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        callback.clear();
        fill(QStringLiteral("second"), 1, 60, 2);
        // Each refusal changes one value of a valid parameter set, so that value alone causes the
        // expected status.
        r.change(request.mPara);

        request.Run();

        ASSERT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.last().type, REQ_REPEAT_POST);
        EXPECT_EQ(callback.last().code, r.expected);
        EXPECT_EQ(request.mRepeatId, firstId);
        // Still only the first schedule is stored.
        EXPECT_EQ(env->state().repeatPosts(poster->userId).size(), 1);
    }
}

TEST_F(RepeatPostRequestTest, TheRepeatIdIsReadThroughItsTextAndABrokenReplyChangesNothing) {
    struct ReplyCase {
        const char* name;
        QByteArray body;
        qint32 expected;
        qint32 repeatId;  // mRepeatId afterwards
    };
    // The repeatId column depends on the order of the cases: 41, then 42 from the digit string,
    // and every later failure leaves 42 in place.
    const ReplyCase cases[] = {
        {"number", R"({"status":0,"msg":"ok","data":41})", 0, 41},
        {"digits in a string", R"({"status":"0","msg":"ok","data":"42"})", 0, 42},
        {"not JSON", "<html>busy</html>", ERR_PARSE_REPLY, 42},
        {"success without data", R"({"status":0,"msg":"ok"})", ERR_PARSE_REPLY, 42},
        {"data not an integer", R"({"status":0,"msg":"ok","data":"x7"})", ERR_PARSE_REPLY, 42},
        {"no msg", R"({"status":0,"data":43})", ERR_PARSE_REPLY, 42},
        {"service status without data", R"({"status":301,"msg":"no right"})", 301, 42},
    };
    fill(QStringLiteral("text"), 1, 60, 1);
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        callback.clear();
        // Each case scripts a raw 200 reply with a JSON content type, so only the body decides the
        // outcome.
        env->service().script(kPath, FakeReply::raw(200, c.body, "application/json"));

        request.Run();

        ASSERT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.last().type, REQ_REPEAT_POST);
        EXPECT_EQ(callback.last().code, c.expected);
        EXPECT_EQ(request.mRepeatId, c.repeatId);
    }
}

}  // namespace
