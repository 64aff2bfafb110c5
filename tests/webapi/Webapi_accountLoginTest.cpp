/*
 * Tests the login request end to end against the shared fake service. Each test seeds members or
 * scripts a reply, passes the typed values to SetPara, runs the request, and then checks four
 * things: what the service received, what the callback recorded, the request's mToken, mUserName
 * and mPassword, and the global member record held by GlobalValUtil. A successful login is
 * compared field by field with the member the fixture seeded. A refused or unreadable reply must
 * leave the token and record from an earlier successful login untouched. A last test searches the
 * log of one exchange for the password and the token.
 */
#include "tests/webapi/AccountTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_accountLogin.h"

#include "core/GlobalValUtil.h"
#include "tests/fakeservice/operations/UserOperations.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace AccountTestSupport;

namespace {

// Path the fake service sees for login; scripted replies and recorded requests are looked up by
// it.
const QByteArray kPath = "/vd/user/login";

class AccountLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        // Stops the test before its body if the shared environment could not start, so no test
        // runs against a missing service.
        ASSERT_TRUE(env->ok());
        // Each test starts from fresh service state, so members added in one test are unknown to
        // the next.
        env->resetState();
        // Empties the global member record, so a comparison with currentMember sees only what this
        // test's logins wrote.
        GlobalValUtil::instance()->mUserInfo.set(userinfo_tag());
    }

    // Tests take a copy of the whole record and compare it with == rather than field by field.
    static userinfo_tag currentMember() { return GlobalValUtil::instance()->mUserInfo.get(); }

    // A member with a full profile, bound to no device.
    FakeMember* addProfiledMember() {
        // The last argument becomes the record's permission; the success test expects 31 there.
        FakeMember* member =
            addMember(env->state(), QStringLiteral("carrier"), QStringLiteral("pw-123"), 31);
        member->role = 3;
        member->isAuth = 1;
        // The service sends these back in the login reply's data, and the success test expects
        // each one in the global record.
        member->profile = QJsonObject{
            {"usertype", 3},
            {"truename", QStringLiteral(u"张伟")},
            {"sex", 1},
            {"idnumber", "310101199001011234"},
            {"province", QStringLiteral(u"上海")},
            {"city", QStringLiteral(u"上海")},
            {"telephone", "021-66668888"},
            {"telephone2", "021-66669999"},
            {"cellphone", "13812345678"},
            {"mphone1Type", 2},
            {"mobilephone2", "13900000002"},
            {"mphone2Type", 3},
            {"mobilephone3", "13900000003"},
            {"mphone3Type", 1},
            {"addr", QStringLiteral(u"浦东新区 1 号")},
            {"company", QStringLiteral(u"上海远航物流有限公司")},
            {"companyurl", "https://example.com/a?b=c&d"},
            {"refundRule", QStringLiteral(u"提前一天")},
            {"balanceCycle", QStringLiteral(u"月结")},
            {"promise", 1},
            {"userCode", 880001},
            {"title", QStringLiteral(u"金牌会员")},
        };
        // These come back inside the reply's config object and land in refreshTime,
        // viewAdminRepeat and scrollTimeout.
        member->config =
            QJsonObject{{"refreshTime", 7}, {"viewAdminRepeat", 1}, {"scrollTimeout", 120}};
        return member;
    }

    WebapiTestEnvironment* env = nullptr;
    // Collects every result delivered to it; last() is the newest.
    RecordingCallback callback;
};

// Inputs of one login, the OS and machine description written into MiscUtil before the run, and
// the exact form body expected.
struct BodyCase {
    const char* name;
    QString username;
    QByteArray password;
    QByteArray deviceid;
    QString os;
    QString machineInfo;
    QByteArray body;
};

