/*
 * Implements the process-wide contact store: a map from user-name key to owned record, and a map
 * of recent contacts holding raw pointers into those records. Every public method takes the
 * recursive lock and works through find(), which takes no lock itself. QString entry points first
 * turn the name into a key with toKey(). LoadRoster() rebuilds the contact map from the roster
 * while carrying known records over, so recent-contact entries and quote lists outlive a
 * reconnect.
 */
#include "chat/ContactManager.h"

#include "core/Log.h"

#include <QDate>
#include <QLocale>

#include <gloox/presence.h>
#include <gloox/rosteritem.h>

ContactManager& ContactManager::instance() {
    static ContactManager store;
    return store;
}

std::string ContactManager::toKey(const QString& user) {
    QByteArray utf8 = user.toUtf8();
    // Example: a three-byte character spans bytes 1022 to 1024. Byte 1023 is a continuation byte,
    // so end steps back to 1022, and the key keeps bytes 0 to 1021.
    if (utf8.size() > MaxKeyBytes) {
        qsizetype end = MaxKeyBytes;
        // Step back over continuation bytes so no character is cut in half.
        while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        utf8.truncate(end);
    }
    return utf8.toStdString();
}

void ContactManager::WriteLog(const QByteArray& text) {
    writeLog(LogLevel::Trace, "ContactManager", text);
}

// Callers hold mLock. The pointer is owned by contacts and stays valid until that entry is erased
// or replaced.
MxUserData* ContactManager::find(const std::string& user) const {
    const auto it = contacts.find(user);
    return it == contacts.end() ? nullptr : it->second.get();
}

void ContactManager::AddContact(const std::string& user, std::unique_ptr<MxUserData> record) {
    AutoLock lock(&mLock);
    if (record)
        contacts.try_emplace(user, std::move(record));
}

void ContactManager::AddLastContactUtf8(const std::string& user) {
    AutoLock lock(&mLock);
    if (MxUserData* record = find(user))
        lastContacts.try_emplace(user, record);
}

void ContactManager::AddLastContact(const QString& user) {
    AddLastContactUtf8(toKey(user));
}

void ContactManager::RemoveContact(const std::string& user) {
    AutoLock lock(&mLock);
    // lastContacts only ever names existing contacts, so it needs touching only when a contact
    // really went.
    if (contacts.erase(user) > 0)
        lastContacts.erase(user);
}

void ContactManager::LoadRoster(const gloox::Roster& roster) {
    AutoLock lock(&mLock);
    std::map<std::string, std::unique_ptr<MxUserData>> loaded;
    for (const auto& [bareJid, item] : roster) {
        if (!item)
            continue;
        // The key is the user part of the item's address; an item without one is keyed by its bare
        // address.
        std::string key = item->jidJID().username();
        if (key.empty())
            key = bareJid;
        // Two items with the same user name (at different servers): the first one counts.
        if (loaded.count(key) > 0)
            continue;
        // A known record is moved out of contacts, not copied, so the object, its quote list and
        // its address stay the same. The emptied entry left in contacts is discarded at the final
        // assignment.
        std::unique_ptr<MxUserData> record;
        if (const auto known = contacts.find(key); known != contacts.end())
            record = std::move(known->second);
        if (!record) {
            record = std::make_unique<MxUserData>();
            record->Init();
        }
        // A roster load is a starting point, not a change, so statusChanged is cleared. An Unread
        // mark is lost here because the status becomes Online or Offline.
        record->status = item->online() ? MxUserData::Online : MxUserData::Offline;
        record->statusChanged = false;
        WriteLog("userdata->status=" + QByteArray::number(record->status));
        record->name = item->name();
        // Without a roster name the contact shows under its bare address.
        if (record->name.empty())
            record->name = bareJid;
        loaded.emplace(key, std::move(record));
    }
    // Recent contacts that are still contacts stay; their records moved along.
    for (auto it = lastContacts.begin(); it != lastContacts.end();) {
        const auto kept = loaded.find(it->first);
        if (kept == loaded.end()) {
            it = lastContacts.erase(it);
        } else {
            it->second = kept->second.get();
            ++it;
        }
    }
    contacts = std::move(loaded);
}

