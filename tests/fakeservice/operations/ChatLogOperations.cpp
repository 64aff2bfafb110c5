/*
 * Serves stored chat logs to members and records new chat messages from the chat server. The two
 * member queries find the caller through senderMember, sort a copy of all logs newest first, and
 * return JSON text inside the string "data". installChatRecorder registers recordChat only when a
 * key is given. recordChat checks the method and the key header, maps names to their stored
 * spelling, validates the fields and appends the log.
 */
#include "tests/fakeservice/operations/ChatLogOperations.h"

#include "tests/fakeservice/FakeService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The largest page get_chat_logs serves; limit must be from 1 to this value.
constexpr int kMaxPageSize = 100;

// The member of the request's token, when he is the one named as "sender"; otherwise fills
// refusal with the service's answer.
const FakeMember* senderMember(FakeState& state, const FakeRequest& request, FakeReply& refusal) {
    // Refusals come in this order: no token 201, unknown token 203, then a sender that differs
    // from the token's member 204.
    if (request.field(QStringLiteral("token")).isEmpty()) {
        refusal = FakeReply::service(201, {}, QStringLiteral("token is null"));
        return nullptr;
    }
    const FakeMember* member = state.memberForRequest(request);
    if (!member) {
        refusal = FakeReply::service(203, {}, QStringLiteral("token invalid"));
        return nullptr;
    }
    // Case-sensitive, so "sender" must be spelled exactly as the stored user name.
    if (request.field(QStringLiteral("sender")) != member->userName) {
        refusal = FakeReply::service(204, {}, QStringLiteral("para error"));
        return nullptr;
    }
    return member;
}

// The service hands its lists over as JSON text inside the string "data".
FakeReply listReply(const QJsonArray& list) {
    // "data" is a string such as "[{\"messageId\":5,...}]", not a JSON array.
    return FakeReply::service(
        0, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

// Matches both directions of the pair.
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
    // Without a maxMsgId field (a null string) there is no cursor. A field that is present but
    // empty fails toLongLong and gets 204.
    if (!cursor.isNull()) {
        bool ok = false;
        maxMsgId = cursor.toLongLong(&ok);
        // 0 is accepted and, like no cursor, starts from the newest log.
        if (!ok || maxMsgId < 0)
            return FakeReply::service(204, {}, QStringLiteral("para error"));
    }

    // Newest first; a cursor continues below the last id of the previous page.
    QList<FakeChatLog> logs = state.chatLogs();
    // The sort is stable, so logs with equal ids keep their stored order.
    std::stable_sort(logs.begin(), logs.end(), [](const FakeChatLog& a, const FakeChatLog& b) {
        return a.messageId > b.messageId;
    });
    QJsonArray page;
    for (const FakeChatLog& log : std::as_const(logs)) {
        // Only logs that pass both filters fill the page. For example, with limit 2, maxMsgId 10
        // and pair logs 12, 9, 8, 7, the page holds 9 and 8.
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
        // Each peer appears once, at the spot of its newest log, so names run from the most recent
        // contact to the oldest.
        if (!peer.isEmpty() && !names.contains(peer))
            names.append(peer);
    }
    return listReply(QJsonArray::fromStringList(names));
}

// Compares without stopping at the first difference, so the time taken tells nothing of the key.
bool sameKey(const QByteArray& given, const QByteArray& key) {
    if (given.size() != key.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < key.size(); ++i)
        difference |= static_cast<unsigned char>(given.at(i) ^ key.at(i));
    return difference == 0;
}

// The member's name as stored: the chat server hands over addresses, which it lower-cases.
QString storedMemberName(const FakeState& state, const QString& name) {
    // An empty name comes back empty, which makes recordChat answer 400.
    if (name.isEmpty())
        return {};
    for (const FakeMember& member : state.members()) {
        // The first member in stored order whose name matches case-insensitively wins.
        if (member.userName.compare(name, Qt::CaseInsensitive) == 0)
            return member.userName;
    }
    return {};
}

// A time in milliseconds since 1970: a positive whole number a double holds exactly.
bool readCreateDate(const QJsonValue& value, qint64& millis) {
    if (value.isUndefined())
        return true;  // stamped on arrival
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number <= 0 || number > 9007199254740992.0 ||
        std::floor(number) != number)
        return false;
    millis = static_cast<qint64>(number);
    return true;
}

FakeReply recordChat(FakeState& state, const FakeRequest& request, const QByteArray& key) {
    if (request.method != "POST")
        return FakeReply::page(405);
    // A missing or different key header answers 403 before the body is read.
    if (!sameKey(request.header(kChatRecorderKeyHeader), key))
        return FakeReply::page(403);
    const QJsonObject message = request.json();
    FakeChatLog log;
    log.sender = storedMemberName(state, message.value(QStringLiteral("sender")).toString());
    log.receiver = storedMemberName(state, message.value(QStringLiteral("receiver")).toString());
    log.content = message.value(QStringLiteral("content")).toString();
    // 400 for an unknown sender or receiver, a message to oneself, empty content, or a createDate
    // that is present but not a valid time.
    if (log.sender.isEmpty() || log.receiver.isEmpty() || log.sender == log.receiver ||
        log.content.isEmpty() ||
        !readCreateDate(message.value(QStringLiteral("createDate")), log.createDate))
        return FakeReply::page(400);
    // "data" carries whatever addChatLog returns for the new log.
    return FakeReply::service(0, QJsonValue(state.addChatLog(log)));
}

}  // namespace

void installChatRecorder(FakeService& service, FakeState& state, const QByteArray& key) {
    // Without a key the recorder path gets no handler at all.
    if (key.isEmpty())
        return;
    service.setHandler(kChatRecorderPath, [&state, key](const FakeRequest& request) {
        return recordChat(state, request, key);
    });
}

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
