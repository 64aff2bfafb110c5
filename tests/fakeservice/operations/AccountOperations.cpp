/*
 * Implements the account endpoints on the fake service. Each handler reads form fields, refuses
 * bad input with the service's status code and message, and then works on FakeState under its
 * lock. install registers every handler behind a POST-only check. sendAuthCode issues the SMS code
 * that findAccounts and unlockDevice later check with takeAuthCode. Both of those clear deviceId,
 * so the account can be bound to a device again.
 */
#include "tests/fakeservice/operations/AccountOperations.h"

#include "tests/fakeservice/FakeService.h"
#include "tests/fakeservice/operations/ProfileOperations.h"

#include <QJsonArray>

namespace {

constexpr int StatusOk = 0;
constexpr int StatusNameTaken = 101;
constexpr int StatusDeviceTaken = 102;
constexpr int StatusNoDeviceId = 106;
constexpr int StatusNoAccount = 113;
constexpr int StatusBadParameter = 204;
constexpr int StatusNotReservedNumber = 217;
constexpr int StatusWrongAuthCode = 218;

// The only useType values get_auth_code accepts; any other value is refused with 204.
constexpr int UseTypeRecovery = 2;
constexpr int UseTypeUnbind = 3;

FakeReply refuse(int status, const QString& msg) {
    return FakeReply::service(status, QJsonValue(), msg);
}

QString field(const FakeRequest& request, const char* name) {
    return request.field(QString::fromLatin1(name));
}

// out gets toInt's result even on failure (0). Only the return value says whether the field
// parsed, so an empty or non-numeric field gives false.
bool readInt(const FakeRequest& request, const char* name, int& out) {
    bool ok = false;
    out = field(request, name).toInt(&ok);
    return ok;
}

// Exactly 11 characters, all ASCII digits, starting with 1. For example, 13800138000 passes, while
// +8613800138000 (14 characters) fails.
bool isMobileNumber(const QString& text) {
    if (text.size() != 11 || !text.startsWith(QLatin1Char('1')))
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Ids of the accounts that list the mobile number; the caller holds the lock.
QList<qint32> accountsWithMobile(const FakeState& state, const QString& phone) {
    QList<qint32> ids;
    // An empty number returns no ids without looking at any member.
    if (phone.isEmpty())
        return ids;
    for (const FakeMember& member : state.members()) {
        if (fakeMemberMobiles(member).contains(phone))
            ids.append(member.userId);
    }
    return ids;
}

FakeReply registerMember(FakeState& state, const FakeRequest& request) {
    const QString deviceId = field(request, "deviceid");
    const QString userName = field(request, "username");
    const QString password = field(request, "password");
    // The device id is checked before everything else, so a request missing every field still
    // answers 106, not 204.
    if (deviceId.isEmpty())
        return refuse(StatusNoDeviceId, QStringLiteral("deviceid is null"));
    int userType = 0, sex = 0, shift1 = 0, shift2 = 0, shift3 = 0;
    if (userName.isEmpty() || password.isEmpty() || !readInt(request, "usertype", userType) ||
        !readInt(request, "sex", sex) || !readInt(request, "mphone1Type", shift1) ||
        !readInt(request, "mphone2Type", shift2) || !readInt(request, "mphone3Type", shift3))
        return refuse(StatusBadParameter, QStringLiteral("para error"));

    // Both uniqueness checks and addMember run under one lock hold.
    const auto guard = state.lock();
    if (state.memberByName(userName))
        return refuse(StatusNameTaken, QStringLiteral("此用户名已经注册"));
    // A device already bound to any member, by exact match, blocks a second account.
    for (const FakeMember& member : state.members()) {
        if (member.deviceId == deviceId)
            return refuse(StatusDeviceTaken, QStringLiteral("此设备已经注册"));
    }

    FakeMember member;
    member.userName = userName;
    member.password = password;
    member.deviceId = deviceId;
    // Every account made here gets role 1, whatever usertype says.
    member.role = 1;
    // The registration form's keys differ from the profile's in a few places.
    static const char* const textKeys[][2] = {
        {"truename", "truename"},       {"idnumber", "idnumber"},
        {"province", "province"},       {"city", "city"},
        {"telephone", "telephone"},     {"telephone2", "telephone2"},
        {"cellphone", "cellphone"},     {"cellphone2", "mobilephone2"},
        {"cellphone3", "mobilephone3"}, {"addr", "addr"},
        {"company", "company"},         {"companyurl", "companyurl"},
        {"refundrule", "refundRule"},   {"balancecycle", "balanceCycle"},
    };
    // Left is the form key, right the profile key: for example, the form's cellphone2 is stored as
    // mobilephone2.
    for (const auto& [formKey, profileKey] : textKeys)
        member.profile.insert(QLatin1String(profileKey), field(request, formKey));
    // The number fields were already parsed above, so they are stored as ints, not form text.
    member.profile.insert(QStringLiteral("usertype"), userType);
    member.profile.insert(QStringLiteral("sex"), sex);
    member.profile.insert(QStringLiteral("mphone1Type"), shift1);
    member.profile.insert(QStringLiteral("mphone2Type"), shift2);
    member.profile.insert(QStringLiteral("mphone3Type"), shift3);
    const FakeMember* added = state.addMember(member);
    return FakeReply::service(StatusOk, QJsonObject{{"userid", added->userId}},
                              QStringLiteral("注册成功"));
}

FakeReply checkUserName(FakeState& state, const FakeRequest& request) {
    const QString userName = field(request, "username");
    if (userName.isEmpty())
        return refuse(StatusBadParameter, QStringLiteral("para error"));
    return FakeReply::service(StatusOk, state.memberByName(userName) ? 1 : 0);
}

FakeReply findPhoneNumber(FakeState& state, const FakeRequest& request) {
    const auto guard = state.lock();
    // The number is not checked for format here; an empty or unknown one simply finds no account
    // and answers 113.
    const QList<qint32> ids = accountsWithMobile(state, field(request, "phoneNumbers"));
    if (ids.isEmpty())
        return refuse(StatusNoAccount, QStringLiteral("账号不存在"));
    return FakeReply::service(StatusOk, int(ids.size()));
}

FakeReply sendAuthCode(FakeState& state, const FakeRequest& request) {
    const QString phone = field(request, "phoneNumbers");
    int useType = 0;
    if (!isMobileNumber(phone) || !readInt(request, "useType", useType))
        return refuse(StatusBadParameter, QStringLiteral("para error"));
    const auto guard = state.lock();
    // Recovery needs any account with the number; unbinding needs the named account to list it
    // among its own mobiles.
    if (useType == UseTypeRecovery) {
        if (accountsWithMobile(state, phone).isEmpty())
            return refuse(StatusNoAccount, QStringLiteral("账号不存在"));
    } else if (useType == UseTypeUnbind) {
        const FakeMember* member = state.memberByName(field(request, "username"));
        if (!member)
            return refuse(StatusNoAccount, QStringLiteral("账号不存在"));
        if (!fakeMemberMobiles(*member).contains(phone))
            return refuse(StatusNotReservedNumber,
                          QStringLiteral("该手机号码不是该用户名下预留的号码"));
    } else {
        return refuse(StatusBadParameter, QStringLiteral("para error"));
    }
    // A code is issued only after every check has passed.
    state.issueAuthCode(phone);
    return FakeReply::service(StatusOk, QJsonValue(), QStringLiteral("验证码已发送"));
}

FakeReply findAccounts(FakeState& state, const FakeRequest& request) {
    const QString phone = field(request, "phoneNumbers");
    const auto guard = state.lock();
    // The code is checked before any account is looked up, so a wrong code answers 218 and lists
    // nothing.
    if (!state.takeAuthCode(phone, field(request, "authCode")))
        return refuse(StatusWrongAuthCode, QStringLiteral("验证码错误或已失效"));
    QJsonArray accounts;
    for (const qint32 id : accountsWithMobile(state, phone)) {
        FakeMember* member = state.memberById(id);
        // Each entry carries the stored password as it is, under "password".
        accounts.append(QJsonObject{
            {"id", member->userId},
            {"username", member->userName},
            {"password", member->password},
        });
        // A recovered account may log in from another computer once more.
        member->deviceId.clear();
    }
    return FakeReply::service(StatusOk, accounts);
}

FakeReply unlockDevice(FakeState& state, const FakeRequest& request) {
    const QString phone = field(request, "phoneNumbers");
    const auto guard = state.lock();
    FakeMember* member = state.memberByName(field(request, "username"));
    if (!member)
        return refuse(StatusNoAccount, QStringLiteral("账号不存在"));
    // The account and its number are checked before the code, so 113 and 217 answers never reach
    // takeAuthCode.
    if (!fakeMemberMobiles(*member).contains(phone))
        return refuse(StatusNotReservedNumber,
                      QStringLiteral("该手机号码不是该用户名下预留的号码"));
    if (!state.takeAuthCode(phone, field(request, "authCode")))
        return refuse(StatusWrongAuthCode, QStringLiteral("验证码错误或已失效"));
    member->deviceId.clear();
    return FakeReply::service(StatusOk, QJsonValue(), QStringLiteral("解绑成功"));
}

using Operation = FakeReply (*)(FakeState&, const FakeRequest&);

// The handler keeps a reference to state, so state must outlive the service's handlers; operation
// is a plain function pointer.
void install(FakeService& service, FakeState& state, const QByteArray& path, Operation operation) {
    service.setHandler(path, [&state, operation](const FakeRequest& request) {
        if (request.method != "POST")
            return FakeReply::page(405);
        return operation(state, request);
    });
}

}  // namespace

void installAccountOperations(FakeService& service, FakeState& state) {
    install(service, state, "/vd/user/register", registerMember);
    install(service, state, "/vd/user/check_username", checkUserName);
    install(service, state, "/vd/user/find_phone_num", findPhoneNumber);
    install(service, state, "/vd/user/get_auth_code", sendAuthCode);
    install(service, state, "/vd/user/find_account", findAccounts);
    install(service, state, "/vd/user/unlock_device", unlockDevice);
}
