#pragma once

#include <gloox/rosterlistener.h>

#include <set>
#include <string>

class ContactManager;

namespace mxp {

class MxConnection;
class MxEventHandler;

// The XMPP client's roster and presence: the member's contacts as the server keeps them, kept in
// step with the contact store, the contacts' presence, the member's own presence, and the
// subscription requests (accepted only from members of the own domain).
//
// The one writer of the contacts in the store: the roster, the additions and removals (the
// member's own reach it as queued commands of the chat thread, in the order he made them, among
// the server's reports) and the presence. A contact the member removes while the chat is not
// logged in leaves the store at once and the server's roster once the next roster has come, so
// that the login does not bring him back.
//
// While there is no connection every contact is offline. Single-threaded, as MxGlooxClient.
class MxRoster : public gloox::RosterListener {
public:
    MxRoster(MxConnection& connection, MxEventHandler* handler);

    // Takes the library's roster reports (once per library client).
    void attach();
    // Adds a contact: at the server and in the store (nothing without a session).
    void addBuddy(const std::string& user);
    // Removes a contact: from the store now, from the server's roster now or after the next
    // roster has come.
    void removeBuddy(const std::string& user);
    bool hasContact(const std::string& user) const;
    // The connection ended: nobody's presence is known.
    void allOffline();
    // The stream came back as it was: the contacts' presence is what the library kept, with what
    // the server sent meanwhile.
    void presenceFromResumedStream();
    // Another member logs in: the contact store is emptied (and the removals still to be made
    // at his server forgotten).
    void clear();

    // gloox::RosterListener
    void handleItemAdded(const gloox::JID& jid) override;
    void handleItemSubscribed(const gloox::JID& jid) override;
    void handleItemRemoved(const gloox::JID& jid) override;
    void handleItemUpdated(const gloox::JID& jid) override;
    void handleItemUnsubscribed(const gloox::JID& jid) override;
    void handleRoster(const gloox::Roster& roster) override;
    void handleRosterPresence(const gloox::RosterItem& item, const std::string& resource,
                              gloox::Presence::PresenceType presence,
                              const std::string& msg) override;
    void handleSelfPresence(const gloox::RosterItem& item, const std::string& resource,
                            gloox::Presence::PresenceType presence,
                            const std::string& msg) override;
    bool handleSubscriptionRequest(const gloox::JID& jid, const std::string& msg) override;
    bool handleUnsubscriptionRequest(const gloox::JID& jid, const std::string& msg) override;
    void handleNonrosterPresence(const gloox::Presence& presence) override;
    void handleRosterError(const gloox::IQ& iq) override;

private:
    // Carries out the removals kept for the server, now that a roster is there.
    void removeKept();

    MxConnection& mConnection;
    ContactManager& mContacts;
    MxEventHandler* mHandler;
    // The contacts the member removed while there was no session: still on the server's roster.
    std::set<std::string> mRemovals;
};

}  // namespace mxp
