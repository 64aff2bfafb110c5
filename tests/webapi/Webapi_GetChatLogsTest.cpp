/*
 * Tests the chat-log request against the fake web service of WebapiTestEnvironment. Each test
 * resets the shared fake state, adds the token holder and a peer, sets the global cursor to 777,
 * fills the request's parameters and runs it. run() checks that every Run reports exactly once
 * through the recording callback, with the request's mode as the value, and hands back the result
 * code. The tests check the form body that is sent, paging backwards through a conversation with
 * the global cursor, which replies replace the page and the cursor and which leave both as they
 * were, and the refusal of a foreign sender.
 */
#include "core/GlobalValUtil.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_GetChatLogs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QByteArray kPath = "/vd/user/get_chat_logs";
// A peer whose name holds form characters, a blank and Chinese text.
const QString kPeer = QStringLiteral("李&=+% 四");
// kPeer as the request must encode it in the body: each UTF-8 byte of the Chinese text and each of
// &, =, + and % as a percent escape, and the blank as %20 rather than +.
const QByteArray kPeerEncoded = "%E6%9D%8E%26%3D%2B%25%20%E5%9B%9B";

// Reduces a page to its message ids in page order, so whole pages and their order can be compared
// in one check.
QList<qint64> idsOf(const QList<ChatLog>& logs) {
    QList<qint64> ids;
    for (const ChatLog& log : logs)
        ids.append(log.messageId);
    return ids;
}

// A reply whose "data" is the given text, as the service sends its chat logs.
QByteArray dataTextReply(const QByteArray& dataText) {
    // data carries the chat logs as JSON text inside a string, not as an array; a case below shows
    // that a real array there is refused.
    const QJsonObject reply{{"status", 0}, {"msg", "ok"}, {"data", QString::fromUtf8(dataText)}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Builds one element as raw text, so the id can be a bare number, a quoted string or something
// that is no integer, as the reply cases need; content is pasted unescaped, so it must not hold
// quotes.
QByteArray logElement(const char* id, const char* content = "hi") {
    return QByteArray(R"({"messageId":)") + id +
           R"(,"sender":"a","receiver":"b","createDate":"1619143200000","content":")" + content +
           R"("})";
}

class GetChatLogsRequestTest : public ::testing::Test {
protected:
    // Starts each test from an empty fake state with the token holder 张三 and the peer as members;
    // the cursor is set to 777 so a test can tell whether a run left it untouched.
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        FakeMember self;
        self.userName = QStringLiteral("张三");
        member = env->state().addMember(self);
        env->state().issueToken(member);
        FakeMember peer;
        peer.userName = kPeer;
        env->state().addMember(peer);
        GlobalValUtil::instance()->mChatLogCursor = 777;
    }

    // The request always asks as the token holder about the peer; cursor goes out as maxMsgId, and
    // mode comes back as the callback's value.
    void fill(qint64 cursor, qint32 mode, qint32 limit = 20) {
        GetChatLogsPara para;
        para.token = member->token.toUtf8();
        para.sender = member->userName;
        para.receiver = kPeer;
        para.maxMsgId = cursor;
        para.limit = limit;
        para.mode = mode;
        request.SetPara(para);
    }

    qint32 run() {
        // Clearing first makes count() reflect only this Run, which must call back exactly once,
        // with type REQ_GET_CHAT_LOGS and the mode it was given.
        callback.clear();
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.last().type, REQ_GET_CHAT_LOGS);
        EXPECT_EQ(callback.last().value, request.mPara.mode);
        return callback.last().code;
    }

    qint32 runWith(const QByteArray& body) {
        // The scripted raw reply makes the run parse exactly these bytes instead of an answer
        // built from the fake state.
        env->service().script(kPath, FakeReply::raw(200, body, "application/json"));
        return run();
    }

    // The paging cursor is global and outlives the request object, so every check reads it from
    // GlobalValUtil.
    qint64 cursor() const { return GlobalValUtil::instance()->mChatLogCursor; }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* member = nullptr;
    RecordingCallback callback;
    Webapi_GetChatLogs request{&callback};
};

