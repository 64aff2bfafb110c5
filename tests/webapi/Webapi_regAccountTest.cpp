/*
 * These tests check Webapi_regAccount, which sends a registration as a URL-encoded form to the
 * register path of the fake service. SetUp resets the fake's state, creates the utility guard and
 * sets the OS text and machine description on the MiscUtil singleton. registerOnce clears the
 * callback and the recorded requests, passes the parameters with SetPara, runs the request and
 * returns the one request the fake received. The tests cover the key order and encoding of the
 * body, what the fake stored for the new member, masking of personal values in the debug log, and
 * how service refusals and broken replies arrive as the callback code.
 */
#include "tests/support/QtPrinters.h"
#include "tests/webapi/AccountTestSupport.h"
#include "tests/webapi/RecordingCallback.h"
#include "tests/webapi/RegisterProfileTestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/Webapi_regAccount.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace RegisterProfileTestSupport;

// The fake records and scripts replies by this path.
const QByteArray kPath = "/vd/user/register";

// A registration as the form builds it, every field plain.
userinfo_tag plainRegistration() {
    // Every value avoids characters that need encoding, so the body can be compared byte for byte.
    userinfo_tag user;
    user.deviceid = QStringLiteral("BFEBFBFF000306A9");
    user.username = QStringLiteral("zhang3");
    user.usertype = 3;
    user.truename = QStringLiteral("Zhang");
    user.sex = 1;
    user.idnumber = QStringLiteral("11010119900101123X");
    user.password = QStringLiteral("secret");
    user.province = QStringLiteral("Shanghai");
    user.city = QStringLiteral("Pudong");
    user.telephone = QStringLiteral("02166668888");
    // Left empty so the body shows an empty telephone2= pair.
    user.telephone2 = QString();
    user.cellphone = QStringLiteral("13812345678");
    user.mphone1Type = 1;
    user.addr = QStringLiteral("Road-1");
    user.company = QStringLiteral("Yuanhang");
    user.companyurl = QStringLiteral("www.example.com");
    user.refundRule = QStringLiteral("none");
    user.balanceCycle = QStringLiteral("monthly");
    return user;
}

class RegAccountRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        utilGuard.emplace();
        // The slash, spaces and parentheses make the OS text show up percent-encoded in the body.
        MiscUtil::instance()->osVersion = QStringLiteral("Debian GNU/Linux 12 (64-bit)");
        // The text already starts with & and holds an encoded %20, and is appended to the body
        // exactly as given.
        MiscUtil::instance()->machineInfo = QStringLiteral("&SystemName=host1&Model=Disk%20A");
    }

    // Registers `user` and returns the one request the fake received.
    FakeRequest registerOnce(const userinfo_tag& user) {
        // Both the callback and the recorded requests are cleared first, so the count of one and
        // the single request belong to this registration.
        callback.clear();
        env->reset();
        request.SetPara(user);
        request.Run();
        EXPECT_EQ(callback.count(), 1);
        const QList<FakeRequest> sent = env->service().requestsFor(kPath);
        EXPECT_EQ(sent.size(), 1);
        // value(0) returns a default FakeRequest when nothing was recorded, so a failed size check
        // does not index out of range.
        return sent.value(0);
    }

    // Made once the environment (and with it the utility singleton) exists.
    std::optional<AccountTestSupport::UtilStateGuard> utilGuard;
    WebapiTestEnvironment* env = nullptr;
    RecordingCallback callback;
    // Members are built in declaration order, so callback already exists when its address is
    // passed to the request.
    Webapi_regAccount request{&callback};
};

