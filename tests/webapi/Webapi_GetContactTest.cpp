/*
 * Tests the contact request against the fake web service: an asker with a token asks about a
 * poster created with fullProfile() and role 2. ask() writes the token and user id into the
 * parameters, runs once and returns the single callback. The tests check the parsed contact and
 * the form body, integers given either as numbers or as digit strings, and that a run which does
 * not succeed leaves the contact from the last success in place.
 */
#include "tests/support/QtPrinters.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/RegisterProfileTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_GetContact.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace RegisterProfileTestSupport;

const QByteArray kPath = "/vd/user/get_contact_info";

// What fullProfile() gives as contact data, for a poster of role 2.
CUserContact fullContact() {
    CUserContact c;
    c.telephone = QStringLiteral("02166668888");
    c.telephone2 = QStringLiteral("02166669999");
    c.cellphone = QStringLiteral("13812345678");
    c.mphone1Type = 1;
    c.mobilephone2 = QStringLiteral("13912345678");
    c.mphone2Type = 2;
    c.mobilephone3 = QStringLiteral("13712345678");
    c.mphone3Type = 3;
    c.refundRule = QStringLiteral("提前一天取消");
    c.balanceCycle = QStringLiteral("月结");
    c.promise = 1;
    c.userCode = 52013;
    c.role = 2;
    c.title = QStringLiteral("金牌会员");
    return c;
}

class GetContactRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        asker = addMemberWithToken(env->state(), QStringLiteral("asker"));
        // Only the poster gets the full profile and role 2, which is where fullContact's values
        // come from.
        poster = addMemberWithToken(env->state(), QStringLiteral("poster"), fullProfile(), 2);
    }

    // Writes token and userid into mPara directly rather than through SetPara, and clears the
    // recording so the returned callback belongs to this run.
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
    Webapi_GetContact request{&callback};
};

TEST_F(GetContactRequestTest, FillsTheWholeContactAndHandsOnTheThreeTelephones) {
    const TDataCallback_tag result = ask(poster->userId);

    EXPECT_EQ(result.type, REQ_GET_CONTACT);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(request.mContact, fullContact());
    // Of the contact, only the three telephone numbers go into the callback's user; all other user
    // fields and userData stay default.
    userinfo_tag expectedUser;
    expectedUser.telephone = QStringLiteral("02166668888");
    expectedUser.telephone2 = QStringLiteral("02166669999");
    expectedUser.cellphone = QStringLiteral("13812345678");
    EXPECT_EQ(result.user, expectedUser);
    EXPECT_EQ(result.userData, CUserData());

    const QList<FakeRequest> sent = env->service().requestsFor(kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    // The form body carries the asker's token and the poster's id as decimal text.
    EXPECT_EQ(sent[0].body,
              "token=" + asker->token.toUtf8() + "&userid=" + QByteArray::number(poster->userId));
}

TEST_F(GetContactRequestTest, IntegersReadAsNumbersOrDigitStringsAlike) {
    // Every integer field, and status itself, may come as a digit string; mphone2Type comes as a
    // bare number so both forms appear in one reply.
    env->service().script(
        kPath,
        jsonBody(R"({"status":"0","msg":"ok","data":{"telephone":"1","telephone2":"2",)"
                 R"("cellphone":"3","mphone1Type":"1","mobilephone2":"4","mphone2Type":2,)"
                 R"("mobilephone3":"5","mphone3Type":"3","refundRule":"r","balanceCycle":"b",)"
                 R"("promise":"0","userCode":"10001","role":"3","title":"t"}})"));
    ASSERT_EQ(ask(poster->userId).code, 0);
    EXPECT_EQ(request.mContact.mphone1Type, 1);
    EXPECT_EQ(request.mContact.mphone2Type, 2);
    EXPECT_EQ(request.mContact.mphone3Type, 3);
    EXPECT_EQ(request.mContact.userCode, 10001);
    EXPECT_EQ(request.mContact.role, 3);
}

TEST_F(GetContactRequestTest, ARunThatDoesNotSucceedLeavesTheLastContactWhole) {
    ASSERT_EQ(ask(poster->userId).code, 0);
    // A complete valid reply whose values all differ from fullContact; each case removes or spoils
    // one field, so a reply accepted even in part would show up in mContact.
    QString full = QStringLiteral(
        R"({"status":0,"msg":"ok","data":{"telephone":"x1","telephone2":"x2","cellphone":"x3",)"
        R"("mphone1Type":1,"mobilephone2":"x4","mphone2Type":1,"mobilephone3":"x5",)"
        R"("mphone3Type":1,"refundRule":"x","balanceCycle":"x","promise":0,"userCode":1,)"
        R"("role":1,"title":"x"}})");
    struct ReplyCase {
        const char* name;
        std::optional<QString> body;  // none: the operation itself answers
        qint32 userId;
        qint32 expected;
    };
    // With no scripted reply, the fake service itself answers for user 99999, and its status 105
    // comes back as the code. A refusal with status 113 and no data passes its status through the
    // same way. A missing field, a type that is no number, or data given as a string gives
    // ERR_PARSE_REPLY.
    const ReplyCase cases[] = {
        {"unknown poster", std::nullopt, 99999, 105},
        {"title missing", QString(full).replace(QStringLiteral(",\"title\":\"x\""), QString()), 1,
         ERR_PARSE_REPLY},
        {"shift not a number",
         QString(full).replace(QStringLiteral("\"mphone3Type\":1"),
                               QStringLiteral("\"mphone3Type\":\"night\"")),
         1, ERR_PARSE_REPLY},
        {"data a string", QStringLiteral(R"({"status":0,"msg":"ok","data":"x"})"), 1,
         ERR_PARSE_REPLY},
        {"no msg", QString(full).replace(QStringLiteral("\"msg\":\"ok\","), QString()), 1,
         ERR_PARSE_REPLY},
        {"refusal without data", QStringLiteral(R"({"status":113,"msg":"gone"})"), 1, 113},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.body)
            env->service().script(kPath, jsonBody(c.body->toUtf8()));
        const TDataCallback_tag result = ask(c.userId);
        EXPECT_EQ(result.code, c.expected);
        // The callback still carries the cellphone from the earlier success, not a blank one.
        EXPECT_EQ(request.mContact, fullContact());
        EXPECT_EQ(result.user.cellphone, QStringLiteral("13812345678"));
    }
}

}  // namespace
