/*
 * Tests the account recovery request. mOperation selects one of four sub-operations, each posting
 * to its own path: phone lookup, code request, account list, and device unbinding. The fixture
 * does four things. It fixes the device id through a subclass, sets the OS and machine info in
 * MiscUtil, and saves MiscUtil's shared foundAccounts list so TearDown can restore it. It also
 * seeds three members, two of them reachable by the same number. Every result comes back with type
 * REQ_FIND_ACCOUNT and the sub-operation in value. Only a successful account-list reply whose data
 * is an array of readable accounts replaces foundAccounts.
 */
#include "tests/support/QtPrinters.h"
#include "tests/webapi/AccountTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/RegisterProfileTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_FindAccout.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace RegisterProfileTestSupport;

const QString kPhone = QStringLiteral("13900001111");

// The recovery request with the device id it names fixed by the test.
class FixedDeviceFindAccout : public Webapi_FindAccout {
public:
    using Webapi_FindAccout::Webapi_FindAccout;
    QString deviceId;

protected:
    QString CurrentDeviceId() const override { return deviceId; }
};

// The accounts as comparable text, "id username password" each.
QStringList describe(const QList<Account>& accounts) {
    QStringList out;
    for (const Account& a : accounts)
        out.append(QStringLiteral("%1 %2 %3").arg(a.id).arg(a.username, a.password));
    return out;
}

class FindAccoutRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        // Built here rather than as a plain member, so it is made only after get() has set up the
        // core singletons.
        utilGuard.emplace();
        util = MiscUtil::instance();
        util->osVersion = QStringLiteral("Linux 6.1");
        // The leading "&" and the already-encoded "%20" show up verbatim at the end of the
        // code-request body. This shows the machine info is appended unencoded.
        util->machineInfo = QStringLiteral("&Model=Disk%20A");
        // foundAccounts is shared singleton state, so it is saved here for TearDown.
        savedAccounts = util->foundAccounts.get();
        request.deviceId = QStringLiteral("DEV42");

        // Two accounts share the mobile number; a third has another one.
        FakeMember first;
        first.userName = QStringLiteral("lisi");
        // Holds form characters and a Chinese character, to show the recovered password comes back
        // exactly.
        first.password = QStringLiteral("p@ss&word=1 李");
        // Each member's device binding starts set, so clearing it by recovery or unbinding can be
        // seen.
        first.deviceId = QStringLiteral("OLD-PC");
        first.profile = QJsonObject{{"cellphone", kPhone}};
        lisi = env->state().addMember(first);
        FakeMember second;
        second.userName = QStringLiteral("lisi2");
        second.password = QStringLiteral("second-pw");
        second.deviceId = QStringLiteral("OTHER-PC");
        second.profile =
            QJsonObject{{"cellphone", QStringLiteral("13700000000")}, {"mobilephone3", kPhone}};
        lisi2 = env->state().addMember(second);
        FakeMember third;
        third.userName = QStringLiteral("wang");
        third.password = QStringLiteral("wang-pw");
        third.profile = QJsonObject{{"cellphone", QStringLiteral("13600000000")}};
        wang = env->state().addMember(third);
    }

    void TearDown() override {
        // util stays null if SetUp stopped before assigning it.
        if (util)
            util->foundAccounts.set(savedAccounts);
    }

    // One run of a sub-operation; returns its result.
    TDataCallback_tag run(qint32 operation, const QString& phone, const QString& code,
                          const QString& userName, qint32 useType) {
        // Every field is set on each call, so nothing from the previous run leaks into this one.
        callback.clear();
        request.mOperation = operation;
        request.mPhoneNumber = phone;
        request.mAuthCode = code;
        request.mUserName = userName;
        request.mUseType = useType;
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        return callback.last();
    }

    std::optional<AccountTestSupport::UtilStateGuard> utilGuard;
    WebapiTestEnvironment* env = nullptr;
    MiscUtil* util = nullptr;
    QList<Account> savedAccounts;
    FakeMember* lisi = nullptr;
    FakeMember* lisi2 = nullptr;
    FakeMember* wang = nullptr;
    RecordingCallback callback;
    FixedDeviceFindAccout request{&callback};
};

