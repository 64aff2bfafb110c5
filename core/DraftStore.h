#pragma once

#include "core/MemberFile.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class SaveSchedule;

// What each member typed and has not published or sent yet: the publish dialog's text and the
// chat input's text per contact. Kept in the file "Drafts" beside "LocalData", so that drafts
// outlive the window and the program; a member sees his own drafts only. Without widgets; on the
// user-interface thread.
//
// File: UTF-8 JSON {"members":[{"member":…,"publish":…,"chats":[{"contact":…,"text":…}]}]},
// the member and contact changed last first. Written as every file of the member's is
// (core/MemberFile: replaced whole, 0600, an unreadable one kept aside and the drafts start
// empty, a failed write tried again until it is made and told to the member). Bounded: at most
// MaxMembers members,
// MaxChatDrafts contacts each, MaxTextUnits UTF-16 units a text (the rest of a longer text is not
// kept).
class DraftStore {
public:
    static constexpr int MaxMembers = 4;
    static constexpr int MaxChatDrafts = 20;
    static constexpr int MaxTextUnits = 10000;
    // How soon a change is written: after this quiet time, and within the longest wait.
    static constexpr int QuietMs = 2000;
    static constexpr int LongestMs = 10000;
    // Reads `path` now; the changes are written there within the delays, and a failed write is
    // tried again `retryMs` later while nothing changes.
    explicit DraftStore(const QString& path, int quietMs = QuietMs, int longestMs = LongestMs,
                        int retryMs = MemberFile::RetryMs);
    ~DraftStore();
    DraftStore(const DraftStore&) = delete;
    DraftStore& operator=(const DraftStore&) = delete;

    // The program's store, in the data folder (made on first use).
    static DraftStore& shared();

    QString publishDraft(const QString& member) const;
    // An empty text drops the draft. Nothing is kept for an empty member.
    void setPublishDraft(const QString& member, const QString& text);
    // Contact → text; the texts are never empty.
    QHash<QString, QString> chatDrafts(const QString& member) const;
    // Replaces all of the member's chat drafts (empty texts are dropped).
    void setChatDrafts(const QString& member, const QHash<QString, QString>& drafts);

    // Writes a waiting change at once (at exit); false when that write failed.
    bool flush();
    bool pending() const;
    QString path() const { return mFile.path(); }

private:
    struct Chat {
        QString contact;
        QString text;
    };
    struct Member {
        QString member;
        QString publish;
        QList<Chat> chats;  // changed last first
    };

    void load();
    bool save();
    // The member's entry, moved to the front (made when missing).
    Member& touch(const QString& member);
    const Member* find(const QString& member) const;
    void changed();

    MemberFile mFile;
    QList<Member> mMembers;
    std::unique_ptr<SaveSchedule> mSchedule;
};
