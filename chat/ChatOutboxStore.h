#pragma once

#include "core/MemberFile.h"

#include <QList>
#include <QString>

// The member's chat messages that wait for the server, kept on disk so that they outlive the
// program: a client closed (or ended by a signal) while messages waited sends them once, with
// their ids, after the same member's next login. Kept in the file "ChatOutbox" beside "LocalData".
//
// File: UTF-8 JSON {"members":[{"member":…,"messages":[{"id":…,"to":…,"text":…}]}]}, the
// messages in the order they were sent. Written as every file of the member's is (core/MemberFile:
// replaced whole, 0600, an unreadable one kept aside and nothing waits, every failed write told to
// the member). Bounded: at most MaxMembers members, MaxMessages messages each.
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
    QString path() const { return mFile.path(); }

private:
    struct Member {
        QString member;
        QList<Message> messages;
    };
    void load();
    void keepUnreadableAside();
    bool save();

    MemberFile mFile;
    QList<Member> mMembers;  // changed last first
};