TEST_F(AccountLoginTest, SendsEveryValueEncodedAndTheMachineDescriptionAsItIs) {
    // Traced from the second case: "a&b=c" goes out as a%26b%3Dc, "+" as %2B, "%" as %25 and a
    // space as %20. The machine description is appended raw, so the "%26" in the third case is not
    // encoded a second time.
    const BodyCase cases[] = {
        {"plain values go out unchanged", "demo", "demo123", "BFEBFBFF000306A9", "Linux",
         "&SystemName=PC1&SerialNumber=S1&Model=M1",
         "username=demo&password=demo123&deviceid=BFEBFBFF000306A9&OS=Linux"
         "&SystemName=PC1&SerialNumber=S1&Model=M1"},
        {"no machine description: the body ends with the OS text", "a&b=c", "p+w%d&x=y", "dev 1",
         "Debian GNU/Linux 12 (bookworm)", "",
         "username=a%26b%3Dc&password=p%2Bw%25d%26x%3Dy&deviceid=dev%201"
         "&OS=Debian%20GNU%2FLinux%2012%20%28bookworm%29"},
        {"Chinese text", QStringLiteral(u"张伟"), QStringLiteral(u"密码").toUtf8(),
         QStringLiteral(u"设备 1").toUtf8(), "Linux", "&Model=WD%26Co",
         "username=%E5%BC%A0%E4%BC%9F&password=%E5%AF%86%E7%A0%81"
         "&deviceid=%E8%AE%BE%E5%A4%87%201&OS=Linux&Model=WD%26Co"},
    };
    // Held for the whole loop, which overwrites MiscUtil fields that other tests also read.
    UtilStateGuard guard;
    // One request object serves every case, with SetPara replacing its inputs each round.
    Webapi_accountLogin login(&callback);
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous round's request, so requestsFor returns only this round's.
        env->reset();
        MiscUtil::instance()->osVersion = c.os;
        MiscUtil::instance()->machineInfo = c.machineInfo;
        // A refusal keeps the global record unchanged. Code 113 on the callback then shows that
        // the reply was read, while the checks look only at the outgoing request.
        env->service().script(kPath, FakeReply::service(113, {}, "no such user"));

        login.SetPara(c.username, c.password, c.deviceid);
        login.Run();

        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
        // A byte-for-byte comparison also fixes the field order: username, password, deviceid, OS,
        // then the machine description.
        EXPECT_EQ(sent[0].body, c.body);
        // Decoding the sent form must give back the typed values, so the encoding is reversible
        // for every case.
        const QMap<QString, QString> values = sent[0].formValues();
        EXPECT_EQ(values.value("username"), c.username);
        EXPECT_EQ(values.value("password"), QString::fromUtf8(c.password));
        EXPECT_EQ(values.value("deviceid"), QString::fromUtf8(c.deviceid));
        EXPECT_EQ(values.value("OS"), c.os);
        EXPECT_EQ(callback.last().type, REQ_LOGIN);
        EXPECT_EQ(callback.last().code, 113);
    }
}

// A success reports code 0 with empty extras. It keeps the service's token and rebuilds the global
// record from the reply, except for the fields the reply does not carry.
TEST_F(AccountLoginTest, ASuccessfulLoginFillsTheWholeMemberRecordAndKeepsTheToken) {
    const FakeMember* member = addProfiledMember();
    // A registration input leaves these two behind; a login reply does not carry them.
    GlobalValUtil::instance()->mUserInfo.update([](userinfo_tag& u) {
        u.deviceid = QStringLiteral("dev-kept");
        u.password = QStringLiteral("pw-kept");
        // The reply carries a company, so this value must be replaced, while deviceid and password
        // must survive.
        u.company = QStringLiteral("previous member's company");
    });
    Webapi_accountLogin login(&callback);
    login.SetPara(QStringLiteral("carrier"), "pw-123", "BFEBFBFF000306A9");

    login.Run();

    ASSERT_EQ(callback.count(), 1);
    const TDataCallback_tag result = callback.last();
    EXPECT_EQ(result.type, REQ_LOGIN);
    EXPECT_EQ(result.code, 0);
    // On success newId and text stay at their defaults.
    EXPECT_EQ(result.newId, 0);
    EXPECT_TRUE(result.text.isEmpty());

    // The token the service stored for the member must be the one the request kept.
    const FakeMember stored = *env->state().memberCopy(member->userId);
    EXPECT_FALSE(stored.token.isEmpty());
    EXPECT_EQ(login.mToken, stored.token);
    EXPECT_EQ(login.mUserName, QStringLiteral("carrier"));
    EXPECT_EQ(login.mPassword, "pw-123");

    // Profile fields come from the reply. Userid, role and permission come from the member, and
    // username from the login. Deviceid and password are the ones set before the run, not the ones
    // passed to SetPara.
    userinfo_tag expected;
    expected.usertype = 3;
    expected.truename = QStringLiteral(u"张伟");
    expected.province = QStringLiteral(u"上海");
    expected.city = QStringLiteral(u"上海");
    expected.telephone = QStringLiteral("021-66668888");
    expected.telephone2 = QStringLiteral("021-66669999");
    expected.cellphone = QStringLiteral("13812345678");
    expected.mphone1Type = 2;
    expected.mobilephone2 = QStringLiteral("13900000002");
    expected.mphone2Type = 3;
    expected.mobilephone3 = QStringLiteral("13900000003");
    expected.mphone3Type = 1;
    expected.addr = QStringLiteral(u"浦东新区 1 号");
    expected.company = QStringLiteral(u"上海远航物流有限公司");
    expected.companyurl = QStringLiteral("https://example.com/a?b=c&d");
    expected.isauth = 1;
    expected.refundRule = QStringLiteral(u"提前一天");
    expected.balanceCycle = QStringLiteral(u"月结");
    expected.promise = 1;
    expected.userCode = 880001;
    expected.refreshTime = 7;
    expected.viewAdminRepeat = 1;
    expected.scrollTimeout = 120;
    expected.title = QStringLiteral(u"金牌会员");
    expected.userid = member->userId;
    expected.deviceid = QStringLiteral("dev-kept");
    expected.username = QStringLiteral("carrier");
    expected.sex = 1;
    expected.idnumber = QStringLiteral("310101199001011234");
    expected.password = QStringLiteral("pw-kept");
    expected.role = 3;
    expected.permission = 31;
    // Whole-record equality: a field left from before, or one missing from the reply, fails here.
    EXPECT_EQ(currentMember(), expected);
}

