/*
 * Serves the repeat-post schedule calls from FakeState. Each installed handler turns away methods
 * other than POST. Each operation then takes the state's lock itself and resolves the token to the
 * calling member. Calls that name a "userid" go through ownerOf, which checks that the member
 * exists and, for changes, that the caller has the right. Removing a set of schedules can first
 * mark their messages as dealt.
 */
#include "tests/fakeservice/operations/RepeatOperations.h"

#include "tests/fakeservice/FakeService.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace {

constexpr char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// A field that must hold a decimal integer (a JSON number or its text); nullopt otherwise.
std::optional<qint64> integerField(const FakeRequest& request, const QString& name) {
    // Example: "42" gives 42, while "4.5", "42abc" or a missing field give nullopt.
    const QString text = request.field(name);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (text.isNull() || !ok)
        return std::nullopt;
    return value;
}

// The member of the request's token, or the service's answer for a missing or unknown token.
// The caller holds the state's lock while it uses the member.
FakeMember* tokenMember(FakeState& state, const FakeRequest& request, FakeReply& refusal) {
    // The token's presence is tested before the lookup, so an empty token gives 201 rather than
    // 203.
    if (request.field(QStringLiteral("token")).isEmpty()) {
        refusal = FakeReply::service(201, {}, QStringLiteral("token is null"));
        return nullptr;
    }
    FakeMember* member = state.memberForRequest(request);
    if (!member)
        refusal = FakeReply::service(203, {}, QStringLiteral("token invalid"));
    return member;
}

FakeReply paraError() {
    return FakeReply::service(204, {}, QStringLiteral("para error"));
}

// The member whose schedules the request names in "userid", checked against the caller's
// rights when changing them; fills refusal and returns nullopt when the request may not go on.
std::optional<qint32> ownerOf(FakeState& state, const FakeRequest& request,
                              const FakeMember& caller, bool changing, FakeReply& refusal) {
    // The order of checks decides the status: a bad userid gives 204, a missing member 205, and no
    // right 302. A missing member therefore gives 205 even to a caller without rights.
    const std::optional<qint64> userId = integerField(request, QStringLiteral("userid"));
    if (!userId) {
        refusal = paraError();
        return std::nullopt;
    }
    if (!state.memberById(qint32(*userId))) {
        refusal = FakeReply::service(205, {}, QStringLiteral("para userid error"));
        return std::nullopt;
    }
    // The rights check runs only when changing is true, which the delete calls pass and the
    // listing does not.
    if (changing && *userId != caller.userId && caller.role != 3) {
        refusal = FakeReply::service(302, {}, QStringLiteral("没有更改权限"));
        return std::nullopt;
    }
    return qint32(*userId);
}

FakeReply putRepeatUpload(FakeState& state, const FakeRequest& request) {
    auto lock = state.lock();
    FakeReply refusal;
    const FakeMember* member = tokenMember(state, request, refusal);
    if (!member)
        return refusal;

    // All six numbers and content are required before anything else. Content may be empty but must
    // be present.
    const auto userId = integerField(request, QStringLiteral("userid"));
    const auto parentId = integerField(request, QStringLiteral("parentid"));
    const auto type = integerField(request, QStringLiteral("type"));
    const auto timeType = integerField(request, QStringLiteral("timeType"));
    const auto timeInterval = integerField(request, QStringLiteral("timeInterval"));
    const auto times = integerField(request, QStringLiteral("times"));
    const QString content = request.field(QStringLiteral("content"));
    if (!userId || !parentId || !type || !timeType || !timeInterval || !times || content.isNull())
        return paraError();
    // ownerOf is not used here, so the userid must be the caller's own even for role 3.
    if (*userId != member->userId)
        return FakeReply::service(205, {}, QStringLiteral("para userid error"));
    // Example: timeType 8 or 99 passes, while 0, 9 or 100 gives 204. The interval and times must
    // each be at least 1.
    const bool knownTimeType = (*timeType >= 1 && *timeType <= 8) || *timeType == 99;
    if (!knownTimeType || *timeInterval <= 0 || *times <= 0)
        return paraError();

    const std::optional<FakeMessage> parent = state.message(*parentId);
    if (!parent)
        return FakeReply::service(206, {}, QStringLiteral("para id error"));
    // A message of another member gives 303 even to role 3.
    if (parent->userId != member->userId)
        return FakeReply::service(303, {}, QStringLiteral("msg id not match userid"));

    FakeRepeatPost post;
    post.userId = member->userId;
    post.parentId = *parentId;
    post.type = int(*type);
    post.content = content;
    post.timeType = int(*timeType);
    post.timeInterval = int(*timeInterval);
    post.times = int(*times);
    // A new schedule starts with all its repetitions still to run.
    post.remainTimes = int(*times);
    return FakeReply::service(0, state.addRepeatPost(post));
}

