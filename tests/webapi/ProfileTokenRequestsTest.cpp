/*
 * Runs each of seven profile requests against the fake service to check how the token travels. A
 * token full of form-reserved characters must arrive percent-encoded yet whole and be accepted,
 * and its log line must mask it. An empty or expired token must come back as the service's status
 * code in the callback. kKinds describes each request. The fixture resets the fake, adds a
 * privileged member with a token and points the global user at that member, restoring the global
 * user afterwards.
 */
#include "core/GlobalValUtil.h"
#include "tests/support/QtPrinters.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/RegisterProfileTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_GetContact.h"
#include "webapi/Webapi_GetPermission.h"
#include "webapi/Webapi_GetUserData.h"
#include "webapi/Webapi_GetUserInfo.h"
#include "webapi/Webapi_GetUserName.h"
#include "webapi/Webapi_SetPermission.h"
#include "webapi/Webapi_UpdateUserinfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace RegisterProfileTestSupport;

// One kind of profile request, made for a token and the member it is about.
struct TokenRequestKind {
    const char* name;
    // The service path whose recorded requests are checked; exactly one is expected per run.
    QByteArray path;
    // The request type the callback record must carry.
    qint32 type;
    // Builds the request from its callback, the token and the member the request concerns.
    std::function<std::unique_ptr<Webapi_base_New>(WebAPI_Callback*, const QByteArray& token,
                                                   const FakeMember& about)>
        make;
};

// Creates the request, lets fill set its parameter struct mPara, and returns it as the base type;
// Para must be the type of the request's mPara.
template <typename Request, typename Para>
std::unique_ptr<Webapi_base_New> made(WebAPI_Callback* callback,
                                      const std::function<void(Para&)>& fill) {
    auto request = std::make_unique<Request>(callback);
    fill(request->mPara);
    return request;
}

const TokenRequestKind kKinds[] = {
    {"contact", "/vd/user/get_contact_info", REQ_GET_CONTACT,
     [](WebAPI_Callback* cb, const QByteArray& token, const FakeMember& about) {
         return made<Webapi_GetContact, UserinfoPara>(cb, [&](UserinfoPara& p) {
             p.token = token;
             p.userid = about.userId;
         });
     }},
    {"profile by id", "/vd/user/get_user_info", REQ_GET_USER_INFO,
     [](WebAPI_Callback* cb, const QByteArray& token, const FakeMember& about) {
         return made<Webapi_GetUserInfo, UserinfoPara>(cb, [&](UserinfoPara& p) {
             p.token = token;
             p.userid = about.userId;
         });
     }},
    {"user name", "/vd/user/get_user_name", REQ_GET_USER_NAME,
     [](WebAPI_Callback* cb, const QByteArray& token, const FakeMember& about) {
         return made<Webapi_GetUserName, UserinfoPara>(cb, [&](UserinfoPara& p) {
             p.token = token;
             p.userid = about.userId;
         });
     }},
    {"profile by name", "/vd/user/get_user_data", REQ_GET_USER_DATA,
     [](WebAPI_Callback* cb, const QByteArray& token, const FakeMember& about) {
         return made<Webapi_GetUserData, UserDataPara>(cb, [&](UserDataPara& p) {
             p.token = token;
             p.username = about.userName;
         });
     }},
    {"read rights", "/vd/user/get_permission", REQ_GET_PERMISSION,
     [](WebAPI_Callback* cb, const QByteArray& token, const FakeMember& about) {
         return made<Webapi_GetPermission, UserinfoPara>(cb, [&](UserinfoPara& p) {
             p.token = token;
             p.userid = about.userId;
         });
     }},
    {"set rights", "/vd/user/set_permission", REQ_SET_PERMISSION,
     [](WebAPI_Callback* cb, const QByteArray& token, const FakeMember& about) {
         return made<Webapi_SetPermission, SetPermissionPara>(cb, [&](SetPermissionPara& p) {
             p.token = token;
             p.userid = about.userId;
             p.permission = 0x1FF;
         });
     }},
    {"profile update", "/vd/user/update_userinfo", REQ_UPDATE_USERINFO,
     [](WebAPI_Callback* cb, const QByteArray& token, const FakeMember&) {
         return made<Webapi_UpdateUserinfo, UpdateUserinfoPara>(cb, [&](UpdateUserinfoPara& p) {
             p.token = token;
             p.refundRule = QStringLiteral("r");
         });
     }},
};

class ProfileTokenRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        // An ASSERT in SetUp ends this test when the shared environment failed to start.
        ASSERT_TRUE(env->ok());
        env->resetState();
        // A privileged member, so every operation accepts the token; the profile update is
        // about the member himself.
        self = addMemberWithToken(env->state(), QStringLiteral("self"), fullProfile(), 3);
        // The global user is saved here and restored in TearDown, so this fixture's change does
        // not outlast the test.
        savedUser = GlobalValUtil::instance()->mUserInfo.get();
        GlobalValUtil::instance()->mUserInfo.update(
            [this](userinfo_tag& user) { user.userid = self->userId; });
    }

    void TearDown() override { GlobalValUtil::instance()->mUserInfo.set(savedUser); }

    TDataCallback_tag run(const TokenRequestKind& kind, const QByteArray& token) {
        // Clearing first makes count() and last() refer to this run alone; Run() is expected to
        // have delivered exactly one result by the time it returns.
        callback.clear();
        env->reset();
        std::unique_ptr<Webapi_base_New> request = kind.make(&callback, token, *self);
        request->Run();
        EXPECT_EQ(callback.count(), 1);
        return callback.last();
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* self = nullptr;
    userinfo_tag savedUser;
    RecordingCallback callback;
};

TEST_F(ProfileTokenRequestsTest, ATokenWithFormCharactersArrivesWholeAndIsAccepted) {
    // Tokens of another issuer may hold the characters of base64.
    self->token = QStringLiteral("ab+/c=d%e&f");
    // The log offset is taken before any request, so the log checks below see only these runs'
    // lines.
    const qint64 mark = env->logMark();
    for (const TokenRequestKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const TDataCallback_tag result = run(kind, self->token.toUtf8());
        EXPECT_EQ(result.type, kind.type);
        EXPECT_EQ(result.code, 0);
        const QList<FakeRequest> sent = env->service().requestsFor(kind.path);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(sent[0].body.startsWith("token=ab%2B%2Fc%3Dd%25e%26f&"))
            << sent[0].body.constData();
        EXPECT_EQ(sent[0].formPairs().value(0).second, self->token);
    }
    // Every body was logged, with the token masked.
    EXPECT_GE(env->countLogLines(mark, "DEBUG", "LOG_DATA", "token="), int(std::size(kKinds)));
    EXPECT_FALSE(env->logSince(mark).contains("ab%2B%2Fc"));
}

TEST_F(ProfileTokenRequestsTest, WithoutAValidTokenTheServiceStatusArrives) {
    for (const TokenRequestKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // An empty token gives 201 and an unknown one gives 203, each passed through as the
        // record's code.
        EXPECT_EQ(run(kind, QByteArray()).code, 201);
        EXPECT_EQ(run(kind, "expired-token").code, 203);
        // The type is checked on the second run's record as well.
        EXPECT_EQ(callback.last().type, kind.type);
    }
}

}  // namespace