void ContactManager::SetPresence(const std::string& user, int presenceType) {
    AutoLock lock(&mLock);
    MxUserData* record = find(user);
    if (!record)
        return;
    const int old = record->status;
    // Any presence type other than Unavailable counts as online. So an Unread contact (2) that
    // sends presence becomes Online (1), and statusChanged turns true.
    const int now =
        presenceType == gloox::Presence::Unavailable ? MxUserData::Offline : MxUserData::Online;
    record->status = now;
    WriteLog("old status=" + QByteArray::number(old) + ",new status=" + QByteArray::number(now));
    record->statusChanged = old != now;
}

void ContactManager::SetAllOffline() {
    AutoLock lock(&mLock);
    for (auto& [user, record] : contacts) {
        // Compared before the status is overwritten, so only contacts that were not already
        // offline are marked changed.
        record->statusChanged = record->status != MxUserData::Offline;
        record->status = MxUserData::Offline;
    }
}

bool ContactManager::IsStatusChanged(const std::string& user) const {
    AutoLock lock(&mLock);
    const MxUserData* record = find(user);
    return record && record->statusChanged;
}

bool ContactManager::HasContactUtf8(const std::string& user) const {
    AutoLock lock(&mLock);
    return find(user) != nullptr;
}

bool ContactManager::HasContact(const QString& user) const {
    return HasContactUtf8(toKey(user));
}

bool ContactManager::IsLastContact(const QString& user) const {
    AutoLock lock(&mLock);
    return lastContacts.count(toKey(user)) > 0;
}

int ContactManager::GetStatus(const QString& user) const {
    AutoLock lock(&mLock);
    const MxUserData* record = find(toKey(user));
    return record ? record->status : MxUserData::Offline;
}

void ContactManager::SetStatus(const QString& user, int status) {
    AutoLock lock(&mLock);
    if (MxUserData* record = find(toKey(user)))
        record->status = status;
}

void ContactManager::ClearUnread(const QString& user) {
    AutoLock lock(&mLock);
    MxUserData* record = find(toKey(user));
    if (record && record->status == MxUserData::Unread)
        record->status = MxUserData::Online;
}

void ContactManager::Clear() {
    AutoLock lock(&mLock);
    // lastContacts holds pointers into contacts' records. Both are emptied under the same lock, so
    // no reader sees a pointer without its record.
    lastContacts.clear();
    contacts.clear();
}

bool ContactManager::FindOrderMsg(const QString& user, const QString& text,
                                  std::vector<std::unique_ptr<OrderMsg>>*& list) const {
    AutoLock lock(&mLock);
    MxUserData* record = find(toKey(user));
    if (!record)
        return false;
    // list is set before the search, so the caller can append the first quote for this user even
    // when nothing matches.
    list = &record->orderMsgs;
    const QDate today = QDate::currentDate();
    for (const auto& entry : record->orderMsgs) {
        WriteLog(("msg=" + entry->text +
                  ",date=" + QLocale().toString(entry->date, QLocale::ShortFormat))
                     .toUtf8());
        // Only today's date matches. The same text quoted yesterday does not count and may be
        // quoted again.
        if (entry->text == text && entry->date == today) {
            WriteLog("find order msg");
            return true;
        }
    }
    return false;
}

void ContactManager::AddOrderMsg(const QString& text,
                                 std::vector<std::unique_ptr<OrderMsg>>* list) {
    AutoLock lock(&mLock);
    // For an unknown user, FindOrderMsg leaves list as the caller set it. A caller that started
    // from null reaches here with null, and nothing is appended.
    if (!list)
        return;
    list->push_back(std::make_unique<OrderMsg>(OrderMsg{text, QDate::currentDate()}));
    WriteLog("order size=" + QByteArray::number(qsizetype(list->size())));
}

QStringList ContactManager::GetUserNames(int which) const {
    AutoLock lock(&mLock);
    QStringList names;
    // Any other value of which gives an empty list.
    if (which == 0) {
        for (const auto& entry : lastContacts)
            names.append(QString::fromStdString(entry.first));
    } else if (which == 1) {
        for (const auto& entry : contacts)
            names.append(QString::fromStdString(entry.first));
    }
    return names;
}