// Typed inputs and the status the fake service answers them with.
struct RefusalCase {
    const char* name;
    QString username;
    QByteArray password;
    QByteArray deviceid;
    qint32 status;
};

TEST_F(AccountLoginTest, ARefusedLoginKeepsTokenAndMemberAndRemembersWhatWasTyped) {
    FakeMember* member = addProfiledMember();
    // Without a fourth argument the member gets addMember's default permission.
    FakeMember* stopped = addMember(env->state(), QStringLiteral("stopped"), "pw");
    stopped->disabled = true;
    FakeMember* bound = addMember(env->state(), QStringLiteral("bound"), "pw");
    // Bound to a device other than the one sent, so the service refuses with 104.
    bound->deviceId = QStringLiteral("OTHERDEVICE00001");
    // The last case has the right password but an empty device id; it is still refused, with 106.
    const RefusalCase cases[] = {
        {"wrong password", "carrier", "wrong", "BFEBFBFF000306A9", 103},
        {"unknown user", "nobody", "pw", "BFEBFBFF000306A9", 113},
        {"stopped account", "stopped", "pw", "BFEBFBFF000306A9", 112},
        {"account bound to another device", "bound", "pw", "BFEBFBFF000306A9", 104},
        {"no device id", "carrier", "pw-123", "", 106},
    };
    Webapi_accountLogin login(&callback);
    // A first successful login sets the token and record that every refusal below must leave
    // alone.
    login.SetPara(QStringLiteral("carrier"), "pw-123", "BFEBFBFF000306A9");
    login.Run();
    ASSERT_EQ(callback.last().code, 0);
    const QString token = login.mToken;
    const userinfo_tag before = currentMember();
    ASSERT_EQ(before.userid, member->userId);

    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        login.SetPara(c.username, c.password, c.deviceid);
        login.Run();
        EXPECT_EQ(callback.last().type, REQ_LOGIN);
        EXPECT_EQ(callback.last().code, c.status);
        EXPECT_EQ(login.mToken, token);
        // mUserName and mPassword follow what SetPara was given, even when the login is refused.
        EXPECT_EQ(login.mUserName, c.username);
        EXPECT_EQ(login.mPassword, c.password);
        // The record keeps every field of the first member, none cleared by the refusal.
        EXPECT_EQ(currentMember(), before);
    }
    // The token the first login got still works at the service.
    EXPECT_NE(env->state().memberByToken(token), nullptr);
}

// A login reply for a member, changed by `edit` before it is sent.
template <typename Edit>
FakeReply editedReply(const FakeMember& member, Edit edit) {
    // Starts from the data the fake service would send for this member.
    QJsonObject data = fakeAccountData(member);
    QJsonObject envelope{{"status", 0}, {"msg", "ok"}};
    // The edit may change the envelope, the data or both. Clearing the data is how the "no data"
    // case drops the member entirely.
    edit(envelope, data);
    // An emptied data object is left out, not sent as {}.
    if (!data.isEmpty())
        envelope.insert("data", data);
    // Always HTTP 200, so every failure comes from the JSON content.
    return FakeReply::json(200, envelope);
}

struct BrokenReplyCase {
    const char* name;
    FakeReply reply;
};

