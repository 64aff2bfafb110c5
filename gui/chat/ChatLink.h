#pragma once

#include <QString>
#include <QStringList>

class ChatThreadLink;

// What a contact's row in the chat window shows of him: his presence, and whether a message from
// him waits unread (Unread: online with one; OfflineUnread: gone offline with one).
enum class ContactState { Offline, Online, Unread, OfflineUnread };

inline bool isUnread(ContactState state) {
    return state == ContactState::Unread || state == ContactState::OfflineUnread;
}

// What the chat window needs of the member's chat session, and nothing more: the chat thread its
// texts go through, whether the chat connection is up, and the member's contacts. The window
// reaches the contacts only through here, removing one included: it asks and is told, and the
// session keeps each state with its one writer (who is a contact and his presence with the chat
// thread, which a removal reaches as a queued command; the recent contacts and the day's quotes
// with the session; the unread marks are the session's own). The session implements it and
// outlives the window.
//
// UI thread only.
class ChatLink {
public:
    enum class Contacts { Recent, All };

    // The chat thread while the session runs one (null before the first login): the window sends
    // its texts through it.
    virtual ChatThreadLink* thread() const = 0;
    // The connection to the chat server is up.
    virtual bool connected() const = 0;

    // The user names of a list of contacts, in key order.
    virtual QStringList contactNames(Contacts which) const = 0;
    // As his presence says, and whether a message from him waits unread.
    virtual ContactState contactState(const QString& name) const = 0;
    // A message from `name` waits unread; and it was read.
    virtual void markUnread(const QString& name) = 0;
    virtual void markRead(const QString& name) = 0;
    // The member removes the contact `name`: no list shows him from now on, unless he is added
    // again.
    virtual void removeContact(const QString& name) = 0;
    // The member writes to `name`: a contact, he is among the recent contacts from now on.
    virtual void wroteTo(const QString& name) = 0;
    // Whether the freight message `quote` is still to go to `name` today: true once a day per
    // text and contact, the quote counted as sent from then on; false for one not a contact.
    virtual bool takeQuote(const QString& name, const QString& quote) = 0;

protected:
    ~ChatLink() = default;
};