TEST_F(RegAccountRequestTest, SendsEveryKeyInOrderWithPlainValuesUnchanged) {
    // The plain form leaves mobilephone2 and mobilephone3 unset, which is why cellphone2 and
    // cellphone3 appear below with empty values.
    const FakeRequest sent = registerOnce(plainRegistration());

    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    // Empty numbers are still sent as empty pairs, unused shifts as 0; the OS text is encoded,
    // the machine description (encoded already) follows as it is.
    EXPECT_EQ(sent.body,
              "deviceid=BFEBFBFF000306A9&username=zhang3&usertype=3&truename=Zhang&sex=1"
              "&idnumber=11010119900101123X&password=secret&province=Shanghai&city=Pudong"
              "&telephone=02166668888&telephone2=&cellphone=13812345678&mphone1Type=1"
              "&cellphone2=&mphone2Type=0&cellphone3=&mphone3Type=0&addr=Road-1"
              "&company=Yuanhang&companyurl=www.example.com&refundrule=none&balancecycle=monthly"
              "&OS=Debian%20GNU%2FLinux%2012%20%2864-bit%29&SystemName=host1&Model=Disk%20A");

    const TDataCallback_tag result = callback.last();
    EXPECT_EQ(result.type, REQ_REGISTER);
    EXPECT_EQ(result.code, 0);
}

TEST_F(RegAccountRequestTest, WithoutMachineDescriptionTheBodyEndsWithTheOsText) {
    // With no machine description, nothing follows the encoded OS text.
    MiscUtil::instance()->machineInfo.clear();
    const FakeRequest sent = registerOnce(plainRegistration());
    EXPECT_TRUE(
        sent.body.endsWith("&balancecycle=monthly&OS=Debian%20GNU%2FLinux%2012%20%2864-bit%29"))
        << sent.body.constData();
}

TEST_F(RegAccountRequestTest, AllOptionalFieldsFilledReachTheNewMemberProfile) {
    userinfo_tag user = plainRegistration();
    // Every optional number and its type is filled, so none of them goes out empty or as 0.
    user.telephone2 = QStringLiteral("02166669999");
    user.mobilephone2 = QStringLiteral("13912345678");
    user.mphone2Type = 2;
    user.mobilephone3 = QStringLiteral("13712345678");
    user.mphone3Type = 3;
    const FakeRequest sent = registerOnce(user);
    ASSERT_EQ(callback.last().code, 0);

    // formValues splits the body into pairs and decodes them; the struct's mobilephone2 and
    // mobilephone3 go out under the keys cellphone2 and cellphone3.
    const QMap<QString, QString> form = sent.formValues();
    EXPECT_EQ(form.value("cellphone2"), "13912345678");
    EXPECT_EQ(form.value("mphone2Type"), "2");
    EXPECT_EQ(form.value("cellphone3"), "13712345678");
    EXPECT_EQ(form.value("mphone3Type"), "3");

    // The service stored the member under the profile's own keys.
    const FakeMember* member = env->state().memberByName(QStringLiteral("zhang3"));
    ASSERT_NE(member, nullptr);
    // The password and device id are member fields, while the remaining values are read from the
    // stored profile object.
    EXPECT_EQ(member->password, "secret");
    EXPECT_EQ(member->deviceId, "BFEBFBFF000306A9");
    EXPECT_EQ(member->profile.value("telephone2").toString(), "02166669999");
    EXPECT_EQ(member->profile.value("mobilephone2").toString(), "13912345678");
    EXPECT_EQ(member->profile.value("mphone2Type").toInt(), 2);
    EXPECT_EQ(member->profile.value("mobilephone3").toString(), "13712345678");
    EXPECT_EQ(member->profile.value("mphone3Type").toInt(), 3);
    EXPECT_EQ(member->profile.value("balanceCycle").toString(), "monthly");
}

