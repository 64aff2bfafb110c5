/*
 * Tests the username check request through Run and the recording callback. Two members are
 * preloaded, one of them with a Chinese name, so both ASCII and non-ASCII names can be taken. One
 * request object lives for each test and its mResult carries over between calls. That is what lets
 * the second test show that failed checks keep the previous answer.
 */
#include "tests/support/QtPrinters.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/RegisterProfileTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_CheckUser.h"

#include <gtest/gtest.h>

namespace {

using namespace RegisterProfileTestSupport;

const QByteArray kPath = "/vd/user/check_username";

class CheckUserRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        addMemberWithToken(env->state(), QStringLiteral("taken1"));
        // Lets the Chinese-name case below hit a taken name, so lookup is shown to match non-ASCII
        // names.
        addMemberWithToken(env->state(), QStringLiteral("李四"));
    }

    // Clears the callback first, so the single recorded result is this run's.
    TDataCallback_tag check(const QString& name) {
        callback.clear();
        request.mPara.username = name;
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        return callback.last();
    }

    WebapiTestEnvironment* env = nullptr;
    RecordingCallback callback;
    Webapi_CheckUser request{&callback};
};

TEST_F(CheckUserRequestTest, SendsOnlyTheNameAndTellsWhetherItIsTaken) {
    struct NameCase {
        const char* name;
        QString userName;
        QByteArray body;
        qint32 taken;
    };
    const NameCase cases[] = {
        {"free plain name", QStringLiteral("newname"), "username=newname", 0},
        {"taken plain name", QStringLiteral("taken1"), "username=taken1", 1},
        {"taken Chinese name", QStringLiteral("李四"), "username=%E6%9D%8E%E5%9B%9B", 1},
        {"form characters", QStringLiteral("a&b=c+d%"), "username=a%26b%3Dc%2Bd%25", 0},
        {"character outside the Chinese code page", QStringLiteral("x😀"), "username=x%F0%9F%98%80",
         0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        env->reset();

        const TDataCallback_tag result = check(c.userName);

        EXPECT_EQ(result.type, REQ_CHECK_USER);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.value, c.taken);
        EXPECT_EQ(request.mResult, c.taken);
        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
        // No token: the check works before any login.
        EXPECT_EQ(sent[0].body, c.body);
        // formValues decodes the body back, so each case also proves the name survives encoding
        // unchanged.
        EXPECT_EQ(sent[0].formValues().value("username"), c.userName);
    }
}

TEST_F(CheckUserRequestTest, AFailedCheckKeepsTheLastAnswer) {
    // Primes mResult with 1 ("taken"). Every failing case below checks "newname", which is free,
    // so a value of 1 afterwards can only be the kept answer.
    ASSERT_EQ(check(QStringLiteral("taken1")).value, 1);

    struct ReplyCase {
        const char* name;
        FakeReply reply;
        qint32 expected;
    };
    // A service refusal is reported with its own status, 204. A reply of the wrong shape gives
    // ERR_PARSE_REPLY, and an error page gives ERR_SERVER.
    const ReplyCase cases[] = {
        {"empty name refused", FakeReply::service(204, {}, QStringLiteral("para error")), 204},
        {"data not a number", jsonBody(R"({"status":0,"msg":"ok","data":"free"})"),
         ERR_PARSE_REPLY},
        {"success without data", jsonBody(R"({"status":0,"msg":"ok"})"), ERR_PARSE_REPLY},
        {"no msg", jsonBody(R"({"status":0,"data":0})"), ERR_PARSE_REPLY},
        {"server error page", FakeReply::page(501), ERR_SERVER},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        env->service().script(kPath, c.reply);
        const TDataCallback_tag result = check(QStringLiteral("newname"));
        EXPECT_EQ(result.code, c.expected);
        // The callback's value also stays at the last good answer, not only mResult.
        EXPECT_EQ(result.value, 1);
        EXPECT_EQ(request.mResult, 1);
    }
    // The answer as digits reads like the number.
    env->service().script(kPath, jsonBody(R"({"status":"0","msg":"ok","data":"0"})"));
    EXPECT_EQ(check(QStringLiteral("newname")).code, 0);
    // The digits reply replaces the kept 1 with 0.
    EXPECT_EQ(request.mResult, 0);
}

}  // namespace
