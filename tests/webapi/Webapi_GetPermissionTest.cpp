/*
 * Tests Webapi_GetPermission, which posts a token and a userid and reports that member's
 * permission mask through the callback's value and the request's mResult. The fixture creates
 * three members that differ in the fourth and fifth arguments to addMemberWithToken; the admin's 3
 * is what the case names call the privileged role. One request object lives in the fixture and is
 * reused by every ask(), so a failed run can be checked against the mask the previous run left.
 */
#include "tests/support/QtPrinters.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/RegisterProfileTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_GetPermission.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace RegisterProfileTestSupport;

const QByteArray kPath = "/vd/user/get_permission";

class GetPermissionRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        admin = addMemberWithToken(env->state(), QStringLiteral("admin"), {}, 3, 0x1FF);
        member = addMemberWithToken(env->state(), QStringLiteral("member"), {}, 1, 0x1A1);
        other = addMemberWithToken(env->state(), QStringLiteral("other"), {}, 1, 0x0F);
    }

    // Clears the callback first so that count() and last() cover this run alone; every Run,
    // whether it succeeds or fails, must report exactly once.
    TDataCallback_tag ask(const FakeMember* asking, qint32 userId) {
        callback.clear();
        request.mPara.token = asking->token.toUtf8();
        request.mPara.userid = userId;
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        return callback.last();
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* admin = nullptr;
    FakeMember* member = nullptr;
    FakeMember* other = nullptr;
    RecordingCallback callback;
    Webapi_GetPermission request{&callback};
};

TEST_F(GetPermissionRequestTest, ReadsTheMaskOfTheMemberAsked) {
    struct ReadCase {
        const char* name;
        FakeMember* asking;
        FakeMember* asked;
        qint32 mask;
    };
    const ReadCase cases[] = {
        {"own rights", member, member, 0x1A1},
        {"privileged role reads another member", admin, other, 0x0F},
        {"privileged role reads its own", admin, admin, 0x1FF},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Called per case so that requestsFor(kPath) holds only this case's single POST, as the
        // ASSERT below expects.
        env->reset();
        const TDataCallback_tag result = ask(c.asking, c.asked->userId);
        EXPECT_EQ(result.type, REQ_GET_PERMISSION);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.value, c.mask);
        EXPECT_EQ(request.mResult, c.mask);
        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].body, "token=" + c.asking->token.toUtf8() +
                                    "&userid=" + QByteArray::number(c.asked->userId));
    }
}

TEST_F(GetPermissionRequestTest, AFailedReadKeepsTheLastMask) {
    // Primes mResult with 0x1A1. Each failure below must leave both the callback value and mResult
    // at that mask.
    ASSERT_EQ(ask(member, member->userId).value, 0x1A1);
    struct FailCase {
        const char* name;
        std::optional<FakeReply> reply;  // none: the operation itself answers
        qint32 expected;
    };
    const FailCase cases[] = {
        {"another member's rights without the role", std::nullopt, 302},
        {"empty reply", FakeReply::raw(200, QByteArray()), ERR_NO_REPLY},
        {"mask not a number", jsonBody(R"({"status":0,"msg":"ok","data":"all"})"), ERR_PARSE_REPLY},
        {"mask missing", jsonBody(R"({"status":0,"msg":"ok"})"), ERR_PARSE_REPLY},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply)
            env->service().script(kPath, *c.reply);
        // Every case asks for other's mask with member's token. Without a scripted reply the
        // service itself refuses with 302; otherwise the scripted body decides the code.
        const TDataCallback_tag result = ask(member, other->userId);
        EXPECT_EQ(result.code, c.expected);
        EXPECT_EQ(result.value, 0x1A1);
        EXPECT_EQ(request.mResult, 0x1A1);
    }
}

}  // namespace
