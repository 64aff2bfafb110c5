#include "tests/fakeservice/operations/ChatLogOperations.h"

#include "tests/fakeservice/FakeService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace {

constexpr int kMaxPageSize = 100;

// The member of the request's token, when he is the one named as "sender"; otherwise fills
// refusal with the service's answer.
const FakeMember* senderMember(FakeState& state, const FakeRequest& request, FakeReply& refusal) {
    if (request.field(QStringLiteral("token")).isEmpty()) {
        refusal = FakeReply::service(201, {}, QStringLiteral("token is null"));
        return nullptr;
    }
    const FakeMember* member = state.memberForRequest(request);
    if (!member) {
        refusal = FakeReply::service(203, {}, QStringLiteral("token invalid"));
        return nullptr;
    }
    if (request.field(QStringLiteral("sender")) != member->userName) {
        refusal = FakeReply::service(204, {}, QStringLiteral("para error"));
        return nullptr;
    }
    return member;
}

// The service hands its lists over as JSON text inside the string "data".
FakeReply listReply(const QJsonArray& list) {
    return FakeReply::service(
        0, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

bool between(const FakeChatLog& log, const QString& a, const QString& b) {
    return (log.sender == a && log.receiver == b) || (log.sender == b && log.receiver == a);
}

FakeReply getChatLogs(FakeState& state, const FakeRequest& request) {
    auto lock = state.lock();
    FakeReply refusal;
    const FakeMember* member = senderMember(state, request, refusal);
    if (!member)
        return refusal;
    const QString peer = request.field(QStringLiteral("receiver"));
    bool limitOk = false;
    const int limit = request.field(QStringLiteral("limit")).toInt(&limitOk);
    if (peer.isEmpty() || !limitOk || limit <= 0 || limit > kMaxPageSize)
        return FakeReply::service(204, {}, QStringLiteral("para error"));
    qint64 maxMsgId = 0;
    const QString cursor = request.field(QStringLiteral("maxMsgId"));
    if (!cursor.isNull()) {
        bool ok = false;
        maxMsgId = cursor.toLongLong(&ok);
        if (!ok || maxMsgId < 0)
            return FakeReply::service(204, {}, QStringLiteral("para error"));
    }

    // Newest first; a cursor continues below the last id of the previous page.
    QList<FakeChatLog> logs = state.chatLogs();
    std::stable_sort(logs.begin(), logs.end(), [](const FakeChatLog& a, const FakeChatLog& b) {
        return a.messageId > b.messageId;
    });
    QJsonArray page;
    for (const FakeChatLog& log : std::as_const(logs)) {
        if (page.size() >= limit)
            break;
        if (!between(log, member->userName, peer))
            continue;
        if (maxMsgId > 0 && log.messageId >= maxMsgId)
            continue;
        page.append(QJsonObject{
            {"messageId", log.messageId},
            {"sender", log.sender},
            {"receiver", log.receiver},
            {"createDate", QString::number(log.createDate)},
            {"content", log.content},
        });
    }
    return listReply(page);
}

FakeReply getLastContact(FakeState& state, const FakeRequest& request) {
    auto lock = state.lock();
    FakeReply refusal;
    const FakeMember* member = senderMember(state, request, refusal);
    if (!member)
        return refusal;

    QList<FakeChatLog> logs = state.chatLogs();
    std::stable_sort(logs.begin(), logs.end(), [](const FakeChatLog& a, const FakeChatLog& b) {
        return a.messageId > b.messageId;
    });
    QStringList names;
    for (const FakeChatLog& log : std::as_const(logs)) {
        QString peer;
        if (log.sender == member->userName)
            peer = log.receiver;
        else if (log.receiver == member->userName)
            peer = log.sender;
        if (!peer.isEmpty() && !names.contains(peer))
            names.append(peer);
    }
    return listReply(QJsonArray::fromStringList(names));
}

}  // namespace

void installChatLogOperations(FakeService& service, FakeState& state) {
    using Operation = FakeReply (*)(FakeState&, const FakeRequest&);
    const std::pair<const char*, Operation> operations[] = {
        {"/vd/user/get_chat_logs", getChatLogs},
        {"/vd/user/get_last_contact", getLastContact},
    };
    // A plain copy of the pointer: clang 14 cannot capture a structured binding.
    for (const auto& entry : operations) {
        const Operation operation = entry.second;
        service.setHandler(entry.first, [&state, operation](const FakeRequest& request) {
            if (request.method != "POST")
                return FakeReply::page(405);
            return operation(state, request);
        });
    }
}