TEST_F(FindAccoutRequestTest, EachSubOperationSendsItsOwnPathAndBody) {
    struct BodyCase {
        const char* name;
        qint32 operation;
        QString code;
        QString userName;
        qint32 useType;
        QString deviceId;
        QByteArray path;
        QByteArray body;
    };
    // The bodies show which parameters each sub-operation sends. Only the code request carries
    // useType, OS, username (even when empty) and the machine info. deviceid is sent only when the
    // device id is non-empty.
    const BodyCase cases[] = {
        {"find phone number", REQ_FIND_PHONE_NUM, "", "", 0, "DEV42", "/vd/user/find_phone_num",
         "phoneNumbers=13900001111"},
        {"find account", REQ_FIND_ACCOUNT, "123456", "", 2, "DEV42", "/vd/user/find_account",
         "phoneNumbers=13900001111&authCode=123456"},
        {"code for recovery", REQ_GET_AUTH_CODE, "", "", 2, "DEV42", "/vd/user/get_auth_code",
         "phoneNumbers=13900001111&useType=2&OS=Linux%206.1&username=&deviceid=DEV42"
         "&Model=Disk%20A"},
        {"code for unbinding without a device id", REQ_GET_AUTH_CODE, "", "lisi", 3, "",
         "/vd/user/get_auth_code",
         "phoneNumbers=13900001111&useType=3&OS=Linux%206.1&username=lisi&Model=Disk%20A"},
        {"unbinding", REQ_UNLOCK_DEVICE, "123456", "lisi", 2, "DEV42", "/vd/user/unlock_device",
         "phoneNumbers=13900001111&authCode=123456&username=lisi"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        env->reset();
        request.deviceId = c.deviceId;

        const TDataCallback_tag result = run(c.operation, kPhone, c.code, c.userName, c.useType);

        // The type is always REQ_FIND_ACCOUNT, and the sub-operation comes back in value.
        EXPECT_EQ(result.type, REQ_FIND_ACCOUNT);
        EXPECT_EQ(result.value, c.operation);
        const QList<FakeRequest> sent = env->service().requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].path, c.path);
        EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(sent[0].body, c.body);
    }
}

TEST_F(FindAccoutRequestTest, FormCharactersInTheTypedValuesStayInsideTheirParameter) {
    const QString name = QStringLiteral("李&四=+%");
    const QString code = QStringLiteral("12&34=5");
    run(REQ_UNLOCK_DEVICE, kPhone, code, name, 2);
    const QList<FakeRequest> sent = env->service().requests();
    ASSERT_EQ(sent.size(), 1);
    // Exactly three keys means none of the "&", "=", "+" or "%" in the typed values opened a new
    // parameter.
    EXPECT_EQ(AccountTestSupport::formKeys(sent[0]),
              QStringList({"phoneNumbers", "authCode", "username"}));
    EXPECT_EQ(sent[0].formValues().value("username"), name);
    EXPECT_EQ(sent[0].formValues().value("authCode"), code);
}

TEST_F(FindAccoutRequestTest, ARecoveryByCodeFindsEveryAccountOfTheNumberInOrder) {
    // The fake stores the code it sent, and sentAuthCode reads it back as an SMS would.
    const TDataCallback_tag asked = run(REQ_GET_AUTH_CODE, kPhone, {}, {}, 2);
    ASSERT_EQ(asked.code, 0);
    const QString sms = env->state().sentAuthCode(kPhone);
    ASSERT_FALSE(sms.isEmpty());

    const TDataCallback_tag found = run(REQ_FIND_ACCOUNT, kPhone, sms, {}, 2);

    EXPECT_EQ(found.type, REQ_FIND_ACCOUNT);
    EXPECT_EQ(found.value, REQ_FIND_ACCOUNT);
    ASSERT_EQ(found.code, 0);
    // Both members that list the number are found, in the order they were added. wang, with
    // another number, is not.
    const QList<Account> expected = {
        {QStringLiteral("lisi"), QStringLiteral("p@ss&word=1 李"), lisi->userId},
        {QStringLiteral("lisi2"), QStringLiteral("second-pw"), lisi2->userId},
    };
    EXPECT_EQ(describe(util->foundAccounts.get()), describe(expected));
    EXPECT_EQ(request.mMsg, "ok");
    // A recovered account may log in from this computer.
    EXPECT_TRUE(lisi->deviceId.isEmpty());
    EXPECT_TRUE(lisi2->deviceId.isEmpty());

    // The code is used up: asking again fails, and the list stays what the success left.
    const TDataCallback_tag again = run(REQ_FIND_ACCOUNT, kPhone, sms, {}, 2);
    EXPECT_EQ(again.code, 218);
    EXPECT_EQ(again.value, REQ_FIND_ACCOUNT);
    EXPECT_EQ(request.mMsg, QStringLiteral("验证码错误或已失效"));
    EXPECT_EQ(describe(util->foundAccounts.get()), describe(expected));
}

