/*
 * Tests Webapi_UpdateUserinfo, which takes an UpdateUserinfoPara through SetPara and posts the
 * token, a userid and only the fields that pass its checks. It reports how many fields the service
 * took in the callback's value and in mResult. The userid comes from the global current user, not
 * from the record. The fixture therefore saves that global record, logs in the member with
 * fullProfile() and restores the saved record in TearDown. Tests check the body sent, the masked
 * debug log and the profile the fake service stores.
 */
#include "core/GlobalValUtil.h"
#include "tests/support/QtPrinters.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/RegisterProfileTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_UpdateUserinfo.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace RegisterProfileTestSupport;

const QByteArray kPath = "/vd/user/update_userinfo";

class UpdateUserinfoRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        member = addMemberWithToken(env->state(), QStringLiteral("member"), fullProfile());
        other = addMemberWithToken(env->state(), QStringLiteral("other"));
        savedUser = GlobalValUtil::instance()->mUserInfo.get();
        logIn(member);
    }

    void TearDown() override { GlobalValUtil::instance()->mUserInfo.set(savedUser); }

    // The current member record as a login would have left it.
    void logIn(const FakeMember* who) {
        // Changes only userid and username of the global record through update(), leaving its
        // other fields as they were.
        GlobalValUtil::instance()->mUserInfo.update([who](userinfo_tag& user) {
            user.userid = who->userId;
            user.username = who->userName;
        });
    }

    // Clears the callback so that one Run yields exactly one entry. The request is reused, so
    // mResult carries over between calls.
    TDataCallback_tag update(const UpdateUserinfoPara& para) {
        callback.clear();
        request.SetPara(para);
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        return callback.last();
    }

    UpdateUserinfoPara withToken() const {
        UpdateUserinfoPara para;
        para.token = member->token.toUtf8();
        return para;
    }

    QByteArray bodyStart() const {
        return "token=" + member->token.toUtf8() + "&userid=" + QByteArray::number(member->userId);
    }

    WebapiTestEnvironment* env = nullptr;
    FakeMember* member = nullptr;
    FakeMember* other = nullptr;
    userinfo_tag savedUser;
    RecordingCallback callback;
    Webapi_UpdateUserinfo request{&callback};
};

TEST_F(UpdateUserinfoRequestTest, PhoneNumbersAreLoggedOnlyMasked) {
    UpdateUserinfoPara para = withToken();
    para.phone1 = QStringLiteral("02170001111");
    para.phone2 = QStringLiteral("02170002222");
    para.mobilephone = QStringLiteral("13870003333");
    para.mobilephone2 = QStringLiteral("13970004444");
    para.mobilephone3 = QStringLiteral("13770005555");
    para.mphone1Type = 2;
    // Marks the current end of the log so that only lines written by this update are counted and
    // searched.
    const qint64 mark = env->logMark();

    ASSERT_EQ(update(para).code, 0);

    // Exactly one DEBUG LOG_DATA line with the url is written. It must hide all five numbers and
    // the token, yet keep field names, masked values as ****** and the non-secret mphone1Type.
    ASSERT_EQ(env->countLogLines(mark, "DEBUG", "LOG_DATA", "url="), 1);
    const QByteArray log = env->logSince(mark);
    const QByteArray token = member->token.toUtf8();
    for (const char* secret : {"02170001111", "02170002222", "13870003333", "13970004444",
                               "13770005555", token.constData()})
        EXPECT_FALSE(log.contains(secret)) << secret;
    for (const char* kept : {"phone1=******", "mobilephone3=******", "mphone1Type=2"})
        EXPECT_TRUE(log.contains(kept)) << kept;
}

