/*
 * Tests Webapi_getSelfMsgs, which posts a token, offset 0, a limit, the member id, an optional
 * view part and total to kPath, and keeps the member's own messages in mMessages, newest first.
 * post() stores a message in the fake state and returns its id. Prepending each id keeps the
 * test's lists newest first, like the reply. A failed read leaves the previous list, while a
 * successful empty reply clears it.
 */
#include "tests/webapi/AccountTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_getSelfMsgs.h"

#include <gtest/gtest.h>

using namespace AccountTestSupport;

namespace {

const QByteArray kPath = "/vd/msg/get_self_msgs";

class GetSelfMsgsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        // other posts a message of its own, which must never appear in member's lists.
        member = addMember(env->state(), QStringLiteral("poster"), QStringLiteral("pw"));
        other = addMember(env->state(), QStringLiteral("other"), QStringLiteral("pw"));
        token = env->state().issueToken(member).toUtf8();
    }

    qint32 post(const FakeMember* poster, int type, const QString& content) {
        FakeMessage message;
        message.userId = poster->userId;
        message.type = type;
        message.content = content;
        message.addTime = QDateTime::currentDateTime();
        return qint32(env->state().addMessage(message));
    }

    void read(Webapi_getSelfMsgs& request, int type) {
        request.mPara.token = token;
        request.mPara.userid = member->userId;
        request.mPara.type = type;
        request.Run();
    }

    static QList<qint32> ids(const QList<SelfMsg>& messages) {
        QList<qint32> list;
        for (const SelfMsg& message : messages)
            list.append(message.id);
        return list;
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* member = nullptr;
    FakeMember* other = nullptr;
    QByteArray token;
    RecordingCallback callback;
};

TEST_F(GetSelfMsgsTest, ReadsTheNewestOwnMessagesOfTheViewOfTheKind) {
    QList<qint32> own;
    QList<qint32> ownFlyBox;
    // Limit + 5 own messages of types 1 to 4 in turn, so there are more than one read returns.
    for (int i = 0; i < Webapi_getSelfMsgs::Limit + 5; ++i)
        own.prepend(post(member, 1 + i % 4, QStringLiteral("自己的第%1条\n第二行").arg(i)));
    ownFlyBox.prepend(post(member, 10, QStringLiteral("飞箱一")));
    own.prepend(ownFlyBox.first());
    // Falls between the two 飞箱 messages and belongs to someone else, so it is left out of both
    // expected lists.
    post(other, 1, QStringLiteral("别人的"));
    ownFlyBox.prepend(post(member, 10, QStringLiteral("飞箱二")));
    own.prepend(ownFlyBox.first());

    const struct {
        const char* name;
        int type;
        QByteArray viewPart;  // what the body names besides the member
        QList<qint32> expected;
    } cases[] = {
        {"a freight kind: the member's own messages", 2, "", own.mid(0, Webapi_getSelfMsgs::Limit)},
        {"飞箱: the member's own 飞箱 messages", 10, "&type=4", ownFlyBox},
    };
    Webapi_getSelfMsgs request(&callback);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->service().clearRequests();
        read(request, c.type);
        ASSERT_EQ(callback.last().type, REQ_GET_SELF_MSGS);
        ASSERT_EQ(callback.last().code, 0);
        EXPECT_EQ(ids(request.mMessages), c.expected);
        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(sent[0].body.startsWith("token=" + token + "&offset=0&limit=20&"))
            << sent[0].body.constData();
        EXPECT_TRUE(sent[0].body.contains("&userid=" + QByteArray::number(member->userId) +
                                          c.viewPart + "&total="))
            << sent[0].body.constData();
    }
    read(request, 1);
    // The two newest are 飞箱 messages, so index 2 is the loop's last post, i = Limit + 4 (24 in the
    // string). Its type, 1 + i % 4, comes to 1, and its content keeps the line break.
    EXPECT_EQ(request.mMessages.value(2).content, QStringLiteral("自己的第24条\n第二行"));
    EXPECT_EQ(request.mMessages.value(2).type, 1);
}

TEST_F(GetSelfMsgsTest, AFailedReadKeepsThePreviousList) {
    const qint32 first = post(member, 1, QStringLiteral("第一条"));
    Webapi_getSelfMsgs request(&callback);
    read(request, 1);
    ASSERT_EQ(ids(request.mMessages), QList<qint32>{first});

    FakeReply dropped;
    dropped.closeWithoutReply = true;
    const struct {
        const char* name;
        FakeReply reply;
        qint32 status;
    } cases[] = {
        {"token refused", FakeReply::service(203, {}, QStringLiteral("token invalid")), 203},
        {"rows without content",
         FakeReply::service(
             0, QJsonObject{{"count", 1},
                            {"total", 1},
                            {"detail", QJsonArray{QJsonObject{{"id", 7}, {"type", 1}}}}}),
         ERR_PARSE_REPLY},
        {"count without rows", FakeReply::service(0, QJsonObject{{"count", 2}, {"total", 2}}),
         ERR_PARSE_REPLY},
        {"connection dropped", dropped, ERR_NO_REPLY},
    };
    // This newer message exists in the fake state, so any read that replaced the list would show
    // it.
    post(member, 1, QStringLiteral("第二条"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->service().script(kPath, c.reply);
        read(request, 1);
        EXPECT_EQ(callback.last().code, c.status);
        // Refusals, incomplete rows and a dropped connection all leave the single earlier id.
        EXPECT_EQ(ids(request.mMessages), QList<qint32>{first});
    }
    // An empty list is a list.
    env->service().script(kPath, FakeReply::service(0, QJsonObject{{"count", 0}, {"total", 0}}));
    read(request, 1);
    EXPECT_EQ(callback.last().code, 0);
    EXPECT_TRUE(request.mMessages.isEmpty());
}

}  // namespace
