/*
 * Checks Webapi_GetOnlineAuthStatus against the shared fake web service. Each test builds a
 * request around a RecordingCallback, sets only its token and runs it. It then inspects the form
 * body the service recorded, the code the callback last received and the request's mItems. The
 * fixture adds one member and points the global user record at it, and the userid field of the
 * body comes from that record. TearDown puts the saved global record back.
 */
#include "core/GlobalValUtil.h"
#include "tests/webapi/FilesTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_GetOnlineAuthStatus.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace FilesTestSupport;

namespace {

const QByteArray kPath = "/vd/user/get_online_auth_status";

class GetOnlineAuthStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        member = addMemberWithToken(env->state(), QStringLiteral("checking"));
        // Saved before it is overwritten so TearDown can restore it; the replacement sets only
        // userid and leaves every other field at its default.
        savedUser = GlobalValUtil::instance()->mUserInfo.get();
        userinfo_tag user;
        user.userid = member->userId;
        GlobalValUtil::instance()->mUserInfo.set(user);
    }

    void TearDown() override { GlobalValUtil::instance()->mUserInfo.set(savedUser); }

    // Flattens mItems into (type, status) pairs so that a whole list compares in one EXPECT_EQ.
    static QList<QPair<int, int>> items(const Webapi_GetOnlineAuthStatus& request) {
        QList<QPair<int, int>> out;
        for (const UploadPicItem& item : request.mItems)
            out.append({item.type, item.status});
        return out;
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* member = nullptr;
    userinfo_tag savedUser;
    RecordingCallback callback;
};

TEST_F(GetOnlineAuthStatusTest, DeliversTheStateOfEveryKindSent) {
    // The pictures are added type 3 first, yet the expected list starts with type 1. Type 1's
    // status is overridden to 2 by setAuthStatus, while type 3 reports the 1 it was added with.
    env->state().addAuthPicture(member->userId, {3, 1, "a", "x"});
    env->state().addAuthPicture(member->userId, {1, 1, "b", "y"});
    env->state().setAuthStatus(member->userId, 1, 2);
    Webapi_GetOnlineAuthStatus request(&callback);
    request.mToken = member->token.toUtf8();

    request.Run();

    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].body,
              "token=" + member->token.toUtf8() + "&userid=" + QByteArray::number(member->userId));
    EXPECT_EQ(callback.last().type, REQ_GET_AUTH_STATUS);
    EXPECT_EQ(callback.last().code, 0);
    EXPECT_EQ(items(request), (QList<QPair<int, int>>{{1, 2}, {3, 1}}));
}

TEST_F(GetOnlineAuthStatusTest, AnAnswerReplacesTheItemsAndAFailureKeepsThem) {
    Webapi_GetOnlineAuthStatus request(&callback);
    request.mToken = member->token.toUtf8();
    // Type 1's status arrives as the string "2" and is still read as 2, so a digit string counts
    // as a number here.
    env->service().script(
        kPath, FakeReply::service(0, QJsonArray{QJsonObject{{"type", 1}, {"status", "2"}},
                                                QJsonObject{{"type", 3}, {"status", 0}}}));
    request.Run();
    ASSERT_EQ(items(request), (QList<QPair<int, int>>{{1, 2}, {3, 0}}));

    struct Case {
        const char* name;
        FakeReply reply;
        qint32 status;
    };
    // Every case runs after the successful answer above, so the unchanged {1,2},{3,0} after each
    // one proves that a malformed or failed answer leaves mItems untouched.
    const Case cases[] = {
        {"an element without status", FakeReply::service(0, QJsonArray{QJsonObject{{"type", 4}}}),
         ERR_PARSE_REPLY},
        {"an element that is no object", FakeReply::service(0, QJsonArray{4}), ERR_PARSE_REPLY},
        {"data that is no array", FakeReply::service(0, QJsonObject{{"type", 4}}), ERR_PARSE_REPLY},
        {"a token error", FakeReply::service(203, {}, "token invalid"), 203},
        {"not found", FakeReply::page(404), ERR_CLIENT_REQUEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env->service().script(kPath, c.reply);
        request.Run();
        EXPECT_EQ(callback.last().code, c.status);
        EXPECT_EQ(items(request), (QList<QPair<int, int>>{{1, 2}, {3, 0}}));
    }

    // An empty array is a valid answer: it gives code 0 and empties mItems, unlike the failures
    // above.
    env->service().script(kPath, FakeReply::service(0, QJsonArray{}));
    request.Run();
    EXPECT_EQ(callback.last().code, 0);
    EXPECT_TRUE(request.mItems.isEmpty());
}

TEST_F(GetOnlineAuthStatusTest, FormCharactersInTheTokenArriveIntact) {
    Webapi_GetOnlineAuthStatus request(&callback);
    // The token holds &, =, + and % and a non-ASCII character. The service must see it as one
    // value with no extra userid pair, and it answers 203 because no member owns this token.
    request.mToken = QStringLiteral(u"x&userid=1+%令").toUtf8();

    request.Run();

    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].formValues().value(QStringLiteral("token")),
              QStringLiteral(u"x&userid=1+%令"));
    EXPECT_EQ(sent[0].formValues().value(QStringLiteral("userid")),
              QString::number(member->userId));
    EXPECT_EQ(sent[0].formPairs().size(), 2);
    EXPECT_EQ(callback.last().code, 203);
}

}  // namespace