TEST_F(UpdateUserinfoRequestTest, SendsOnlyTheFieldsThatPassTheirChecks) {
    struct FieldCase {
        const char* name;
        std::function<void(UpdateUserinfoPara&)> fill;
        QByteArray rest;  // the body after token and user id
    };
    // Each case starts from a record holding only the token, so fields it leaves unset must not
    // appear; rest is everything after token and userid.
    const FieldCase cases[] = {
        {"nothing changed", [](UpdateUserinfoPara&) {}, ""},
        {"landline of 7 left out, of 8 sent",
         [](UpdateUserinfoPara& p) {
             // phone1 has 7 characters and is dropped, while phone2 has 8 and is sent. The
             // 11-character landlines of the last case are sent too.
             p.phone1 = QStringLiteral("6666888");
             p.phone2 = QStringLiteral("66668888");
         },
         "&phone2=66668888"},
        {"mobiles of 10 and 12 left out, 11 of any characters sent",
         [](UpdateUserinfoPara& p) {
             // A mobile needs exactly 11 characters of any kind. Those of 10 and 12 are dropped,
             // and the space inside the 11-character one is sent as %20.
             p.mobilephone = QStringLiteral("1381234567");
             p.mobilephone2 = QStringLiteral("abc defghij");
             p.mobilephone3 = QStringLiteral("138123456789");
         },
         "&mobilephone2=abc%20defghij"},
        {"lengths counted in UTF-16 units",
         [](UpdateUserinfoPara& p) {
             // The emoji counts as two UTF-16 units, so phone1 reaches 8 and mobilephone 11, and
             // both are sent. mobilephone2 reaches 12 and is dropped. The emoji itself goes out as
             // four UTF-8 bytes.
             p.phone1 = QStringLiteral("021666😀");            // 8 units
             p.mobilephone = QStringLiteral("138123456😀");    // 11 units
             p.mobilephone2 = QStringLiteral("1381234567😀");  // 12 units
         },
         "&phone1=021666%F0%9F%98%80&mobilephone=138123456%F0%9F%98%80"},
        {"member type and shifts 1 to 3 sent, 0, 4 and -1 left out",
         [](UpdateUserinfoPara& p) {
             // usertype and the shift types are sent only for 1 to 3, so the 4 and the -1 are
             // dropped here. The next case shows usertype 4 dropped, and the unset shifts are
             // never sent.
             p.usertype = 2;
             p.mphone1Type = 4;
             p.mphone2Type = 3;
             p.mphone3Type = -1;
         },
         "&usertype=2&mphone2Type=3"},
        {"member type 4 and shift 0 left out",
         [](UpdateUserinfoPara& p) {
             p.usertype = 4;
             p.mphone1Type = 1;
         },
         "&mphone1Type=1"},
        {"a blank refund rule is sent, an empty cycle is not",
         [](UpdateUserinfoPara& p) { p.refundRule = QStringLiteral(" "); }, "&refundRule=%20"},
        {"form characters and Chinese text stay inside their value",
         [](UpdateUserinfoPara& p) {
             // &, =, + and % are escaped so they stay inside refundRule's value, and the Chinese
             // balanceCycle goes out as UTF-8 percent escapes.
             p.refundRule = QStringLiteral("a&b=c+d%");
             p.balanceCycle = QStringLiteral("月结");
         },
         "&refundRule=a%26b%3Dc%2Bd%25&balanceCycle=%E6%9C%88%E7%BB%93"},
        {"every field, in the record's order",
         [](UpdateUserinfoPara& p) {
             // With every field valid, the body lists all eleven in a fixed order, usertype first
             // and balanceCycle last.
             p.usertype = 1;
             p.phone1 = QStringLiteral("02166668888");
             p.phone2 = QStringLiteral("02166669999");
             p.mobilephone = QStringLiteral("13812345678");
             p.mphone1Type = 1;
             p.mobilephone2 = QStringLiteral("13912345678");
             p.mphone2Type = 2;
             p.mobilephone3 = QStringLiteral("13712345678");
             p.mphone3Type = 3;
             p.refundRule = QStringLiteral("r");
             p.balanceCycle = QStringLiteral("b");
         },
         "&usertype=1&phone1=02166668888&phone2=02166669999&mobilephone=13812345678"
         "&mphone1Type=1&mobilephone2=13912345678&mphone2Type=2&mobilephone3=13712345678"
         "&mphone3Type=3&refundRule=r&balanceCycle=b"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        env->reset();
        UpdateUserinfoPara para = withToken();
        c.fill(para);

        const TDataCallback_tag result = update(para);

        EXPECT_EQ(result.type, REQ_UPDATE_USERINFO);
        EXPECT_EQ(result.code, 0);
        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(sent[0].body, bodyStart() + c.rest);
        // The service counts the fields it took.
        EXPECT_EQ(result.value, sent[0].formPairs().size() - 2);
        // mResult holds the same count as the callback value; in the every-field case that count
        // is 11.
        EXPECT_EQ(request.mResult, result.value);
    }
}

TEST_F(UpdateUserinfoRequestTest, TheServiceKeepsTheNewValuesOfTheLoggedInMember) {
    UpdateUserinfoPara para = withToken();
    para.phone2 = QStringLiteral("01088886666");
    para.mobilephone3 = QStringLiteral("13500001111");
    para.mphone3Type = 2;
    para.refundRule = QStringLiteral("不退&不换");

    ASSERT_EQ(update(para).code, 0);

    // The service stores phone2 under telephone2 and phone1 under telephone, so the profile keys
    // differ from the form names.
    EXPECT_EQ(member->profile.value("telephone2").toString(), "01088886666");
    EXPECT_EQ(member->profile.value("mobilephone3").toString(), "13500001111");
    EXPECT_EQ(member->profile.value("mphone3Type").toInt(), 2);
    EXPECT_EQ(member->profile.value("refundRule").toString(), QStringLiteral("不退&不换"));
    // Fields left out stay as they were.
    EXPECT_EQ(member->profile.value("telephone").toString(), "02166668888");
    EXPECT_EQ(member->profile.value("balanceCycle").toString(), QStringLiteral("月结"));
    // Four fields were sent (phone2, mobilephone3, mphone3Type and refundRule), and the service
    // reports taking all four.
    EXPECT_EQ(request.mResult, 4);
}

TEST_F(UpdateUserinfoRequestTest, TheUserIdComesFromTheCurrentMemberNotFromTheRecord) {
    // The global user now names other while the token still belongs to member, so the body carries
    // other's id.
    logIn(other);
    UpdateUserinfoPara para = withToken();
    para.refundRule = QStringLiteral("r");

    const TDataCallback_tag result = update(para);

    EXPECT_EQ(env->service().requestsFor(kPath).value(0).formValues().value("userid"),
              QString::number(other->userId));
    // The service refuses to change another member's profile with this token.
    EXPECT_EQ(result.code, 205);
    // refundRule keeps the value from fullProfile(), so the refusal changed nothing.
    EXPECT_EQ(member->profile.value("refundRule").toString(), QStringLiteral("提前一天取消"));
}

TEST_F(UpdateUserinfoRequestTest, AFailedUpdateKeepsTheLastAnswer) {
    UpdateUserinfoPara para = withToken();
    para.refundRule = QStringLiteral("r");
    para.balanceCycle = QStringLiteral("b");
    // Sending two fields gives a value of 2, which every failure below must leave in place.
    ASSERT_EQ(update(para).value, 2);

    struct FailCase {
        const char* name;
        std::optional<FakeReply> reply;  // none: the operation itself answers
        QByteArray token;
        qint32 expected;
    };
    const FailCase cases[] = {
        {"token unknown", std::nullopt, "stale-token", 203},
        {"no token", std::nullopt, "", 201},
        {"answer not a number", jsonBody(R"({"status":0,"msg":"ok","data":"two"})"),
         member->token.toUtf8(), ERR_PARSE_REPLY},
        {"not JSON", jsonBody("oops"), member->token.toUtf8(), ERR_PARSE_REPLY},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply)
            env->service().script(kPath, *c.reply);
        para.token = c.token;
        const TDataCallback_tag result = update(para);
        EXPECT_EQ(result.type, REQ_UPDATE_USERINFO);
        EXPECT_EQ(result.code, c.expected);
        EXPECT_EQ(result.value, 2);
        EXPECT_EQ(request.mResult, 2);
    }
}

}  // namespace
