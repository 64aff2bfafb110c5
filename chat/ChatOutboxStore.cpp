/*
 * Keeps each member's waiting chat messages in memory and mirrors the whole set to one member
 * file. The constructor reads the file once. After that, keep() replaces one member's list and
 * rewrites everything from memory through save(), and retry() repeats a failed write. The file is
 * never patched, only replaced by what mMembers holds at that moment.
 */
#include "chat/ChatOutboxStore.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <utility>

ChatOutboxStore::ChatOutboxStore(QString path, int retryMs)
    : mFile(std::move(path), QStringLiteral("file of waiting chat messages"),
            MemberFile::logUnder("LOG_XCHAT_THREAD")) {
    mFile.setRetryMs(retryMs);
    load();
}

QList<ChatOutboxStore::Message> ChatOutboxStore::waiting(const QString& member) const {
    for (const Member& entry : mMembers) {
        if (entry.member == member)
            return entry.messages;
    }
    return {};
}

bool ChatOutboxStore::keep(const QString& member, const QList<Message>& messages) {
    if (mFile.path().isEmpty() || member.isEmpty())
        return true;
    // Only the first MaxMessages are kept, in the order they were sent: a list of 150 keeps its
    // first 100.
    const QList<Message> kept = messages.mid(0, MaxMessages);
    const auto it = std::find_if(mMembers.begin(), mMembers.end(),
                                 [&](const Member& entry) { return entry.member == member; });
    // Nothing changed since the last write that was made: no write. After a failed one the file
    // lacks what the copy here holds, so it is written whatever came.
    const bool same = it != mMembers.end() ? it->messages == kept : kept.isEmpty();
    if (same && !mFile.lastSaveFailed())
        return true;
    if (it != mMembers.end())
        mMembers.erase(it);
    if (!kept.isEmpty())
        mMembers.prepend(Member{member, kept});
    while (mMembers.size() > MaxMembers)
        mMembers.removeLast();
    return save();
}

bool ChatOutboxStore::retry(bool now) {
    const std::optional<std::chrono::milliseconds> left = mFile.untilRetry();
    // No failed write is pending: the file already holds what waits.
    if (!left)
        return true;
    if (!now && *left > std::chrono::milliseconds::zero())
        return false;
    return save();
}

void ChatOutboxStore::load() {
    mMembers.clear();
    for (const QJsonValue& value : mFile.readMembers(MaxFileBytes)) {
        const QJsonObject object = value.toObject();
        Member entry{object.value(u"member").toString(), {}};
        for (const QJsonValue& saved : object.value(u"messages").toArray()) {
            const QJsonObject message = saved.toObject();
            Message kept{message.value(u"id").toString(), message.value(u"to").toString(),
                         message.value(u"text").toString()};
            // An entry without id or receiver is skipped, and messages past MaxMessages are
            // dropped, so a larger file loads within the same bounds keep() holds.
            if (!kept.id.isEmpty() && !kept.to.isEmpty() && entry.messages.size() < MaxMessages)
                entry.messages.append(kept);
        }
        // A member with an empty name or no usable message is left out, as are members past
        // MaxMembers in file order.
        if (!entry.member.isEmpty() && !entry.messages.isEmpty() && mMembers.size() < MaxMembers)
            mMembers.append(entry);
    }
}

bool ChatOutboxStore::save() {
    QJsonArray members;
    for (const Member& entry : mMembers) {
        QJsonArray messages;
        for (const Message& message : entry.messages)
            messages.append(
                QJsonObject{{"id", message.id}, {"to", message.to}, {"text", message.text}});
        members.append(QJsonObject{{"member", entry.member}, {"messages", messages}});
    }
    return mFile.saveMembers(members);
}
