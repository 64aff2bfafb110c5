/*
 * These tests check Webapi_tokenLogin, which sends a saved token and account as a URL-encoded form
 * to the token-login path. On success it writes the member record held in GlobalValUtil. SetUp
 * resets the fake's state and stores an empty userinfo_tag in that global. start fills the token,
 * name, password and device id and then runs the request. The tests check the body order and
 * encoding, that a successful login replaces the whole previous record, and that refused or
 * unreadable replies leave the record exactly as it was.
 */
#include "tests/webapi/AccountTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_tokenLogin.h"

#include "core/GlobalValUtil.h"
#include "tests/fakeservice/operations/UserOperations.h"

#include <gtest/gtest.h>

using namespace AccountTestSupport;

namespace {

const QByteArray kPath = "/vd/user/token_login";

class TokenLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        // An empty record means no earlier member can show through in the checks.
        GlobalValUtil::instance()->mUserInfo.set(userinfo_tag());
    }

    // Reads a copy of the current record through get().
    static userinfo_tag currentMember() { return GlobalValUtil::instance()->mUserInfo.get(); }

    void start(Webapi_tokenLogin& login, const QString& token, const QString& username,
               const QString& password, const QString& deviceid = QStringLiteral("DEV1")) {
        login.mPara.token = token.toUtf8();
        login.mPara.username = username;
        login.mPara.password = password;
        login.mPara.deviceid = deviceid;
        login.Run();
    }

    WebapiTestEnvironment* env = nullptr;
    RecordingCallback callback;
};

struct BodyCase {
    const char* name;
    QByteArray token;
    QString username;
    QString password;
    QString deviceid;
    QString os;
    QString machineInfo;
    QByteArray body;
};

TEST_F(TokenLoginTest, SendsTokenOsAndTheSavedAccountEncodedInThatOrder) {
    // The second case shows the encoding: + becomes %2B, = %3D, & %26, % %25, a space %20 and
    // Chinese text its UTF-8 bytes; its empty machine description adds nothing at the end.
    const BodyCase cases[] = {
        {"plain values go out unchanged", "0a1b2c", "demo", "demo123", "BFEBFBFF000306A9", "Linux",
         "&SystemName=PC1&Model=M1",
         "token=0a1b2c&OS=Linux&username=demo&password=demo123&deviceid=BFEBFBFF000306A9"
         "&SystemName=PC1&Model=M1"},
        {"reserved characters and Chinese", "t+k=1", QStringLiteral(u"张伟"), "a&b=c+%", "dev 1",
         "Debian GNU/Linux 12 (bookworm)", "",
         "token=t%2Bk%3D1&OS=Debian%20GNU%2FLinux%2012%20%28bookworm%29"
         "&username=%E5%BC%A0%E4%BC%9F&password=a%26b%3Dc%2B%25&deviceid=dev%201"},
    };
    // MiscUtil values are changed while the guard exists.
    UtilStateGuard guard;
    Webapi_tokenLogin login(&callback);
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        env->reset();
        MiscUtil::instance()->osVersion = c.os;
        MiscUtil::instance()->machineInfo = c.machineInfo;
        // A scripted 203 refusal means no record is written, and only the sent body is under test.
        env->service().script(kPath, FakeReply::service(203, {}, "token invalid"));

        start(login, QString::fromUtf8(c.token), c.username, c.password, c.deviceid);

        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
        // Order is token, OS, username, password, deviceid, then the machine description as given.
        EXPECT_EQ(sent[0].body, c.body);
        const QMap<QString, QString> values = sent[0].formValues();
        // Decoding the pairs gives back every original value.
        EXPECT_EQ(values.value("token"), QString::fromUtf8(c.token));
        EXPECT_EQ(values.value("username"), c.username);
        EXPECT_EQ(values.value("password"), c.password);
        EXPECT_EQ(values.value("deviceid"), c.deviceid);
        EXPECT_EQ(callback.last().type, REQ_TOKEN_LOGIN);
        EXPECT_EQ(callback.last().code, 203);
    }
}