TEST_F(AccountLoginTest, AReplyThatDoesNotReadWhollyChangesNeitherMemberNorToken) {
    FakeMember* member = addProfiledMember();
    Webapi_accountLogin login(&callback);
    login.SetPara(QStringLiteral("carrier"), "pw-123", "BFEBFBFF000306A9");
    // The first run succeeds against the seeded member; later runs reuse the same SetPara values
    // against the scripted replies.
    login.Run();
    ASSERT_EQ(callback.last().code, 0);
    const QString token = login.mToken;
    const userinfo_tag before = currentMember();

    // The next replies are for someone else, broken at different places.
    FakeMember other;
    other.userId = 777;
    other.userName = QStringLiteral("other");
    other.token = QStringLiteral("othertoken");
    other.profile = QJsonObject{{"company", "Other Co"}, {"title", "other"}};
    // Each case breaks exactly one thing a full read needs, from the outer JSON down to single
    // data members. Every one must end in ERR_PARSE_REPLY.
    const BrokenReplyCase cases[] = {
        {"not JSON", FakeReply::raw(200, "<html>maintenance</html>")},
        {"no msg", editedReply(other, [](QJsonObject& e, QJsonObject&) { e.remove("msg"); })},
        {"status not a number",
         editedReply(other, [](QJsonObject& e, QJsonObject&) { e["status"] = "ok"; })},
        {"no data", editedReply(other, [](QJsonObject&, QJsonObject& d) { d = {}; })},
        {"data without config",
         editedReply(other, [](QJsonObject&, QJsonObject& d) { d.remove("config"); })},
        {"config without scrollTimeout", editedReply(other,
                                                     [](QJsonObject&, QJsonObject& d) {
                                                         QJsonObject config =
                                                             d["config"].toObject();
                                                         config.remove("scrollTimeout");
                                                         d["config"] = config;
                                                     })},
        {"userid null", editedReply(other, [](QJsonObject&, QJsonObject& d) { d["userid"] = {}; })},
        {"permission not an integer",
         editedReply(other, [](QJsonObject&, QJsonObject& d) { d["permission"] = "all"; })},
        {"no title", editedReply(other, [](QJsonObject&, QJsonObject& d) { d.remove("title"); })},
        {"no token", editedReply(other, [](QJsonObject&, QJsonObject& d) { d.remove("token"); })},
    };
    for (const BrokenReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts the next reply; the request keeps the parameters from the first SetPara.
        env->service().script(kPath, c.reply);
        login.Run();
        EXPECT_EQ(callback.last().code, ERR_PARSE_REPLY);
        EXPECT_EQ(login.mToken, token);
        // No partial update: even when only title or token is missing, fields read before the
        // fault must not appear.
        EXPECT_EQ(currentMember(), before);
    }
    EXPECT_EQ(currentMember().userid, member->userId);
}

TEST_F(AccountLoginTest, NumbersGivenAsTextReadLikeNumbers) {
    // This member exists only in the scripted reply; it is never added to the service state.
    FakeMember member;
    member.userId = 4321;
    member.userName = QStringLiteral("textual");
    member.token = QStringLiteral("tok-4321");
    member.role = 3;
    // Status, userid, role and all three config values are sent as digit strings instead of
    // numbers.
    env->service().script(kPath, editedReply(member, [](QJsonObject& e, QJsonObject& d) {
                              e["status"] = "0";
                              d["userid"] = "4321";
                              d["role"] = "3";
                              d["config"] = QJsonObject{{"refreshTime", "9"},
                                                        {"viewAdminRepeat", "0"},
                                                        {"scrollTimeout", "60"}};
                          }));
    Webapi_accountLogin login(&callback);
    login.SetPara(QStringLiteral("textual"), "pw", "dev");
    login.Run();

    EXPECT_EQ(callback.last().code, 0);
    EXPECT_EQ(login.mToken, QStringLiteral("tok-4321"));
    const userinfo_tag u = currentMember();
    // "4321" is read as 4321, like the other numbers sent as text.
    EXPECT_EQ(u.userid, 4321);
    EXPECT_EQ(u.role, 3);
    EXPECT_EQ(u.refreshTime, 9);
    EXPECT_EQ(u.scrollTimeout, 60);
}

TEST_F(AccountLoginTest, NeitherPasswordNorTokenReachesTheLogInClear) {
    addMember(env->state(), QStringLiteral("secretive"), QStringLiteral("S3cr3t-pw"));
    // Log position before the run; logSince and countLogLines look only at what comes after it.
    const qint64 mark = env->logMark();
    Webapi_accountLogin login(&callback);
    login.SetPara(QStringLiteral("secretive"), "S3cr3t-pw", "BFEBFBFF000306A9");
    login.Run();
    ASSERT_EQ(callback.last().code, 0);
    ASSERT_FALSE(login.mToken.isEmpty());

    const QByteArray log = env->logSince(mark);
    // The exchange was logged (the request and the reply), only without the secrets.
    EXPECT_GE(env->countLogLines(mark, "DEBUG", "LOG_DATA", "username=secretive"), 1) << log.data();
    // A DEBUG LOG_DATA line with "userid" shows the reply body was logged.
    EXPECT_GE(env->countLogLines(mark, "DEBUG", "LOG_DATA", "\"userid\""), 1) << log.data();
    EXPECT_FALSE(log.contains("S3cr3t-pw")) << log.data();
    // The token is known only after the run, so the check uses the value the request kept.
    EXPECT_FALSE(log.contains(login.mToken.toUtf8())) << log.data();
}

}  // namespace
