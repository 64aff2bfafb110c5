/*
 * Tests Webapi_GetUserData, which looks up a profile by a text and a query kind (qtype) and fills
 * mUserData. The callback carries a copy in userData and echoes the kind in value. The fixture
 * adds an asking member and a second member whose name holds form characters and whose profile is
 * fullProfile(), marked with isAuth 1. Every successful lookup must therefore equal
 * fullUserData().
 */
#include "tests/support/QtPrinters.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/RegisterProfileTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_GetUserData.h"

#include <gtest/gtest.h>

namespace {

using namespace RegisterProfileTestSupport;

const QByteArray kPath = "/vd/user/get_user_data";

class GetUserDataRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        asker = addMemberWithToken(env->state(), QStringLiteral("asker"));
        member = addMemberWithToken(env->state(), QStringLiteral("张伟&Co=1"), fullProfile());
        member->isAuth = 1;
    }

    // Reuses the fixture's request, so mUserData keeps whatever the previous run left unless a
    // case resets it.
    TDataCallback_tag ask(const QString& text, qint32 kind) {
        callback.clear();
        request.mPara.token = asker->token.toUtf8();
        request.mPara.username = text;
        request.mPara.qtype = kind;
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        return callback.last();
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* asker = nullptr;
    FakeMember* member = nullptr;
    RecordingCallback callback;
    Webapi_GetUserData request{&callback};
};

TEST_F(GetUserDataRequestTest, FindsTheProfileByNameOrByANumberTheMemberGivesOut) {
    struct QueryCase {
        const char* name;
        QString text;
        qint32 kind;
        // The username value exactly as it must appear in the urlencoded body. The name goes out
        // as UTF-8 with & and = escaped as %26 and %3D, while digit strings pass unchanged.
        QByteArray textEncoded;
    };
    const QueryCase cases[] = {
        {"user name with form characters", QStringLiteral("张伟&Co=1"), 0,
         "%E5%BC%A0%E4%BC%9F%26Co%3D1"},
        {"user code", QStringLiteral("52013"), 1, "52013"},
        {"second landline", QStringLiteral("02166669999"), 1, "02166669999"},
        {"third mobile", QStringLiteral("13712345678"), 1, "13712345678"},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        env->reset();
        // Reset per case so that equality with fullUserData() proves this run filled the profile,
        // not an earlier one.
        request.mUserData = CUserData();

        const TDataCallback_tag result = ask(c.text, c.kind);

        EXPECT_EQ(result.type, REQ_GET_USER_DATA);
        EXPECT_EQ(result.code, 0);
        // value echoes the query kind that was sent: 0 for a name, 1 for a number.
        EXPECT_EQ(result.value, c.kind);
        EXPECT_EQ(request.mUserData, fullUserData());
        EXPECT_EQ(result.userData, fullUserData());
        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].body, "token=" + asker->token.toUtf8() + "&username=" + c.textEncoded +
                                    "&qtype=" + QByteArray::number(c.kind));
    }
}

TEST_F(GetUserDataRequestTest, ANameOutsideTheChineseCodePageArrivesUnchanged) {
    // The name mixes an emoji and a character outside the Basic Multilingual Plane. The match by
    // the service and the recorded form value both show it arrived unchanged.
    const QString name = QStringLiteral("司机😀𠀀");
    addMemberWithToken(env->state(), name, QJsonObject{{"truename", QStringLiteral("王")}});
    ASSERT_EQ(ask(name, 0).code, 0);
    EXPECT_EQ(request.mUserData.truename, QStringLiteral("王"));
    EXPECT_EQ(env->service().requestsFor(kPath).value(0).formValues().value("username"), name);
}

TEST_F(GetUserDataRequestTest, ALookupThatFindsNobodyKeepsTheLastProfileAndTellsTheKind) {
    // Fills mUserData first; each miss below must leave both it and the callback copy equal to
    // that profile.
    ASSERT_EQ(ask(QStringLiteral("52013"), 1).code, 0);
    struct MissCase {
        const char* name;
        QString text;
        qint32 kind;
        QByteArray body;  // after the token
        qint32 expected;
    };
    const MissCase cases[] = {
        {"unknown user code", QStringLiteral("99999"), 1, "&username=99999&qtype=1", 113},
        {"empty user name", QString(), 0, "&username=&qtype=0", 113},
        {"unknown query kind", QStringLiteral("52013"), 2, "&username=52013&qtype=2", 204},
    };
    for (const MissCase& c : cases) {
        SCOPED_TRACE(c.name);
        env->reset();
        const TDataCallback_tag result = ask(c.text, c.kind);
        EXPECT_EQ(result.code, c.expected);
        EXPECT_EQ(result.value, c.kind);
        EXPECT_EQ(request.mUserData, fullUserData());
        EXPECT_EQ(result.userData, fullUserData());
        EXPECT_EQ(env->service().requestsFor(kPath).value(0).body,
                  "token=" + asker->token.toUtf8() + c.body);
    }

    // A broken reply changes nothing either.
    env->service().script(kPath, jsonBody(R"({"status":0,"msg":"ok","data":{"usertype":"x"}})"));
    // A usertype given as a string makes parsing fail with ERR_PARSE_REPLY.
    EXPECT_EQ(ask(QStringLiteral("52013"), 1).code, ERR_PARSE_REPLY);
    EXPECT_EQ(request.mUserData, fullUserData());
}

}  // namespace
