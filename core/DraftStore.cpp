/*
 * Keeps each member's drafts in memory, with the member and contact changed last first, and writes
 * them through MemberFile on a SaveSchedule. Every setter bounds its texts and returns early when
 * nothing would change. Otherwise it reorders through touch and then calls changed, which drops
 * members left empty and asks the schedule for a write. The schedule later calls save, which
 * writes mMembers in their current order. load runs once, from the constructor, and applies the
 * same caps to whatever the file holds.
 */
#include "core/DraftStore.h"

#include "core/SaveSchedule.h"
#include "platform/UserFolders.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// Larger than any file the caps allow; a bigger one is not ours.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

// Cuts a text to MaxTextUnits UTF-16 units: a 12000-unit text keeps its first 10000.
QString bounded(const QString& text) {
    return text.size() > DraftStore::MaxTextUnits ? text.left(DraftStore::MaxTextUnits) : text;
}

}  // namespace

// mFile is declared before mSchedule, so it is built first. The schedule's callback writes through
// this object, and the store owns the schedule.
DraftStore::DraftStore(const QString& path, int quietMs, int longestMs, int retryMs)
    : mFile(path, QStringLiteral("drafts file"), MemberFile::logUnder("Drafts")),
      mSchedule(std::make_unique<SaveSchedule>([this] { return save(); }, quietMs, longestMs)) {
    // A draft that could not be written (a full disk) is written as soon as it can be.
    mFile.setRetryMs(retryMs);
    mSchedule->setRetryAfterFailure(retryMs);
    load();
}

DraftStore::~DraftStore() = default;

// A function-local static, built on the first call; with no data folder the path is empty.
DraftStore& DraftStore::shared() {
    static DraftStore store(UserFolders::dataDir().isEmpty()
                                ? QString()
                                : UserFolders::dataDir() + QStringLiteral("/Drafts"));
    return store;
}

QString DraftStore::publishDraft(const QString& member) const {
    const Member* entry = find(member);
    return entry ? entry->publish : QString();
}

void DraftStore::setPublishDraft(const QString& member, const QString& text) {
    // Compares against the bounded text, so setting a longer text with the same first 10000 units
    // changes nothing. An empty text empties publish, and changed() then drops the member if no
    // chat drafts remain.
    if (member.isEmpty() || publishDraft(member) == bounded(text))
        return;
    touch(member).publish = bounded(text);
    changed();
}

QHash<QString, QString> DraftStore::chatDrafts(const QString& member) const {
    QHash<QString, QString> drafts;
    if (const Member* entry = find(member)) {
        for (const Chat& chat : entry->chats)
            drafts.insert(chat.contact, chat.text);
    }
    return drafts;
}

void DraftStore::setChatDrafts(const QString& member, const QHash<QString, QString>& drafts) {
    QHash<QString, QString> wanted;
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        if (!it.key().isEmpty() && !it.value().isEmpty())
            wanted.insert(it.key(), bounded(it.value()));
    }
    // Comparing against the filtered map means a call that only adds empty texts writes nothing.
    if (member.isEmpty() || chatDrafts(member) == wanted)
        return;
    Member& entry = touch(member);
    // Kept in the order they changed: the new and changed texts first, then those as they were.
    QList<Chat> chats;
    // With chats [A:"x", B:"y"] and drafts {A:"x", B:"z", C:"w"}, this loop gives B:"z" and C:"w"
    // in hash order. The next loop keeps A:"x", and B:"y" is dropped because its text differs.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const bool same = std::any_of(entry.chats.cbegin(), entry.chats.cend(), [&](const Chat& c) {
            return c.contact == it.key() && c.text == it.value();
        });
        if (!same)
            chats.append({it.key(), it.value()});
    }
    for (const Chat& chat : entry.chats) {
        if (wanted.value(chat.contact) == chat.text)
            chats.append(chat);
    }
    // Caps the list at MaxChatDrafts; the oldest unchanged texts fall off first.
    entry.chats = chats.mid(0, MaxChatDrafts);
    changed();
}

bool DraftStore::flush() {
    return mSchedule->flush();
}

bool DraftStore::pending() const {
    return mSchedule->pending();
}

DraftStore::Member& DraftStore::touch(const QString& member) {
    for (qsizetype i = 0; i < mMembers.size(); ++i) {
        if (mMembers.at(i).member == member) {
            // Moving the entry to index 0 keeps the list ordered by last change.
            mMembers.move(i, 0);
            return mMembers.first();
        }
    }
    mMembers.prepend(Member{member, {}, {}});
    // A fifth member pushes out the one changed longest ago.
    while (mMembers.size() > MaxMembers)
        mMembers.removeLast();
    return mMembers.first();
}

const DraftStore::Member* DraftStore::find(const QString& member) const {
    for (const Member& entry : mMembers) {
        if (entry.member == member)
            return &entry;
    }
    return nullptr;
}

// Runs after every edit, so an entry that touch() left empty never stays in the list. The schedule
// then groups writes within its quiet and longest delays.
void DraftStore::changed() {
    // A member left with no drafts takes no room.
    mMembers.removeIf([](const Member& m) { return m.publish.isEmpty() && m.chats.isEmpty(); });
    mSchedule->noteChange();
}

void DraftStore::load() {
    mMembers.clear();
    // readMembers is given MaxFileBytes as its size limit.
    for (const QJsonValue& value : mFile.readMembers(MaxFileBytes)) {
        const QJsonObject object = value.toObject();
        Member entry{
            object.value(u"member").toString(), bounded(object.value(u"publish").toString()), {}};
        for (const QJsonValue& chat : object.value(u"chats").toArray()) {
            const QString contact = chat.toObject().value(u"contact").toString();
            const QString text = bounded(chat.toObject().value(u"text").toString());
            if (!contact.isEmpty() && !text.isEmpty() && entry.chats.size() < MaxChatDrafts)
                entry.chats.append({contact, text});
        }
        // Keeps only the first entry for a member name, stops at MaxMembers and skips entries with
        // nothing in them, so the list stays within the caps whatever the file holds.
        if (!entry.member.isEmpty() && !find(entry.member) && mMembers.size() < MaxMembers &&
            (!entry.publish.isEmpty() || !entry.chats.isEmpty()))
            mMembers.append(entry);
    }
}

// Writes mMembers in list order, so the file keeps the changed-last-first order; the result tells
// the schedule whether to try again.
bool DraftStore::save() {
    QJsonArray members;
    for (const Member& entry : mMembers) {
        QJsonArray chats;
        for (const Chat& chat : entry.chats)
            chats.append(QJsonObject{{"contact", chat.contact}, {"text", chat.text}});
        members.append(
            QJsonObject{{"member", entry.member}, {"publish", entry.publish}, {"chats", chats}});
    }
    return mFile.saveMembers(members);
}
