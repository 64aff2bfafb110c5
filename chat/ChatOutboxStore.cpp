#include "chat/ChatOutboxStore.h"

#include "core/Log.h"
#include "core/StoreFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace {

void storeLog(LogLevel level, const QString& text) {
    writeLog(level, "LOG_XCHAT_THREAD", text.toUtf8());
}

}  // namespace

ChatOutboxStore::ChatOutboxStore(QString path) : mFile(std::move(path)) {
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
    const QList<Message> kept = messages.mid(0, MaxMessages);
    const auto it = std::find_if(mMembers.begin(), mMembers.end(),
                                 [&](const Member& entry) { return entry.member == member; });
    if (it != mMembers.end()) {
        if (it->messages == kept)
            return true;  // nothing changed: no write
        mMembers.erase(it);
    } else if (kept.isEmpty()) {
        return true;
    }
    if (!kept.isEmpty())
        mMembers.prepend(Member{member, kept});
    while (mMembers.size() > MaxMembers)
        mMembers.removeLast();
    return save();
}

void ChatOutboxStore::load() {
    mMembers.clear();
    const StoreFile::Contents contents = StoreFile::readMembers(mFile.path(), MaxFileBytes);
    if (contents.status == StoreFile::Status::Unreadable) {
        // Not ours to overwrite unseen: kept aside, nothing waits.
        keepUnreadableAside();
        return;
    }
    for (const QJsonValue& value : contents.members) {
        const QJsonObject object = value.toObject();
        Member entry{object.value(u"member").toString(), {}};
        for (const QJsonValue& saved : object.value(u"messages").toArray()) {
            const QJsonObject message = saved.toObject();
            Message kept{message.value(u"id").toString(), message.value(u"to").toString(),
                         message.value(u"text").toString()};
            if (!kept.id.isEmpty() && !kept.to.isEmpty() && entry.messages.size() < MaxMessages)
                entry.messages.append(kept);
        }
        if (!entry.member.isEmpty() && !entry.messages.isEmpty() && mMembers.size() < MaxMembers)
            mMembers.append(entry);
    }
}

void ChatOutboxStore::keepUnreadableAside() {
    QString aside;
    const KeptAside::Result result = mFile.keepUnreadableAside(&aside);
    if (result == KeptAside::Result::Kept)
        storeLog(LogLevel::Warn,
                 QStringLiteral("unusable file of waiting chat messages kept as ") + aside);
    else if (result == KeptAside::Result::Removed)
        storeLog(LogLevel::Warn,
                 QStringLiteral("empty file of waiting chat messages removed: ") + mFile.path());
    else if (result == KeptAside::Result::Failed)
        storeLog(LogLevel::Error, QStringLiteral("unusable file of waiting chat messages cannot "
                                                 "be kept aside, it is not written over: ") +
                                      mFile.path());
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
    QString reason;
    if (mFile.save(QJsonDocument(QJsonObject{{"members", members}}).toJson(QJsonDocument::Compact),
                   &reason) == MemberFile::Saved::Written)
        return true;
    storeLog(LogLevel::Error, QStringLiteral("waiting chat messages not saved (") + reason +
                                  QStringLiteral("); the previous file is kept: ") + mFile.path());
    return false;
}
