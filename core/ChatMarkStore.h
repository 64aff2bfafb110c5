#pragma once

#include "core/MemberFile.h"

#include <QList>
#include <QString>

#include <memory>

class SaveSchedule;

// The member's chat messages that were sent back by the chat server or given up, kept on disk so
// that their lines stay marked in every later run: the service's record holds a message the
// server sent back like any delivered one, and one given up is in no record at all. Kept in the
// file "ChatMarks" beside "LocalData".
//
// File: UTF-8 JSON {"members":[{"member":…,"marks":[{"id":…,"to":…,"text":…,"at":…,"why":…,
// "waited":…,"failed":…}]}]}, the marks oldest first; "at" is when the message was sent (ms since
// the epoch, 0: not known), "failed" when it was sent back or given up (the same; absent: not
// known), "why" the ChatSendFailure. Written as every file of the member's is
// (core/MemberFile: replaced whole, 0600, an unreadable one kept aside and no marks, a failed write
// tried again until it is made and told to the member). Bounded: at most MaxMembers members,
// the newest MaxMarks marks each.
//
// User-interface thread only; one store per program (the chat session's).
class ChatMarkStore {
public:
    static constexpr int MaxMembers = 4;
    static constexpr int MaxMarks = 200;
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

    struct Mark {
        QString id;
        QString to;
        QString text;
        qint64 at = 0;
        int why = 0;
        bool waited = false;
        qint64 failed = 0;
        bool operator==(const Mark&) const = default;
    };

    // No path: nothing is kept. A change is written at once; a failed write is tried again
    // `retryMs` later while nothing changes.
    explicit ChatMarkStore(const QString& path, int retryMs = MemberFile::RetryMs);
    ~ChatMarkStore();
    ChatMarkStore(const ChatMarkStore&) = delete;
    ChatMarkStore& operator=(const ChatMarkStore&) = delete;

    // The member's marks, oldest first.
    QList<Mark> marks(const QString& member) const;
    // Adds a mark of the member's (one with the same id to the same contact is replaced).
    void add(const QString& member, const Mark& mark);
    // Writes a waiting change at once (at exit); false when that write failed.
    bool flush();
    bool pending() const;
    QString path() const { return mFile.path(); }

private:
    struct Member {
        QString member;
        QList<Mark> marks;
    };
    void load();
    bool save();

    MemberFile mFile;
    QList<Member> mMembers;  // changed last first
    std::unique_ptr<SaveSchedule> mSchedule;
};