TEST_F(RegAccountRequestTest, FormCharactersAndChineseTextArriveIntactInEveryTextField) {
    // The value holds &, =, +, an escape-like %2e, a bare %, a space and Chinese text; any of them
    // sent unencoded would split a pair or change its value.
    const QString tricky = QStringLiteral("a&b=c+d%2e 上海 100%");
    struct FieldCase {
        const char* key;
        std::function<void(userinfo_tag&, const QString&)> set;
    };
    // Each entry pairs a form key with the struct field it is sent from, e.g. cellphone2 is set
    // through mobilephone2.
    const FieldCase fields[] = {
        {"deviceid", [](userinfo_tag& u, const QString& v) { u.deviceid = v; }},
        {"username", [](userinfo_tag& u, const QString& v) { u.username = v; }},
        {"truename", [](userinfo_tag& u, const QString& v) { u.truename = v; }},
        {"idnumber", [](userinfo_tag& u, const QString& v) { u.idnumber = v; }},
        {"password", [](userinfo_tag& u, const QString& v) { u.password = v; }},
        {"province", [](userinfo_tag& u, const QString& v) { u.province = v; }},
        {"city", [](userinfo_tag& u, const QString& v) { u.city = v; }},
        {"telephone", [](userinfo_tag& u, const QString& v) { u.telephone = v; }},
        {"telephone2", [](userinfo_tag& u, const QString& v) { u.telephone2 = v; }},
        {"cellphone", [](userinfo_tag& u, const QString& v) { u.cellphone = v; }},
        {"cellphone2", [](userinfo_tag& u, const QString& v) { u.mobilephone2 = v; }},
        {"cellphone3", [](userinfo_tag& u, const QString& v) { u.mobilephone3 = v; }},
        {"addr", [](userinfo_tag& u, const QString& v) { u.addr = v; }},
        {"company", [](userinfo_tag& u, const QString& v) { u.company = v; }},
        {"companyurl", [](userinfo_tag& u, const QString& v) { u.companyurl = v; }},
        {"refundrule", [](userinfo_tag& u, const QString& v) { u.refundRule = v; }},
        {"balancecycle", [](userinfo_tag& u, const QString& v) { u.balanceCycle = v; }},
    };
    // All 25 keys in sending order; the last three come from the OS text and the machine
    // description.
    const QStringList expectedKeys = {
        "deviceid",   "username",     "usertype",    "truename",   "sex",
        "idnumber",   "password",     "province",    "city",       "telephone",
        "telephone2", "cellphone",    "mphone1Type", "cellphone2", "mphone2Type",
        "cellphone3", "mphone3Type",  "addr",        "company",    "companyurl",
        "refundrule", "balancecycle", "OS",          "SystemName", "Model",
    };
    int registered = 0;
    for (const FieldCase& field : fields) {
        SCOPED_TRACE(field.key);
        userinfo_tag user = plainRegistration();
        // A fresh name and device each time, so the service accepts every registration.
        user.username = QStringLiteral("member%1").arg(++registered);
        user.deviceid = QStringLiteral("DEVICE-%1").arg(registered);
        // Only the field under test is set to the tricky value; in the username case the name
        // itself becomes that value.
        field.set(user, tricky);

        const FakeRequest sent = registerOnce(user);

        // The decoded value must equal the original, so encoding and decoding cancel out.
        EXPECT_EQ(sent.formValues().value(QString::fromLatin1(field.key)), tricky);
        // No value added or swallowed a parameter.
        EXPECT_EQ(AccountTestSupport::formKeys(sent), expectedKeys);
        EXPECT_EQ(callback.last().code, 0);
    }
    // What the service stored is what the member typed.
    ASSERT_NE(env->state().memberByName(tricky), nullptr);
    // Password is the fifth field in the table, so its registration used the name member5.
    const FakeMember* withPassword = env->state().memberByName(QStringLiteral("member5"));
    ASSERT_NE(withPassword, nullptr);
    EXPECT_EQ(withPassword->password, tricky);
    // Company is the fourteenth field in the table, so its registration used the name member14.
    const FakeMember* withCompany = env->state().memberByName(QStringLiteral("member14"));
    ASSERT_NE(withCompany, nullptr);
    EXPECT_EQ(withCompany->profile.value("company").toString(), tricky);
}