TEST_F(FindAccoutRequestTest, UnbindingNeedsTheNumberOfThatAccountAndLeavesTheFoundListAlone) {
    const QList<Account> earlier = {{QStringLiteral("earlier"), QStringLiteral("x"), 7}};
    // Preset so the last check shows unbinding never rewrites the found list.
    util->foundAccounts.set(earlier);

    // wang's account does not list this number.
    const TDataCallback_tag refused = run(REQ_GET_AUTH_CODE, kPhone, {}, QStringLiteral("wang"), 3);
    EXPECT_EQ(refused.code, 217);
    EXPECT_EQ(refused.value, REQ_GET_AUTH_CODE);
    EXPECT_EQ(request.mMsg, QStringLiteral("该手机号码不是该用户名下预留的号码"));
    // The refusal sends no code at all.
    EXPECT_TRUE(env->state().sentAuthCode(kPhone).isEmpty());

    const TDataCallback_tag asked = run(REQ_GET_AUTH_CODE, kPhone, {}, QStringLiteral("lisi2"), 3);
    ASSERT_EQ(asked.code, 0);
    const QString sms = env->state().sentAuthCode(kPhone);

    const TDataCallback_tag wrongCode =
        run(REQ_UNLOCK_DEVICE, kPhone, QStringLiteral("000000"), QStringLiteral("lisi2"), 2);
    EXPECT_EQ(wrongCode.code, 218);
    // A wrong code (218) leaves the binding in place.
    EXPECT_EQ(lisi2->deviceId, "OTHER-PC");

    const TDataCallback_tag unlocked =
        run(REQ_UNLOCK_DEVICE, kPhone, sms, QStringLiteral("lisi2"), 2);
    EXPECT_EQ(unlocked.code, 0);
    EXPECT_EQ(unlocked.type, REQ_FIND_ACCOUNT);
    EXPECT_EQ(unlocked.value, REQ_UNLOCK_DEVICE);
    EXPECT_TRUE(lisi2->deviceId.isEmpty());
    // Only the named account is unbound.
    EXPECT_EQ(lisi->deviceId, "OLD-PC");
    EXPECT_EQ(describe(util->foundAccounts.get()), describe(earlier));
}

