/*
 * Handles login, token login and logout against FakeState, each POST only and under the state's
 * lock. Both logins share one ordered check of account, password and device. A password login
 * issues a token, a token login only confirms an existing one, and logout revokes it.
 * fakeAccountData builds the account object these replies carry, and other operations reuse it to
 * present a member.
 */
#include "tests/fakeservice/operations/UserOperations.h"

#include "tests/fakeservice/FakeService.h"

namespace {

constexpr int StatusOk = 0;
constexpr int StatusWrongPassword = 103;
constexpr int StatusDeviceTaken = 104;
constexpr int StatusNoDeviceId = 106;
constexpr int StatusAccountStopped = 112;
constexpr int StatusNoAccount = 113;
constexpr int StatusNoToken = 201;
constexpr int StatusTokenInvalid = 203;

// These keys appear in every account object even when the profile lacks them. Text keys default to
// an empty string and number keys to 0.
const char* const TextKeys[] = {
    "username",   "truename",   "idnumber",     "province",     "city", "telephone",
    "telephone2", "cellphone",  "mobilephone2", "mobilephone3", "addr", "company",
    "companyurl", "refundRule", "balanceCycle", "title",
};
const char* const NumberKeys[] = {
    "usertype", "sex", "mphone1Type", "mphone2Type", "mphone3Type", "promise",
};

FakeReply refuse(int status, const char* msg) {
    return FakeReply::service(status, QJsonValue(), QString::fromLatin1(msg));
}

// Checks of a login, in the service's order; 0 when the member may log in.
int loginRefusal(const FakeMember* member, const QString& password, const QString& deviceId) {
    // Order matters: a stopped account with a wrong password gets 112, not 103, and a wrong
    // password is reported before a missing device id.
    if (!member)
        return StatusNoAccount;
    if (member->disabled)
        return StatusAccountStopped;
    if (member->password != password)
        return StatusWrongPassword;
    if (deviceId.isEmpty())
        return StatusNoDeviceId;
    // A member with no recorded device id accepts any device; one with a recorded id accepts only
    // that id.
    if (!member->deviceId.isEmpty() && member->deviceId != deviceId)
        return StatusDeviceTaken;
    return StatusOk;
}

FakeReply login(FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    const auto guard = state.lock();
    FakeMember* member = state.memberByName(request.field(QStringLiteral("username")));
    const int refusal = loginRefusal(member, request.field(QStringLiteral("password")),
                                     request.field(QStringLiteral("deviceid")));
    // Every refusal carries the same message, so only the status tells them apart.
    if (refusal != StatusOk)
        return refuse(refusal, "login refused");
    // The token is issued before the account data is built, so the reply's token field carries the
    // new token.
    state.issueToken(member);
    return FakeReply::service(StatusOk, fakeAccountData(*member));
}

FakeReply tokenLogin(FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    const auto guard = state.lock();
    const QString token = request.field(QStringLiteral("token"));
    if (token.isEmpty())
        return refuse(StatusNoToken, "token is null");
    FakeMember* member = state.memberByToken(token);
    // A token belonging to a member other than the one named by username counts as invalid and
    // gives 203. The password and device are then checked again, and no new token is issued.
    if (!member || member->userName != request.field(QStringLiteral("username")))
        return refuse(StatusTokenInvalid, "token invalid");
    const int refusal = loginRefusal(member, request.field(QStringLiteral("password")),
                                     request.field(QStringLiteral("deviceid")));
    if (refusal != StatusOk)
        return refuse(refusal, "login refused");
    return FakeReply::service(StatusOk, fakeAccountData(*member));
}

FakeReply logout(FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    const auto guard = state.lock();
    const QString token = request.field(QStringLiteral("token"));
    if (token.isEmpty())
        return refuse(StatusNoToken, "token is null");
    FakeMember* member = state.memberByToken(token);
    if (!member)
        return refuse(StatusTokenInvalid, "token invalid");
    // Only the exact text "0" clears keepRepeat, so a missing field sets it.
    member->keepRepeat = request.field(QStringLiteral("keepRepeat")) != QLatin1String("0");
    state.revokeToken(member);
    return FakeReply::service(StatusOk);
}

}  // namespace

QJsonObject fakeAccountData(const FakeMember& member) {
    QJsonObject data;
    for (const char* key : TextKeys)
        data.insert(QLatin1String(key), QString());
    for (const char* key : NumberKeys)
        data.insert(QLatin1String(key), 0);
    // usertype defaults to 3 and userCode to the user id, and a profile entry for either replaces
    // these defaults.
    data.insert(QStringLiteral("usertype"), 3);
    data.insert(QStringLiteral("userCode"), member.userId);
    for (auto it = member.profile.begin(); it != member.profile.end(); ++it)
        data.insert(it.key(), it.value());
    // The account's own fields always win over the profile.
    data.insert(QStringLiteral("username"), member.userName);
    data.insert(QStringLiteral("userid"), member.userId);
    data.insert(QStringLiteral("role"), member.role);
    data.insert(QStringLiteral("permission"), member.permission);
    data.insert(QStringLiteral("isauth"), member.isAuth);
    data.insert(QStringLiteral("token"), member.token);

    // The member's config entries replace these defaults key by key and may add keys of their own.
    QJsonObject config{{"refreshTime", 5}, {"viewAdminRepeat", 0}, {"scrollTimeout", 300}};
    for (auto it = member.config.begin(); it != member.config.end(); ++it)
        config.insert(it.key(), it.value());
    data.insert(QStringLiteral("config"), config);
    return data;
}

void installUserOperations(FakeService& service, FakeState& state) {
    service.setHandler("/vd/user/login",
                       [&state](const FakeRequest& request) { return login(state, request); });
    service.setHandler("/vd/user/token_login",
                       [&state](const FakeRequest& request) { return tokenLogin(state, request); });
    service.setHandler("/vd/user/logout",
                       [&state](const FakeRequest& request) { return logout(state, request); });
}
