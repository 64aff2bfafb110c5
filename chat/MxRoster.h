#pragma once

#include <gloox/rosterlistener.h>

#include <string>

class ContactManager;

namespace mxp {

class MxConnection;
class MxEventHandler;

// The XMPP client's roster and presence: the member's contacts as the server keeps them, kept in
// step with the contact store, the contacts' presence, the member's own presence, and the
// subscription requests (accepted only from members of the own domain).
//
// While there is no connection every contact is offline. Single-threaded, as MxGlooxClient.
class MxRoster : public gloox::RosterListener {
public:
    MxRoster(MxConnection& connection, MxEventHandler* handler);

    // Takes the library's roster reports (once per library client).
    void attach();
    // Adds a contact: at the server and in the store (nothing without a session).
    void addBuddy(const std::string& user);
    void removeBuddy(const std::string& user);
    bool hasContact(const std::string& user) const;
    // The connection ended: nobody's presence is known.
    void allOffline();
    // The stream came back as it was: the contacts' presence is what the library kept, with what
    // the server sent meanwhile.
    void presenceFromResumedStream();
    // Another member logs in: the contact store is emptied.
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
    MxConnection& mConnection;
    ContactManager& mContacts;
    MxEventHandler* mHandler;
};

}  // namespace mxp