// The request-body line keeps the keys and the non-personal values, so it still tells what was
// sent, but neither the password nor any identity value of the new member.
TEST_F(RegAccountRequestTest, PersonalDataIsLoggedOnlyMasked) {
    userinfo_tag user = plainRegistration();
    // Each personal field gets its own distinct value, so a search of the log can tell which value
    // leaked.
    user.truename = QStringLiteral("RealNameZhang");
    user.idnumber = QStringLiteral("310101199001011234");
    user.telephone = QStringLiteral("02170001111");
    user.telephone2 = QStringLiteral("02170002222");
    user.cellphone = QStringLiteral("13870003333");
    user.mobilephone2 = QStringLiteral("13970004444");
    user.mobilephone3 = QStringLiteral("13770005555");
    user.addr = QStringLiteral("HomeStreet-9");
    // The mark limits logSince and countLogLines to lines written after this point.
    const qint64 mark = env->logMark();

    registerOnce(user);

    // Exactly one DEBUG line of the LOG_DATA kind holds the request URL.
    ASSERT_EQ(env->countLogLines(mark, "DEBUG", "LOG_DATA", "url="), 1);
    const QByteArray log = env->logSince(mark);
    for (const char* secret : {"RealNameZhang", "310101199001011234", "02170001111", "02170002222",
                               "13870003333", "13970004444", "13770005555", "HomeStreet-9"})
        EXPECT_FALSE(log.contains(secret)) << secret;
    // Masked fields keep their key with ****** as the value, while fields that are not personal
    // keep their plain values.
    for (const char* kept : {"truename=******", "idnumber=******", "cellphone3=******",
                             "addr=******", "username=zhang3", "mphone1Type=1", "company=Yuanhang"})
        EXPECT_TRUE(log.contains(kept)) << kept;
}

TEST_F(RegAccountRequestTest, ThePasswordIsLoggedOnlyMasked) {
    userinfo_tag user = plainRegistration();
    // A distinctive password makes the search for "Secret-99" in the log unambiguous.
    user.password = QStringLiteral("Reg-Secret-99");
    const qint64 mark = env->logMark();

    registerOnce(user);

    EXPECT_EQ(env->countLogLines(mark, "DEBUG", "LOG_DATA", "url="), 1);
    EXPECT_FALSE(env->logSince(mark).contains("Secret-99"));
}

TEST_F(RegAccountRequestTest, TheServiceRefusalsArriveAsTheirStatus) {
    // The comma expression registers first and then reads the code, which must be a success so the
    // refusals below collide with this member.
    ASSERT_EQ((registerOnce(plainRegistration()), callback.last().code), 0);

    struct Refusal {
        const char* name;
        std::function<void(userinfo_tag&)> change;
        qint32 expected;
    };
    // Each change starts from the plain form already registered: the same name on a new device
    // expects 101, a new name on the same device expects 102, no device id expects 106, and no
    // password expects 204.
    const Refusal refusals[] = {
        {"name taken", [](userinfo_tag& u) { u.deviceid = QStringLiteral("OTHER-DEVICE"); }, 101},
        {"device holds an account", [](userinfo_tag& u) { u.username = QStringLiteral("li4"); },
         102},
        {"no device id",
         [](userinfo_tag& u) {
             u.username = QStringLiteral("wang5");
             u.deviceid.clear();
         },
         106},
        {"no password",
         [](userinfo_tag& u) {
             u.username = QStringLiteral("wang5");
             u.deviceid = QStringLiteral("DEVICE-9");
             u.password.clear();
         },
         204},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        userinfo_tag user = plainRegistration();
        r.change(user);
        registerOnce(user);
        EXPECT_EQ(callback.last().type, REQ_REGISTER);
        EXPECT_EQ(callback.last().code, r.expected);
    }
    // Only the first registration created a member.
    EXPECT_EQ(env->state().members().size(), 1);
}

TEST_F(RegAccountRequestTest, ABrokenReplyGivesTheParseStatus) {
    struct ReplyCase {
        const char* name;
        QByteArray body;
        qint32 expected;
    };
    const ReplyCase cases[] = {
        {"status as digits", R"({"status":"101","msg":"taken"})", 101},
        {"not JSON", "Service Unavailable", ERR_PARSE_REPLY},
        {"no msg", R"({"status":0})", ERR_PARSE_REPLY},
        {"status not a number", R"({"status":"ok","msg":"ok"})", ERR_PARSE_REPLY},
    };
    // The parameters are set once, and each case only changes the scripted reply.
    request.SetPara(plainRegistration());
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        callback.clear();
        // The scripted reply replaces the fake's own answer for this run.
        env->service().script(kPath, jsonBody(c.body));
        request.Run();
        ASSERT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.last().type, REQ_REGISTER);
        // The status "101" given as digits reads as 101; a body that is not JSON, has no msg, or
        // has a status that is not a number gives ERR_PARSE_REPLY.
        EXPECT_EQ(callback.last().code, c.expected);
    }
}

}  // namespace