TEST_F(TokenLoginTest, ReplacesThePreviousMemberRecordAsAWhole) {
    // The last argument gives the member permission 7, which must reach the record.
    FakeMember* member = addMember(env->state(), QStringLiteral("saved"), QStringLiteral("pw"), 7);
    member->profile = QJsonObject{{"truename", QStringLiteral(u"李强")}, {"sex", 2}};
    const QString token = env->state().issueToken(member);
    userinfo_tag previous;
    // The previous record holds values the reply does not carry, so leftovers would show up.
    previous.userid = 1;
    previous.username = QStringLiteral("previous");
    previous.company = QStringLiteral("Previous Co");
    previous.title = QStringLiteral("old title");
    previous.refreshTime = 99;
    GlobalValUtil::instance()->mUserInfo.set(previous);

    Webapi_tokenLogin login(&callback);
    start(login, token, QStringLiteral("saved"), QStringLiteral("pw"));

    ASSERT_EQ(callback.count(), 1);
    EXPECT_EQ(callback.last().type, REQ_TOKEN_LOGIN);
    EXPECT_EQ(callback.last().code, 0);
    const userinfo_tag u = currentMember();
    EXPECT_EQ(u.userid, member->userId);
    EXPECT_EQ(u.username, QStringLiteral("saved"));
    EXPECT_EQ(u.truename, QStringLiteral(u"李强"));
    EXPECT_EQ(u.sex, 2);
    EXPECT_EQ(u.permission, 7);
    // Company and title are empty afterwards, so the reply replaced the old record instead of
    // merging into it.
    EXPECT_TRUE(u.company.isEmpty());
    EXPECT_TRUE(u.title.isEmpty());
    // refreshTime is 5 afterwards, not the previous 99.
    EXPECT_EQ(u.refreshTime, 5);
    // The service keeps the token it gave; a token login does not replace it.
    EXPECT_EQ(env->state().memberCopy(member->userId)->token, token);
}

struct RefusalCase {
    const char* name;
    QString token;
    QString username;
    QString password;
    qint32 status;
};

TEST_F(TokenLoginTest, ARefusedOrUnreadableReplyLeavesTheMemberRecordAlone) {
    FakeMember* member = addMember(env->state(), QStringLiteral("saved"), QStringLiteral("pw"));
    FakeMember* other = addMember(env->state(), QStringLiteral("other"), QStringLiteral("pw2"));
    const QString token = env->state().issueToken(member);
    const QString otherToken = env->state().issueToken(other);
    FakeMember* loggedOut = addMember(env->state(), QStringLiteral("gone"), QStringLiteral("pw3"));
    // The token is issued and then revoked, so it is a real but withdrawn token.
    const QString oldToken = env->state().issueToken(loggedOut);
    env->state().revokeToken(loggedOut);

    Webapi_tokenLogin login(&callback);
    // A first successful login sets the record every later case must leave unchanged.
    start(login, token, QStringLiteral("saved"), QStringLiteral("pw"));
    ASSERT_EQ(callback.last().code, 0);
    const userinfo_tag before = currentMember();

    // Expected statuses: 201 without a token, 203 for another member's or a revoked token, and 103
    // for a password that no longer matches.
    const RefusalCase cases[] = {
        {"no token", QString(), "saved", "pw", 201},
        {"another member's token", otherToken, "saved", "pw", 203},
        {"a token given up at logout", oldToken, "gone", "pw3", 203},
        {"password changed since it was saved", token, "saved", "old-pw", 103},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        start(login, c.token, c.username, c.password);
        EXPECT_EQ(callback.last().code, c.status);
        // The whole record is compared, not single fields.
        EXPECT_EQ(currentMember(), before);
    }

    // A reply for someone else that breaks off in "config" writes nothing either.
    FakeMember stranger;
    stranger.userId = 31337;
    stranger.userName = QStringLiteral("stranger");
    QJsonObject data = fakeAccountData(stranger);
    data.insert("config", QJsonObject{{"refreshTime", 1}});
    // The fake answers success with the stranger's data, so only the data decides the outcome.
    env->service().script(kPath, FakeReply::service(0, data));
    start(login, token, QStringLiteral("saved"), QStringLiteral("pw"));
    // The broken data gives ERR_PARSE_REPLY, and none of the stranger's values are written into
    // the record.
    EXPECT_EQ(callback.last().code, ERR_PARSE_REPLY);
    EXPECT_EQ(currentMember(), before);
}

}  // namespace
