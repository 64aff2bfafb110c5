#pragma once

#include "chat/MxUserData.h"
#include "core/AutoLock.h"

#include <QString>
#include <QStringList>

#include <gloox/rosterlistener.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The member's chat contacts for the current XMPP session, in memory only: presence and unread
// state per contact, the texts already quoted to each contact today, and the recent contacts the
// chat window lists apart.
//
// One store per process (instance()), never destroyed. Each part of it has one writer, each
// reached through one door:
// - who is a contact, and his status: the chat thread alone, through the XMPP client's roster
//   part (MxRoster): the roster, the additions and removals (the member's own reach it as
//   commands queued to that thread, ChatThreadLink), the presence;
// - the recent contacts and the quotes sent today: the UI thread alone, through the chat session
//   (ChatSession, the chat window's ChatLink), which also reads the store for the windows. A
//   removal or a roster load on the chat thread takes a contact's entries with him.
// The program keeps its unread marks in the session, not here. Every operation takes the store's
// recursive lock for its whole run and calls nothing outside the store but the log; a caller that
// needs several operations to hold together (the quote check) holds GetLock() across them. Lock
// order: this lock, then the log writer's (no caller holds another lock around it: the XMPP client
// has none, being on one thread).
//
// The store outlives a connection: a new login of the same member loads the roster into it again.
//
// Keys are user names (the local part of the contact's address), UTF-8, ordered byte-wise.
class ContactManager {
public:
    // The longest key a UTF-16 user name turns into, in bytes (whole characters only).
    static constexpr int MaxKeyBytes = 1023;

    static ContactManager& instance();

    ContactManager() = default;
    ContactManager(const ContactManager&) = delete;
    ContactManager& operator=(const ContactManager&) = delete;

    // Takes the record; when the user is already present the existing entry stays and the
    // offered record is dropped.
    void AddContact(const std::string& user, std::unique_ptr<MxUserData> record);
    // Enters an existing contact into the recent contacts; unknown users change nothing.
    void AddLastContactUtf8(const std::string& user);
    void AddLastContact(const QString& user);
    // Drops the contact from both lists; an unknown user changes nothing.
    void RemoveContact(const std::string& user);
    // Makes the contacts the roster's items, each online as the roster says. A contact already
    // known keeps its record (recent-contact entry, today's quotes): the roster comes again with
    // every login of the same member, also when the chat connects again. Others are dropped.
    void LoadRoster(const gloox::Roster& roster);
    // Presence of a contact (gloox presence type; Unavailable means offline, anything else online).
    void SetPresence(const std::string& user, int presenceType);
    // Every contact offline (an unread mark goes too, as with an offline presence): the member's
    // own connection has ended, so nobody's presence is known until it is back.
    void SetAllOffline();
    bool IsStatusChanged(const std::string& user) const;
    bool HasContactUtf8(const std::string& user) const;
    bool HasContact(const QString& user) const;
    bool IsLastContact(const QString& user) const;
    // 0 for an unknown user.
    int GetStatus(const QString& user) const;
    // Sets the status; leaves statusChanged alone.
    void SetStatus(const QString& user, int status);
    // Unread (2) becomes online (1); 0 and 1 stay.
    void ClearUnread(const QString& user);
    void Clear();

    // For a known user: `list` = the contact's quotes, and whether one with this text is dated
    // today. For an unknown user: false and `list` untouched. Hold GetLock() from here through
    // AddOrderMsg: the list belongs to a record a roster load may drop.
    bool FindOrderMsg(const QString& user, const QString& text,
                      std::vector<std::unique_ptr<OrderMsg>>*& list) const;
    // Appends {text, today} to a list FindOrderMsg handed out.
    void AddOrderMsg(const QString& text, std::vector<std::unique_ptr<OrderMsg>>* list);

    // A copy of the user names: 0 the recent contacts, 1 every contact; in key order.
    QStringList GetUserNames(int which) const;
    CriticalSection* GetLock() const { return &mLock; }

    // UTF-16 user name to key: UTF-8, at most MaxKeyBytes bytes of whole characters.
    static std::string toKey(const QString& user);

private:
    static void WriteLog(const QByteArray& text);
    MxUserData* find(const std::string& user) const;

    std::map<std::string, std::unique_ptr<MxUserData>> contacts;
    std::map<std::string, MxUserData*> lastContacts;  // records owned by `contacts`
    mutable CriticalSection mLock;
};
