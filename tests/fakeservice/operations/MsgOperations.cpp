/*
 * Handles publishing and editing of board messages. Both handlers hold the state lock for the
 * whole request, resolve the member through tokenMember and check fields in a fixed order, so the
 * first check that fails decides the status. update edits a copy of the stored message and writes
 * it back through updateMessage, or removes the message by id.
 */
#include "tests/fakeservice/operations/MsgOperations.h"

#include "tests/fakeservice/FakeService.h"

namespace {

constexpr int StatusOk = 0;
constexpr int StatusNoToken = 201;
constexpr int StatusTokenInvalid = 203;
constexpr int StatusBadPara = 204;
constexpr int StatusBadUserId = 205;
constexpr int StatusBadId = 206;
constexpr int StatusNoPublishRight = 301;
constexpr int StatusNotOwner = 303;

constexpr int MessageDealt = 1;
constexpr int ActionDeal = 1;
constexpr int ActionDelete = 2;
constexpr int ActionChangeKind = 3;
constexpr int PrivilegedRole = 3;

FakeReply refuse(int status, const char* msg) {
    return FakeReply::service(status, QJsonValue(), QString::fromLatin1(msg));
}

bool isMessageKind(int type) {
    return (type >= 1 && type <= 4) || type == 10;
}

// The member the request's token belongs to, or the refusal for a missing or unknown token.
FakeMember* tokenMember(FakeState& state, const FakeRequest& request, int& refusal) {
    // An empty token fails with 201 before any lookup. On success refusal is StatusOk, so callers
    // test the pointer.
    if (request.field(QStringLiteral("token")).isEmpty()) {
        refusal = StatusNoToken;
        return nullptr;
    }
    FakeMember* member = state.memberForRequest(request);
    refusal = member ? StatusOk : StatusTokenInvalid;
    return member;
}

// Missing or non-numeric text gives 0 with ok false; each call overwrites ok, so ok must be tested
// before the next call.
int intField(const FakeRequest& request, const char* name, bool& ok) {
    return request.field(QLatin1String(name)).toInt(&ok);
}

FakeReply upload(FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    const auto guard = state.lock();
    int refusal = StatusOk;
    FakeMember* member = tokenMember(state, request, refusal);
    if (!member)
        return refuse(refusal, "token invalid");
    bool ok = false;
    const int userId = intField(request, "userid", ok);
    // userid must parse and equal the token's member, so userid 7 sent with member 8's token gives
    // 205.
    if (!ok || userId != member->userId)
        return refuse(StatusBadUserId, "para userid error");
    const int type = intField(request, "type", ok);
    const QString content = request.field(QStringLiteral("content"));
    if (!ok || !isMessageKind(type) || content.isEmpty())
        return refuse(StatusBadPara, "para error");
    // This comes after the field checks, so a member without rights still gets 204 for a bad kind.
    if (member->permission == 0)
        return refuse(StatusNoPublishRight, "no permission");

    // Only userId, type and content are set; the other fields keep their FakeMessage defaults.
    FakeMessage message;
    message.userId = member->userId;
    message.type = type;
    message.content = content;
    const qint64 id = state.addMessage(message);
    return FakeReply::service(StatusOk, QJsonValue(double(id)));
}

FakeReply update(FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    const auto guard = state.lock();
    int refusal = StatusOk;
    FakeMember* member = tokenMember(state, request, refusal);
    if (!member)
        return refuse(refusal, "token invalid");
    bool ok = false;
    const qint64 id = request.field(QStringLiteral("id")).toLongLong(&ok);
    // An id that does not parse skips the lookup, and both that and an unknown id answer 206.
    std::optional<FakeMessage> message = ok ? state.message(id) : std::nullopt;
    if (!message)
        return refuse(StatusBadId, "para id error");
    // A member of PrivilegedRole may act on any member's message.
    if (message->userId != member->userId && member->role != PrivilegedRole)
        return refuse(StatusNotOwner, "msg id not match userid");

    // A missing or non-numeric action reads as 0 and falls to the default case, which answers 204.
    switch (intField(request, "action", ok)) {
        case ActionDeal:
            message->status = MessageDealt;
            state.updateMessage(*message);
            break;
        case ActionDelete:
            state.removeMessage(id);
            break;
        case ActionChangeKind: {
            const int newType = intField(request, "newType", ok);
            if (!ok || !isMessageKind(newType))
                return refuse(StatusBadPara, "para error");
            // message is a copy held by the optional, so the change takes effect only through
            // updateMessage.
            message->type = newType;
            state.updateMessage(*message);
            break;
        }
        default:
            return refuse(StatusBadPara, "para error");
    }
    return FakeReply::service(StatusOk);
}

}  // namespace

void installMsgOperations(FakeService& service, FakeState& state) {
    // state is captured by reference, so it must outlive the registered handlers.
    service.setHandler("/vd/msg/upload/v2",
                       [&state](const FakeRequest& request) { return upload(state, request); });
    service.setHandler("/vd/msg/update",
                       [&state](const FakeRequest& request) { return update(state, request); });
}
