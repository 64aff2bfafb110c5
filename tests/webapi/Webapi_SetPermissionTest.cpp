/*
 * Tests Webapi_SetPermission, which posts a token, a target userid and a permission mask and
 * reports only a status code. The fixture adds an admin created with 3 and 0x1FF and a member
 * created with 1 and 0x01. A success is checked by the mask the fake service then holds for the
 * member, and a failure by that mask staying as it was.
 */
#include "tests/support/QtPrinters.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/RegisterProfileTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_SetPermission.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace RegisterProfileTestSupport;

const QByteArray kPath = "/vd/user/set_permission";

class SetPermissionRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        admin = addMemberWithToken(env->state(), QStringLiteral("admin"), {}, 3, 0x1FF);
        member = addMemberWithToken(env->state(), QStringLiteral("member"), {}, 1, 0x01);
    }

    TDataCallback_tag set(const FakeMember* asking, qint32 userId, qint32 mask) {
        callback.clear();
        request.mPara.token = asking->token.toUtf8();
        request.mPara.userid = userId;
        request.mPara.permission = mask;
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        return callback.last();
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* admin = nullptr;
    FakeMember* member = nullptr;
    RecordingCallback callback;
    Webapi_SetPermission request{&callback};
};

TEST_F(SetPermissionRequestTest, SendsTheMaskInDecimalAndTheServiceKeepsIt) {
    // QByteArray::number writes decimal, so these masks go out as 511, 128 and 0. The 0 shows that
    // a cleared mask is sent rather than dropped.
    for (const qint32 mask : {0x1FF, 0x80, 0}) {
        SCOPED_TRACE(mask);
        env->reset();
        const TDataCallback_tag result = set(admin, member->userId, mask);
        EXPECT_EQ(result.type, REQ_SET_PERMISSION);
        EXPECT_EQ(result.code, 0);
        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].body, "token=" + admin->token.toUtf8() +
                                    "&userid=" + QByteArray::number(member->userId) +
                                    "&permission=" + QByteArray::number(mask));
        // The service stored what was sent, so the target's permission now equals the mask.
        EXPECT_EQ(member->permission, mask);
    }
}

TEST_F(SetPermissionRequestTest, RefusalsAndBrokenRepliesArriveAsTheirStatus) {
    struct FailCase {
        const char* name;
        std::optional<FakeReply> reply;  // none: the operation itself answers
        const FakeMember* asking;
        qint32 mask;
        qint32 expected;
    };
    const FailCase cases[] = {
        {"without the privileged role", std::nullopt, member, 0x1FF, 302},
        {"a tenth bit", std::nullopt, admin, 0x200, 204},
        {"all nine rights refused by the service", jsonBody(R"({"status":301,"msg":"no"})"), admin,
         0x1FF, 301},
        {"no msg", jsonBody(R"({"status":0})"), admin, 0x10, ERR_PARSE_REPLY},
        {"status as digits", jsonBody(R"({"status":"205","msg":"x"})"), admin, 0x10, 205},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply)
            env->service().script(kPath, *c.reply);
        const qint32 before = member->permission;
        const TDataCallback_tag result = set(c.asking, member->userId, c.mask);
        EXPECT_EQ(result.type, REQ_SET_PERMISSION);
        EXPECT_EQ(result.code, c.expected);
        EXPECT_EQ(member->permission, before);
    }
}

}  // namespace