// A cursor of zero or below leaves maxMsgId out of the body; any positive cursor is sent,
// including 8589934592, which does not fit in 32 bits.
TEST_F(GetChatLogsRequestTest, TheCursorIsSentOnlyWhenThereIsOne) {
    struct BodyCase {
        qint64 cursor;
        QByteArray tail;
    };
    const BodyCase cases[] = {
        {0, "&limit=20"},
        {-5, "&limit=20"},
        {523, "&maxMsgId=523&limit=20"},
        {8589934592LL, "&maxMsgId=8589934592&limit=20"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.cursor);
        // Clears what earlier cases recorded, so requestsFor holds just this case's single
        // request.
        env->reset();
        fill(c.cursor, 1);
        EXPECT_EQ(run(), 0);
        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
        // Fields go in the order token, sender, receiver, then the optional maxMsgId and limit; 张三
        // appears in its UTF-8 percent form.
        EXPECT_EQ(sent[0].body, "token=" + member->token.toUtf8() +
                                    "&sender=%E5%BC%A0%E4%B8%89&receiver=" + kPeerEncoded + c.tail);
    }
}

TEST_F(GetChatLogsRequestTest, PagesThroughAConversationFromTheNewestBackwards) {
    FakeState& state = env->state();
    FakeMember outsider;
    outsider.userName = QStringLiteral("outsider");
    state.addMember(outsider);
    // 45 messages between the two, with another conversation in between.
    QList<qint64> conversation;
    // Message i comes from the peer when i is a multiple of 3 and from the member otherwise; at i
    // = 0, 4, ..., 44 an outsider message is added, 12 in all, whose ids interleave with the
    // conversation but must never show up in a page.
    for (int i = 0; i < 45; ++i) {
        FakeChatLog log;
        const bool mine = i % 3 != 0;
        log.sender = mine ? member->userName : kPeer;
        log.receiver = mine ? kPeer : member->userName;
        log.createDate = 1619143200000LL + i * 1000;
        log.content = QStringLiteral("第%1条 \"quoted\" & more").arg(i);
        conversation.append(state.addChatLog(log));
        if (i % 4 == 0) {
            FakeChatLog other;
            other.sender = QStringLiteral("outsider");
            other.receiver = member->userName;
            other.content = QStringLiteral("not in this conversation");
            state.addChatLog(other);
        }
    }

    // The newest page lies oldest first; the cursor is its oldest message.
    fill(0, 2);
    ASSERT_EQ(run(), 0);
    // With 45 messages and a limit of 20, the newest page is indices 25 to 44 in ascending order,
    // so the cursor becomes the id at index 25.
    const QList<qint64> firstPage = conversation.mid(25, 20);
    EXPECT_EQ(idsOf(request.mChatLogs), firstPage);
    EXPECT_EQ(cursor(), firstPage.front());
    // Index 44 is not a multiple of 3, so the member sent it; its date is 1619143200000 + 44 *
    // 1000 = 1619143244000, read back as text.
    const ChatLog& newest = request.mChatLogs.back();
    EXPECT_EQ(newest.sender, member->userName);
    EXPECT_EQ(newest.receiver, kPeer);
    EXPECT_EQ(newest.createDate, QStringLiteral("1619143244000"));
    EXPECT_EQ(newest.content, QStringLiteral("第44条 \"quoted\" & more"));

    // Further pages continue below the cursor in the reply's order, newest first.
    fill(cursor(), 2);
    ASSERT_EQ(run(), 0);
    // Below index 25 the next 20 are indices 5 to 24, newest first, so the oldest, index 5, sits
    // at the back and becomes the new cursor.
    QList<qint64> secondPage = conversation.mid(5, 20);
    std::reverse(secondPage.begin(), secondPage.end());
    EXPECT_EQ(idsOf(request.mChatLogs), secondPage);
    EXPECT_EQ(cursor(), secondPage.back());

    fill(cursor(), 2);
    ASSERT_EQ(run(), 0);
    // Only indices 0 to 4 remain: a short page of 5 that ends at the conversation's first message.
    QList<qint64> lastPage = conversation.mid(0, 5);
    std::reverse(lastPage.begin(), lastPage.end());
    EXPECT_EQ(idsOf(request.mChatLogs), lastPage);
    EXPECT_EQ(cursor(), conversation.front());

    // Past the start: an empty page, the cursor stays.
    fill(cursor(), 2);
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(request.mChatLogs.isEmpty());
    EXPECT_EQ(cursor(), conversation.front());
}