FakeReply getRepeatUploadStatus(FakeState& state, const FakeRequest& request) {
    auto lock = state.lock();
    FakeReply refusal;
    const FakeMember* member = tokenMember(state, request, refusal);
    if (!member)
        return refusal;
    const std::optional<qint32> owner = ownerOf(state, request, *member, false, refusal);
    if (!owner)
        return refusal;

    // Oldest first, as stored: the client puts the newest first itself.
    QJsonArray detail;
    // count is the size of this same list, so it always matches the number of detail entries.
    const QList<FakeRepeatPost> posts = state.repeatPosts(*owner);
    for (const FakeRepeatPost& post : posts) {
        detail.append(QJsonObject{
            {"id", post.id},
            {"type", post.type},
            {"content", post.content},
            {"time_type", post.timeType},
            {"times", post.times},
            {"remain_times", post.remainTimes},
            {"time_interval", post.timeInterval},
            {"addTime", post.addTime.toString(QLatin1String(kTimeFormat))},
        });
    }
    return FakeReply::service(0, QJsonObject{{"count", int(posts.size())}, {"detail", detail}});
}

FakeReply deleteRepeatUpload(FakeState& state, const FakeRequest& request) {
    auto lock = state.lock();
    FakeReply refusal;
    const FakeMember* member = tokenMember(state, request, refusal);
    if (!member)
        return refusal;
    const std::optional<qint32> owner = ownerOf(state, request, *member, true, refusal);
    if (!owner)
        return refusal;
    const std::optional<qint64> id = integerField(request, QStringLiteral("id"));
    if (!id)
        return paraError();
    // Zero removed means the id is unknown or belongs to another member, and both cases give 206.
    if (state.removeRepeatPosts(*owner, {qint32(*id)}) == 0)
        return FakeReply::service(206, {}, QStringLiteral("para id error"));
    return FakeReply::service(0);
}

FakeReply deleteRepeatAll(FakeState& state, const FakeRequest& request) {
    auto lock = state.lock();
    FakeReply refusal;
    const FakeMember* member = tokenMember(state, request, refusal);
    if (!member)
        return refusal;
    const std::optional<qint32> owner = ownerOf(state, request, *member, true, refusal);
    if (!owner)
        return refusal;
    // Succeeds even when the member has no schedules.
    state.removeAllRepeatPosts(*owner);
    return FakeReply::service(0);
}

FakeReply deleteMultiRepeat(FakeState& state, const FakeRequest& request) {
    auto lock = state.lock();
    FakeReply refusal;
    const FakeMember* member = tokenMember(state, request, refusal);
    if (!member)
        return refusal;
    const std::optional<qint32> owner = ownerOf(state, request, *member, true, refusal);
    if (!owner)
        return refusal;
    const std::optional<qint64> action = integerField(request, QStringLiteral("action"));
    const QJsonValue idsValue = request.json().value(QStringLiteral("ids"));
    // action is read through integerField while ids must be a JSON array in the body. An action
    // other than 0 or 1 gives 204.
    if (!action || (*action != 0 && *action != 1) || !idsValue.isArray())
        return paraError();

    // All or nothing: every id must be one of the owner's schedules.
    QList<qint32> ids;
    const QJsonArray idArray = idsValue.toArray();
    for (const QJsonValue& value : idArray) {
        if (!value.isDouble())
            return paraError();
        // toInteger returns the -1 default for a number with a fraction, so 2.5 fails the positive
        // check and gives 206.
        const qint64 id = value.toInteger(-1);
        const std::optional<FakeRepeatPost> post = state.repeatPost(qint32(id));
        if (id <= 0 || !post || post->userId != *owner)
            return FakeReply::service(206, {}, QStringLiteral("para id error"));
        ids.append(qint32(id));
    }

    if (*action == 1) {
        // Dealt: the messages are marked so, and their schedules end.
        for (qint32 id : std::as_const(ids)) {
            // The schedule still exists when it is read again here, because removal waits until
            // after this loop and the lock is held throughout. Messages whose status is not 0 keep
            // their status.
            std::optional<FakeMessage> message = state.message(state.repeatPost(id)->parentId);
            if (message && message->status == 0) {
                message->status = 1;
                state.updateMessage(*message);
            }
        }
    }
    // An empty ids array passes every check, removes nothing and still answers 0.
    state.removeRepeatPosts(*owner, ids);
    return FakeReply::service(0);
}

}  // namespace

void installRepeatOperations(FakeService& service, FakeState& state) {
    using Operation = FakeReply (*)(FakeState&, const FakeRequest&);
    const std::pair<const char*, Operation> operations[] = {
        {"/vd/msg/put_repeat_upload/v2", putRepeatUpload},
        {"/vd/msg/get_repeat_upload_status", getRepeatUploadStatus},
        {"/vd/msg/delete_repeat_upload", deleteRepeatUpload},
        {"/vd/msg/delete_repeat_all", deleteRepeatAll},
        {"/vd/msg/delete_muti_repeat", deleteMultiRepeat},
    };
    // A plain copy of the pointer: clang 14 cannot capture a structured binding.
    for (const auto& entry : operations) {
        const Operation operation = entry.second;
        // The lock is taken inside each operation, not in this wrapper.
        service.setHandler(entry.first, [&state, operation](const FakeRequest& request) {
            if (request.method != "POST")
                return FakeReply::page(405);
            return operation(state, request);
        });
    }
}
