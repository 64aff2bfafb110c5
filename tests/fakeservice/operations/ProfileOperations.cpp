/*
 * Serves the member-profile POST calls from FakeState. Each call is wrapped so that a non-POST
 * request gets a 405 page and the operation runs under the state's lock. Every operation first
 * passes authorise, which resolves the token to the caller and, where the call names one, "userid"
 * to a target member. Read calls answer with a slice of the object fakeAccountData builds, while
 * the permission and update calls write back to the target member.
 */
#include "tests/fakeservice/operations/ProfileOperations.h"

#include "tests/fakeservice/FakeService.h"
#include "tests/fakeservice/operations/UserOperations.h"

namespace {

constexpr int StatusOk = 0;
constexpr int StatusNoSuchUserId = 105;
constexpr int StatusNoAccount = 113;
constexpr int StatusNoToken = 201;
constexpr int StatusTokenInvalid = 203;
constexpr int StatusBadParameter = 204;
constexpr int StatusBadUserId = 205;
constexpr int StatusNoRight = 302;

// A caller with this role may read and set any member's permission mask.
constexpr int PrivilegedRole = 3;
// This is the nine low bits, 511, so set_permission accepts masks 0 through 511 and refuses 512.
constexpr int AllPermissions = 0x1FF;

const char* const ContactKeys[] = {
    "telephone",   "telephone2",   "cellphone",   "mphone1Type", "mobilephone2",
    "mphone2Type", "mobilephone3", "mphone3Type", "refundRule",  "balanceCycle",
    "promise",     "userCode",     "role",        "title",
};

const char* const ProfileKeys[] = {
    "usertype",  "truename",    "province",     "city",        "telephone",    "telephone2",
    "cellphone", "mphone1Type", "mobilephone2", "mphone2Type", "mobilephone3", "mphone3Type",
    "addr",      "company",     "companyurl",   "refundRule",  "balanceCycle", "isauth",
    "promise",   "userCode",    "title",
};

FakeReply refuse(int status, const QString& msg) {
    return FakeReply::service(status, QJsonValue(), msg);
}

QString field(const FakeRequest& request, const char* name) {
    return request.field(QString::fromLatin1(name));
}

// The member's data as every operation of the service shows it, cut down to the keys asked for.
template <size_t N>
QJsonObject pick(const FakeMember& member, const char* const (&keys)[N]) {
    // For a key the account data lacks, value() returns undefined, and QJsonObject::insert removes
    // the key for an undefined value. Such keys are therefore left out of the reply rather than
    // set to null.
    const QJsonObject all = fakeAccountData(member);
    QJsonObject data;
    for (const char* key : keys)
        data.insert(QLatin1String(key), all.value(QLatin1String(key)));
    return data;
}

// The state of one token-protected call: the caller (and the member named by "userid" for the
// operations that name one), or the refusal.
struct Call {
    FakeMember* caller = nullptr;
    // Stays null when needsUserId is false, so only operations that ask for a userid may
    // dereference it.
    FakeMember* target = nullptr;
    // StatusOk means the call may go on; any other value is the status to answer with, and msg is
    // its text.
    int refusal = StatusOk;
    QString msg;
};

Call authorise(FakeState& state, const FakeRequest& request, bool needsUserId) {
    Call call;
    const QString token = field(request, "token");
    if (token.isEmpty()) {
        call.refusal = StatusNoToken;
        call.msg = QStringLiteral("token is null");
        return call;
    }
    call.caller = state.memberByToken(token);
    if (!call.caller) {
        call.refusal = StatusTokenInvalid;
        call.msg = QStringLiteral("token invalid");
        return call;
    }
    if (!needsUserId)
        return call;
    bool ok = false;
    const qint32 userId = field(request, "userid").toInt(&ok);
    // An unparsable userid gives 205, while a number naming no member gives 105. Whether target
    // equals caller is left to each operation.
    if (!ok) {
        call.refusal = StatusBadUserId;
        call.msg = QStringLiteral("para userid error");
        return call;
    }
    call.target = state.memberById(userId);
    if (!call.target) {
        call.refusal = StatusNoSuchUserId;
        call.msg = QStringLiteral("userid no exists");
    }
    return call;
}

FakeReply contactInfo(FakeState& state, const FakeRequest& request) {
    const Call call = authorise(state, request, true);
    if (call.refusal != StatusOk)
        return refuse(call.refusal, call.msg);
    return FakeReply::service(StatusOk, pick(*call.target, ContactKeys));
}

FakeReply userInfo(FakeState& state, const FakeRequest& request) {
    const Call call = authorise(state, request, true);
    if (call.refusal != StatusOk)
        return refuse(call.refusal, call.msg);
    return FakeReply::service(StatusOk, pick(*call.target, ProfileKeys));
}

// A string's content or a number's digits, as the profile may hold either.
QString valueText(const QJsonValue& value) {
    // Numbers go through qint64, so 12345678 reads as "12345678" instead of the "1.23457e+07" that
    // QString::number gives for the double. Any fraction is cut off.
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

// A member lookup by the number a member gives out: user code, landline or mobile.
const FakeMember* lookUp(FakeState& state, const QString& query) {
    if (query.isEmpty())
        return nullptr;
    // Returns the first member, in members() order, whose mobiles, landlines or user code equal
    // the query exactly. The result comes from memberById. Example: a member with userId 1002 and
    // no userCode in his profile matches "1002", because the account data defaults userCode to the
    // id.
    for (const FakeMember& copy : state.members()) {
        const QJsonObject data = fakeAccountData(copy);
        const QStringList numbers = fakeMemberMobiles(copy) +
                                    QStringList{valueText(data.value(QStringLiteral("telephone"))),
                                                valueText(data.value(QStringLiteral("telephone2"))),
                                                valueText(data.value(QStringLiteral("userCode")))};
        if (numbers.contains(query))
            return state.memberById(copy.userId);
    }
    return nullptr;
}

FakeReply userData(FakeState& state, const FakeRequest& request) {
    // Only the token is checked here, because this call looks up any member, not the caller.
    const Call call = authorise(state, request, false);
    if (call.refusal != StatusOk)
        return refuse(call.refusal, call.msg);
    const QString text = field(request, "username");
    const FakeMember* member = nullptr;
    const QString kind = field(request, "qtype");
    // qtype must be exactly "0" or "1", so a missing qtype gives 204 before any lookup. An empty
    // username finds nobody and gives 113.
    if (kind == QLatin1String("0"))
        member = text.isEmpty() ? nullptr : state.memberByName(text);
    else if (kind == QLatin1String("1"))
        member = lookUp(state, text);
    else
        return refuse(StatusBadParameter, QStringLiteral("para error"));
    if (!member)
        return refuse(StatusNoAccount, QStringLiteral("账号不存在"));
    return FakeReply::service(StatusOk, pick(*member, ProfileKeys));
}

FakeReply userName(FakeState& state, const FakeRequest& request) {
    const Call call = authorise(state, request, true);
    if (call.refusal != StatusOk)
        return refuse(call.refusal, call.msg);
    return FakeReply::service(StatusOk, call.target->userName);
}

FakeReply getPermission(FakeState& state, const FakeRequest& request) {
    const Call call = authorise(state, request, true);
    if (call.refusal != StatusOk)
        return refuse(call.refusal, call.msg);
    // A member reads his own mask when both lookups give the same member; otherwise the caller
    // needs the privileged role.
    if (call.caller != call.target && call.caller->role != PrivilegedRole)
        return refuse(StatusNoRight, QStringLiteral("没有更改权限"));
    return FakeReply::service(StatusOk, call.target->permission);
}

FakeReply setPermission(FakeState& state, const FakeRequest& request) {
    const Call call = authorise(state, request, true);
    if (call.refusal != StatusOk)
        return refuse(call.refusal, call.msg);
    // Only the role is checked, so a privileged member may also set his own mask.
    if (call.caller->role != PrivilegedRole)
        return refuse(StatusNoRight, QStringLiteral("没有更改权限"));
    bool ok = false;
    const int mask = field(request, "permission").toInt(&ok);
    // Example: "511" sets all nine bits, while "-1", "512" or "abc" give 204 and leave the mask
    // unchanged.
    if (!ok || mask < 0 || mask > AllPermissions)
        return refuse(StatusBadParameter, QStringLiteral("para error"));
    call.target->permission = mask;
    return FakeReply::service(StatusOk);
}

FakeReply updateUserInfo(FakeState& state, const FakeRequest& request) {
    const Call call = authorise(state, request, true);
    if (call.refusal != StatusOk)
        return refuse(call.refusal, call.msg);
    // Even the privileged role cannot update another member's profile.
    if (call.caller != call.target)
        return refuse(StatusBadUserId, QStringLiteral("para userid error"));

    enum class Rule { Type, Landline, Mobile, Text };
    struct Change {
        const char* formKey;
        const char* profileKey;
        Rule rule;
    };
    static const Change changes[] = {
        {"usertype", "usertype", Rule::Type},
        {"phone1", "telephone", Rule::Landline},
        {"phone2", "telephone2", Rule::Landline},
        {"mobilephone", "cellphone", Rule::Mobile},
        {"mphone1Type", "mphone1Type", Rule::Type},
        {"mobilephone2", "mobilephone2", Rule::Mobile},
        {"mphone2Type", "mphone2Type", Rule::Type},
        {"mobilephone3", "mobilephone3", Rule::Mobile},
        {"mphone3Type", "mphone3Type", Rule::Type},
        {"refundRule", "refundRule", Rule::Text},
        {"balanceCycle", "balanceCycle", Rule::Text},
    };
    // Checked as a whole first: a refused update changes nothing.
    QJsonObject updated = call.target->profile;
    int count = 0;
    for (const Change& change : changes) {
        const QString value = field(request, change.formKey);
        // A field absent from the form is skipped and not counted. A field sent empty is present
        // and must pass its rule, so an empty refundRule or phone1 gives 204.
        if (value.isNull())
            continue;
        bool ok = true;
        switch (change.rule) {
            // Type values are stored as JSON numbers; every other rule stores the text as sent.
            case Rule::Type: {
                const int number = value.toInt(&ok);
                ok = ok && number >= 1 && number <= 3;
                if (ok)
                    updated.insert(QLatin1String(change.profileKey), number);
                break;
            }
            case Rule::Landline:
                // Only lengths are checked, not digits. Example: a phone1 of 8 characters passes,
                // but a mobilephone of 10 characters refuses the whole update.
                ok = value.size() >= 8;
                break;
            case Rule::Mobile:
                ok = value.size() == 11;
                break;
            case Rule::Text:
                ok = !value.isEmpty();
                break;
        }
        if (!ok)
            return refuse(StatusBadParameter, QStringLiteral("para error"));
        if (change.rule != Rule::Type)
            updated.insert(QLatin1String(change.profileKey), value);
        // Counts every sent field that passed, even one whose new value equals the old one.
        ++count;
    }
    call.target->profile = updated;
    return FakeReply::service(StatusOk, count);
}

using Operation = FakeReply (*)(FakeState&, const FakeRequest&);

void install(FakeService& service, FakeState& state, const QByteArray& path, Operation operation) {
    // The method is checked before the lock is taken. The lock is then held for the whole
    // operation, which is why the operations never lock themselves.
    service.setHandler(path, [&state, operation](const FakeRequest& request) {
        if (request.method != "POST")
            return FakeReply::page(405);
        const auto guard = state.lock();
        return operation(state, request);
    });
}

}  // namespace

QStringList fakeMemberMobiles(const FakeMember& member) {
    QStringList numbers;
    for (const char* key : {"cellphone", "mobilephone2", "mobilephone3"}) {
        // toString gives an empty string for a value that is not a JSON string, so a mobile stored
        // as a number is left out like an empty one.
        const QString number = member.profile.value(QLatin1String(key)).toString();
        if (!number.isEmpty())
            numbers.append(number);
    }
    return numbers;
}

void installProfileOperations(FakeService& service, FakeState& state) {
    install(service, state, "/vd/user/get_contact_info", contactInfo);
    install(service, state, "/vd/user/get_user_info", userInfo);
    install(service, state, "/vd/user/get_user_data", userData);
    install(service, state, "/vd/user/get_user_name", userName);
    install(service, state, "/vd/user/get_permission", getPermission);
    install(service, state, "/vd/user/set_permission", setPermission);
    install(service, state, "/vd/user/update_userinfo", updateUserInfo);
}