TEST_F(FindAccoutRequestTest, TheFoundListChangesOnlyWithAWholeReadableAccountList) {
    const QList<Account> earlier = {{QStringLiteral("earlier"), QStringLiteral("x"), 7}};
    struct ReplyCase {
        const char* name;
        qint32 operation;
        QByteArray body;
        qint32 expected;
        QList<Account> accounts;  // foundAccounts afterwards
        QString msg;              // mMsg afterwards
    };
    const QList<Account> two = {{QStringLiteral("a"), QStringLiteral("pa"), 1},
                                {QStringLiteral("b"), QStringLiteral("pb"), 2}};
    // The cases are these. A success with an array of full objects replaces the list and accepts
    // ids as numbers or as digit strings. Status "218" as a string is read as the number. Any
    // malformed success leaves both the list and mMsg ("before") untouched. Replies to unbinding
    // or to a code request never touch the list, even when they carry account data.
    const ReplyCase cases[] = {
        {"two accounts, ids as number and as digits", REQ_FIND_ACCOUNT,
         R"({"status":0,"msg":"found","data":[{"id":1,"username":"a","password":"pa"},)"
         R"({"id":"2","username":"b","password":"pb"}]})",
         0, two, "found"},
        {"no account", REQ_FIND_ACCOUNT, R"({"status":0,"msg":"none","data":[]})", 0, {}, "none"},
        {"service refusal", REQ_FIND_ACCOUNT, R"({"status":"218","msg":"bad code"})", 218, earlier,
         "bad code"},
        {"second account without password", REQ_FIND_ACCOUNT,
         R"({"status":0,"msg":"bad","data":[{"id":1,"username":"a","password":"pa"},)"
         R"({"id":2,"username":"b"}]})",
         ERR_PARSE_REPLY, earlier, "before"},
        {"id that is not a number", REQ_FIND_ACCOUNT,
         R"({"status":0,"msg":"bad","data":[{"id":"x","username":"a","password":"pa"}]})",
         ERR_PARSE_REPLY, earlier, "before"},
        {"element that is not an object", REQ_FIND_ACCOUNT,
         R"({"status":0,"msg":"bad","data":["a"]})", ERR_PARSE_REPLY, earlier, "before"},
        {"data an object", REQ_FIND_ACCOUNT,
         R"({"status":0,"msg":"bad","data":{"id":1,"username":"a","password":"pa"}})",
         ERR_PARSE_REPLY, earlier, "before"},
        {"success without data", REQ_FIND_ACCOUNT, R"({"status":0,"msg":"bad"})", ERR_PARSE_REPLY,
         earlier, "before"},
        {"no msg", REQ_FIND_ACCOUNT, R"({"status":0,"data":[]})", ERR_PARSE_REPLY, earlier,
         "before"},
        {"not JSON", REQ_FIND_ACCOUNT, "<html>busy</html>", ERR_PARSE_REPLY, earlier, "before"},
        {"account list answering an unbinding", REQ_UNLOCK_DEVICE,
         R"({"status":0,"msg":"done","data":[{"id":1,"username":"a","password":"pa"}]})", 0,
         earlier, "done"},
        {"code sent, no data", REQ_GET_AUTH_CODE, R"({"status":0,"msg":"sent"})", 0, earlier,
         "sent"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case, so each expectation depends on this case's reply alone.
        util->foundAccounts.set(earlier);
        request.mMsg = QStringLiteral("before");
        env->service().script(c.operation == REQ_FIND_ACCOUNT    ? "/vd/user/find_account"
                              : c.operation == REQ_UNLOCK_DEVICE ? "/vd/user/unlock_device"
                                                                 : "/vd/user/get_auth_code",
                              jsonBody(c.body));

        const TDataCallback_tag result =
            run(c.operation, kPhone, QStringLiteral("1"), QStringLiteral("lisi"), 2);

        EXPECT_EQ(result.type, REQ_FIND_ACCOUNT);
        EXPECT_EQ(result.value, c.operation);
        EXPECT_EQ(result.code, c.expected);
        EXPECT_EQ(describe(util->foundAccounts.get()), describe(c.accounts));
        EXPECT_EQ(request.mMsg, c.msg);
    }
}

TEST_F(FindAccoutRequestTest, AnUnknownSubOperationSendsNothingAndFails) {
    // None of these values selects a sub-operation, so the request fails locally with
    // ERR_REQUEST_FAILED and the fake sees no request.
    for (const qint32 operation : {0, 82, 87}) {
        SCOPED_TRACE(operation);
        env->reset();
        const TDataCallback_tag result = run(operation, kPhone, {}, {}, 2);
        EXPECT_EQ(result.type, REQ_FIND_ACCOUNT);
        EXPECT_EQ(result.value, operation);
        EXPECT_EQ(result.code, ERR_REQUEST_FAILED);
        EXPECT_TRUE(env->service().requests().isEmpty());
    }
}

TEST_F(FindAccoutRequestTest, RecoveredPasswordsNeverReachTheLog) {
    const QString secret = QStringLiteral("Pw-Secret-4711");
    lisi->password = secret;
    const qint64 mark = env->logMark();

    run(REQ_GET_AUTH_CODE, kPhone, {}, {}, 2);
    const TDataCallback_tag found =
        run(REQ_FIND_ACCOUNT, kPhone, env->state().sentAuthCode(kPhone), {}, 2);
    ASSERT_EQ(found.code, 0);
    // value(0) gives a default Account for an empty list, so a failed lookup fails this check
    // instead of reading out of range.
    ASSERT_EQ(util->foundAccounts.get().value(0).password, secret);
    // A reply that does not parse is logged at ERROR, once.
    env->service().script(
        "/vd/user/find_account",
        jsonBody(R"({"status":0,"msg":"x","data":[{"id":1,"password":"Pw-Secret-4711"}]})"));
    EXPECT_EQ(run(REQ_FIND_ACCOUNT, kPhone, QStringLiteral("1"), {}, 2).code, ERR_PARSE_REPLY);

    // The replies were logged, but masked.
    EXPECT_GE(env->countLogLines(mark, "DEBUG", "LOG_DATA", "lisi"), 1);
    EXPECT_EQ(env->countLogLines(mark, "ERROR", "LOG_DATA", "\"password\""), 1);
    EXPECT_FALSE(env->logSince(mark).contains("Secret-4711"));
}

}  // namespace