// Each case first loads a known page with cursor 20, then runs a mode 2 request on a scripted
// reply and checks whether the page and the cursor were replaced or kept.
TEST_F(GetChatLogsRequestTest, OnlyAUsableArrayReplacesThePageAndTheCursor) {
    const QByteArray previous =
        dataTextReply("[" + logElement("30") + "," + logElement("20") + "]");
    const QList<qint64> previousIds{20, 30};  // cursor 0: the reply's order reversed

    struct ReplyCase {
        const char* name;
        QByteArray body;
        qint32 expected;
        QList<qint64> ids;  // the page afterwards
        qint64 cursor;      // the cursor afterwards
    };
    // An empty array succeeds: the page empties but the cursor stays at 20. The id
    // 9007199254740993 reads exactly, whether given as text or as a number. Every failure keeps
    // the old page and cursor. A nonzero status, or data that is not array text, gives -1. A
    // missing field or a bad element gives ERR_PARSE_REPLY. A valid element placed before a bad
    // one is not kept either.
    const ReplyCase cases[] = {
        {"an empty array", dataTextReply("[]"), 0, {}, 20},
        {"an id beyond double precision, as text",
         dataTextReply("[" + logElement(R"("9007199254740993")") + "]"),
         0,
         {9007199254740993LL},
         9007199254740993LL},
        {"an id beyond double precision, as number",
         dataTextReply("[" + logElement("9007199254740993") + "]"),
         0,
         {9007199254740993LL},
         9007199254740993LL},
        {"empty data text", dataTextReply(""), -1, previousIds, 20},
        {"a service status", R"({"status":203,"msg":"token invalid","data":"[]"})", -1, previousIds,
         20},
        {"data as a real array", R"({"status":0,"msg":"ok","data":[]})", -1, previousIds, 20},
        {"data text that is an object", dataTextReply(R"({"a":1})"), -1, previousIds, 20},
        {"data text that is no JSON", dataTextReply("[{"), -1, previousIds, 20},
        {"data as a number", R"({"status":0,"msg":"ok","data":5})", -1, previousIds, 20},
        {"reply not JSON", "<html>busy</html>", -1, previousIds, 20},
        {"no status", R"({"msg":"ok","data":"[]"})", ERR_PARSE_REPLY, previousIds, 20},
        {"no msg", R"({"status":0,"data":"[]"})", ERR_PARSE_REPLY, previousIds, 20},
        {"success without data", R"({"status":0,"msg":"ok"})", ERR_PARSE_REPLY, previousIds, 20},
        {"an element without content",
         dataTextReply("[" + logElement("7") +
                       R"(,{"messageId":6,"sender":"a","receiver":"b",)"
                       R"("createDate":"1"}])"),
         ERR_PARSE_REPLY, previousIds, 20},
        {"an id that is no integer",
         dataTextReply("[" + logElement("7") + "," + logElement(R"("6x")") + "]"), ERR_PARSE_REPLY,
         previousIds, 20},
        {"an element that is no object", dataTextReply("[" + logElement("7") + ",3]"),
         ERR_PARSE_REPLY, previousIds, 20},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The priming run uses cursor 0, so the reply's 30, 20 is reversed to 20, 30 and the
        // cursor is 20.
        fill(0, 1);
        ASSERT_EQ(runWith(previous), 0);
        ASSERT_EQ(idsOf(request.mChatLogs), previousIds);
        ASSERT_EQ(cursor(), 20);

        fill(0, 2);
        EXPECT_EQ(runWith(c.body), c.expected);
        EXPECT_EQ(idsOf(request.mChatLogs), c.ids);
        EXPECT_EQ(cursor(), c.cursor);
    }
}

// A sender who is not the token's member gets -1, and the run leaves the cursor at the 777 set in
// SetUp.
TEST_F(GetChatLogsRequestTest, ASenderOtherThanTheTokensMemberGetsNoPage) {
    fill(0, 1);
    // Set after fill, so only the sender differs while the token stays the member's.
    request.mPara.sender = kPeer;
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(cursor(), 777);
}

// The sample data gives demo a conversation with carrier of at least 40 messages, so two full
// pages of 20 come back, each message to or from demo and with content.
TEST_F(GetChatLogsRequestTest, TheSampleDataHoldsAConversationOfSeveralPages) {
    env->resetState();
    env->state().loadSampleData();
    FakeMember* demo = env->state().memberByName(QStringLiteral("demo"));
    ASSERT_TRUE(demo);
    env->state().issueToken(demo);
    GetChatLogsPara para;
    para.token = demo->token.toUtf8();
    para.sender = QStringLiteral("demo");
    para.receiver = QStringLiteral("carrier");
    para.limit = 20;
    para.mode = 2;
    request.SetPara(para);

    ASSERT_EQ(run(), 0);
    ASSERT_EQ(request.mChatLogs.size(), 20);
    for (const ChatLog& log : std::as_const(request.mChatLogs)) {
        EXPECT_TRUE(log.sender == "demo" || log.receiver == "demo");
        EXPECT_FALSE(log.content.isEmpty());
    }
    // The second page continues below the first page's cursor.
    para.maxMsgId = cursor();
    request.SetPara(para);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(request.mChatLogs.size(), 20);
}

}  // namespace
