/*
 * Keeps each member's chat message marks in memory, the member changed last first, and mirrors the
 * whole list to a member file through a SaveSchedule whose callback is save(). The constructor
 * loads the file once; add() replaces or appends a mark, trims both bounds and writes at once; the
 * destructor flushes so that a write still waiting is tried a last time. Loading drops marks
 * without an id or a contact, and members that are empty, repeated, left with no marks or beyond
 * MaxMembers.
 */
#include "core/ChatMarkStore.h"

#include "core/SaveSchedule.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

ChatMarkStore::ChatMarkStore(const QString& path, int retryMs)
    : mFile(path, QStringLiteral("file of chat message marks"), MemberFile::logUnder("ChatMarks")),
      mSchedule(std::make_unique<SaveSchedule>([this] { return save(); }, 0, 0)) {
    // The retry interval goes to both the file and the schedule, so a failed write is tried again
    // `retryMs` later.
    mFile.setRetryMs(retryMs);
    mSchedule->setRetryAfterFailure(retryMs);
    load();
}

ChatMarkStore::~ChatMarkStore() {
    flush();
}

// A linear search; a member with no entry gets an empty list.
QList<ChatMarkStore::Mark> ChatMarkStore::marks(const QString& member) const {
    for (const Member& entry : mMembers) {
        if (entry.member == member)
            return entry.marks;
    }
    return {};
}

void ChatMarkStore::add(const QString& member, const Mark& mark) {
    // With no path nothing is kept; a mark without an id or a contact is dropped, as load() would
    // drop it.
    if (mFile.path().isEmpty() || member.isEmpty() || mark.id.isEmpty() || mark.to.isEmpty())
        return;
    auto it = std::find_if(mMembers.begin(), mMembers.end(),
                           [&](const Member& entry) { return entry.member == member; });
    // The member's entry is taken out and put back at the front, so the list stays in order of
    // last change and the trim below drops the member changed longest ago.
    Member entry{member, {}};
    if (it != mMembers.end()) {
        entry = *it;
        mMembers.erase(it);
    }
    // A mark with the same id and contact is removed and the new one appended, so it moves to the
    // newest end; with 200 marks held, a new one drops the first, the oldest.
    entry.marks.removeIf([&](const Mark& m) { return m.id == mark.id && m.to == mark.to; });
    entry.marks.append(mark);
    while (entry.marks.size() > MaxMarks)
        entry.marks.removeFirst();
    mMembers.prepend(entry);
    while (mMembers.size() > MaxMembers)
        mMembers.removeLast();
    // Written now: a kill soon after the bounce must not lose its mark. A failed write stays
    // waiting and is tried again.
    mSchedule->noteChange();
    mSchedule->flush();
}

bool ChatMarkStore::flush() {
    return mSchedule->flush();
}

bool ChatMarkStore::pending() const {
    return mSchedule->pending();
}

void ChatMarkStore::load() {
    mMembers.clear();
    for (const QJsonValue& value : mFile.readMembers(MaxFileBytes)) {
        const QJsonObject object = value.toObject();
        Member entry{object.value(u"member").toString(), {}};
        for (const QJsonValue& saved : object.value(u"marks").toArray()) {
            const QJsonObject o = saved.toObject();
            // "at" and "failed" are stored as JSON numbers, so they are read back as doubles and
            // cut to whole milliseconds.
            Mark mark{o.value(u"id").toString(),
                      o.value(u"to").toString(),
                      o.value(u"text").toString(),
                      qint64(o.value(u"at").toDouble()),
                      o.value(u"why").toInt(),
                      o.value(u"waited").toBool(),
                      qint64(o.value(u"failed").toDouble())};
            if (!mark.id.isEmpty() && !mark.to.isEmpty())
                entry.marks.append(mark);
        }
        // The newest stay when a file holds more than is kept.
        if (entry.marks.size() > MaxMarks)
            entry.marks = entry.marks.mid(entry.marks.size() - MaxMarks);
        // The first entry of a member wins; a later one for the same member in the file is
        // skipped.
        const bool known = std::any_of(mMembers.cbegin(), mMembers.cend(),
                                       [&](const Member& m) { return m.member == entry.member; });
        if (!entry.member.isEmpty() && !known && !entry.marks.isEmpty() &&
            mMembers.size() < MaxMembers)
            mMembers.append(entry);
    }
}

// The whole list is written each time, in its current order, so a load gets back the same order.
bool ChatMarkStore::save() {
    QJsonArray members;
    for (const Member& entry : mMembers) {
        QJsonArray marks;
        for (const Mark& mark : entry.marks)
            marks.append(QJsonObject{{"id", mark.id},
                                     {"to", mark.to},
                                     {"text", mark.text},
                                     {"at", double(mark.at)},
                                     {"why", mark.why},
                                     {"waited", mark.waited},
                                     {"failed", double(mark.failed)}});
        members.append(QJsonObject{{"member", entry.member}, {"marks", marks}});
    }
    return mFile.saveMembers(members);
}
