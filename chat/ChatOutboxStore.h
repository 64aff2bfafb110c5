#pragma once

#include "core/MemberFile.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The member's chat messages that wait for the server, kept on disk so that they outlive the
// program: a client closed (or ended by a signal) while messages waited sends them once, with
// their ids, after the same member's next login. Kept in the file "ChatOutbox" beside "LocalData".
//
// File: UTF-8 JSON {"members":[{"member":…,"messages":[{"id":…,"to":…,"text":…}]}]}, the
// messages in the order they were sent. Written as every file of the member's is (core/MemberFile:
// replaced whole, 0600, an unreadable one kept aside and nothing waits, every failed write told to
// the member). A failed write is tried again at the next keep(), also of the same messages, and
// by the chat thread's loop once untilRetry() has passed, until it is made. Bounded: at most
// MaxMembers members, MaxMessages messages each.
//
// Made before the chat thread starts, used on the chat thread only afterwards.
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

    // No path: nothing is kept. A failed write is tried again `retryMs` later.
    explicit ChatOutboxStore(QString path = {}, int retryMs = MemberFile::RetryMs);

    // What waits for this member.
    QList<Message> waiting(const QString& member) const;
    // Replaces what waits for this member (none: the member's entry goes); false when the file
    // could not be written.
    bool keep(const QString& member, const QList<Message>& messages);
    // Writes what a failed write left out once its retry is due (`now`: at once); true when the
    // file holds what waits.
    bool retry(bool now = false);
    // How long until a failed write is due to be tried again; none while the file holds what
    // waits.
    std::optional<std::chrono::milliseconds> untilRetry() const { return mFile.untilRetry(); }
    QString path() const { return mFile.path(); }

private:
    struct Member {
        QString member;
        QList<Message> messages;
    };
    void load();
    bool save();

    MemberFile mFile;
    QList<Member> mMembers;  // changed last first
};
