#pragma once

#include <QList>
#include <QString>

// The member's chat messages that wait for the server, kept on disk so that they outlive the
// program: a client closed (or ended by a signal) while messages waited sends them once, with
// their ids, after the same member's next login. Kept in the file "ChatOutbox" beside "LocalData".
//
// File: UTF-8 JSON {"members":[{"member":…,"messages":[{"id":…,"to":…,"text":…}]}]}, the
// messages in the order they were sent. It is replaced atomically at each change (a failed write
// keeps the previous file) and private to the member (0600). A file that cannot be read is kept
// aside (core/KeptAside: a name of its own, the newest few) and nothing waits; one that cannot be
// moved aside is never written over. Bounded: at most MaxMembers members, MaxMessages
// messages each.
//
// Used on the chat thread only.
class ChatOutboxStore {
public:
    static constexpr int MaxMembers = 4;
    static constexpr int MaxMessages = 100;
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

    struct Message {
        QString id;
        QString to;
        QString text;
        bool operator==(const Message&) const = default;
    };

    // No path: nothing is kept.
    explicit ChatOutboxStore(QString path = {});

    // What waits for this member.
    QList<Message> waiting(const QString& member) const;
    // Replaces what waits for this member (none: the member's entry goes); false when the file
    // could not be written.
    bool keep(const QString& member, const QList<Message>& messages);
    QString path() const { return mPath; }

private:
    struct Member {
        QString member;
        QList<Message> messages;
    };
    void load();
    void keepUnreadableAside();
    bool save();

    QString mPath;
    bool mUnreadableInPlace = false;
    QList<Member> mMembers;  // changed last first
};
