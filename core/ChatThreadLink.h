#pragma once

#include <QString>

// What the windows ask of the chat thread. The chat library implements it; the main window's
// chat session creates the one instance after the first successful login, hands it to the chat
// window and names it in GlobalValUtil too.
// Every call only queues a command for the chat thread (the first login starts that thread too),
// which alone talks to the XMPP library and alone changes who is a contact in the contact store;
// none of them waits for the network, and each takes effect in the order the calls were made.
// Called on the UI thread.
class ChatThreadLink {
public:
    virtual ~ChatThreadLink() = default;

    // Adds the member with this user name to the contact list.
    virtual void addFriends(const QString& user) = 0;
    // Removes the member with this user name from the contact list (and from the server's roster,
    // once the chat is logged in).
    virtual void deleteFriends(const QString& user) = 0;
    // Sends one chat message to the member with this user name; returns the id the message goes
    // out with, the one MSG_XCHAT_SEND_STATE names when it tells what became of it.
    virtual QString sendmsg(const QString& user, const QString& body) = 0;
    // Logs in to the chat as this member: the first call starts the chat; a call for another
    // member ends the current session and starts a fresh one for the new member; a call for the
    // same member keeps the session (only a session ended by a log-out connects again).
    virtual void login(const QString& user, const QString& password) = 0;
};
