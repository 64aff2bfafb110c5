/*
 * Tests Webapi_GetUserInfo, which posts a token and a userid and merges the returned profile into
 * mUserData. It hands the callback a copy in userData and leaves the callback's user field at its
 * default. The fixture adds an asker and a member with fullProfile() and isAuth 1. One request
 * object is reused, so later runs are checked against what earlier ones left.
 */
#include "tests/support/QtPrinters.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/RegisterProfileTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_GetUserInfo.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace RegisterProfileTestSupport;

const QByteArray kPath = "/vd/user/get_user_info";

class GetUserInfoRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        asker = addMemberWithToken(env->state(), QStringLiteral("asker"));
        member = addMemberWithToken(env->state(), QStringLiteral("zhangwei"), fullProfile());
        member->isAuth = 1;
    }

    TDataCallback_tag ask(qint32 userId) {
        callback.clear();
        request.mPara.token = asker->token.toUtf8();
        request.mPara.userid = userId;
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        return callback.last();
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* asker = nullptr;
    FakeMember* member = nullptr;
    RecordingCallback callback;
    Webapi_GetUserInfo request{&callback};
};

TEST_F(GetUserInfoRequestTest, FillsTheProfileAndHandsOnACopy) {
    // Left from elsewhere: a profile reply does not carry the configuration fields.
    request.mUserData.refreshTime = 9;

    const TDataCallback_tag result = ask(member->userId);

    EXPECT_EQ(result.type, REQ_GET_USER_INFO);
    EXPECT_EQ(result.code, 0);
    CUserData expected = fullUserData();
    expected.refreshTime = 9;
    // refreshTime stays 9 because the reply fills only the profile fields of the existing record
    // instead of replacing the record.
    EXPECT_EQ(request.mUserData, expected);
    EXPECT_EQ(result.userData, expected);
    // The callback's user record stays default; only userData carries the result.
    EXPECT_EQ(result.user, userinfo_tag());

    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    // The body must go out as an urlencoded form, checked by header as well as by content.
    EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].body,
              "token=" + asker->token.toUtf8() + "&userid=" + QByteArray::number(member->userId));
}

TEST_F(GetUserInfoRequestTest, ARefusalOrABrokenReplyLeavesTheLastProfileWhole) {
    ASSERT_EQ(ask(member->userId).code, 0);
    struct ReplyCase {
        const char* name;
        std::optional<QByteArray> body;  // none: the operation itself answers
        qint32 userId;
        qint32 expected;
    };
    const ReplyCase cases[] = {
        {"unknown member", std::nullopt, 99999, 105},
        {"profile cut short",
         R"({"status":0,"msg":"ok","data":{"usertype":1,"truename":"other","province":"p"}})", 1,
         ERR_PARSE_REPLY},
        {"refusal without data", R"({"status":113,"msg":"gone"})", 1, 113},
        {"not JSON", "<html>", 1, ERR_PARSE_REPLY},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.body)
            env->service().script(kPath, jsonBody(*c.body));
        const TDataCallback_tag result = ask(c.userId);
        EXPECT_EQ(result.code, c.expected);
        EXPECT_EQ(request.mUserData, fullUserData());
        EXPECT_EQ(result.userData, fullUserData());
    }
}

}  // namespace
