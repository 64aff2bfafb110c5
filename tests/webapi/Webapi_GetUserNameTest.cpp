/*
 * Tests Webapi_GetUserName, which posts a token and a userid and stores the name from the reply's
 * data in mUserName, also handing it to the callback as text. The poster's name mixes Chinese
 * characters and an emoji, so a match shows the full string round-trips. The fixture's single
 * request is reused, which lets the failure test check that mUserName keeps the last good name.
 */
#include "tests/support/QtPrinters.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/RegisterProfileTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_GetUserName.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace RegisterProfileTestSupport;

const QByteArray kPath = "/vd/user/get_user_name";

class GetUserNameRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        asker = addMemberWithToken(env->state(), QStringLiteral("asker"));
        poster = addMemberWithToken(env->state(), QStringLiteral("上海远航😀"));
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
    FakeMember* poster = nullptr;
    RecordingCallback callback;
    Webapi_GetUserName request{&callback};
};

TEST_F(GetUserNameRequestTest, FetchesThePostersNameWhole) {
    const TDataCallback_tag result = ask(poster->userId);

    EXPECT_EQ(result.type, REQ_GET_USER_NAME);
    EXPECT_EQ(result.code, 0);
    // text and mUserName must both equal the stored name exactly, emoji included.
    EXPECT_EQ(result.text, poster->userName);
    EXPECT_EQ(request.mUserName, poster->userName);
    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].body,
              "token=" + asker->token.toUtf8() + "&userid=" + QByteArray::number(poster->userId));
}

TEST_F(GetUserNameRequestTest, AFailedRunKeepsTheLastName) {
    // Sets mUserName to the poster's name. Every failure below must leave it there and report it
    // again in text.
    ASSERT_EQ(ask(poster->userId).code, 0);

    struct ReplyCase {
        const char* name;
        std::optional<FakeReply> reply;  // none: the operation itself answers
        qint32 userId;
        qint32 expected;
    };
    const ReplyCase cases[] = {
        {"unknown member", std::nullopt, 99999, 105},
        {"data an object", jsonBody(R"({"status":0,"msg":"ok","data":{"name":"x"}})"), 1,
         ERR_PARSE_REPLY},
        {"data an array", jsonBody(R"({"status":0,"msg":"ok","data":["x"]})"), 1, ERR_PARSE_REPLY},
        {"success without data", jsonBody(R"({"status":0,"msg":"ok"})"), 1, ERR_PARSE_REPLY},
        {"token refused", jsonBody(R"({"status":203,"msg":"token invalid"})"), 1, 203},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply)
            env->service().script(kPath, *c.reply);
        const TDataCallback_tag result = ask(c.userId);
        EXPECT_EQ(result.code, c.expected);
        EXPECT_EQ(request.mUserName, poster->userName);
        EXPECT_EQ(result.text, poster->userName);
    }
}

}  // namespace
