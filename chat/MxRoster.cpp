#include "chat/MxRoster.h"

#include "chat/ContactManager.h"
#include "chat/MxConnection.h"
#include "chat/MxEventHandler.h"

#include <gloox/client.h>
#include <gloox/rosteritem.h>
#include <gloox/rostermanager.h>

#include <memory>
#include <utility>

namespace mxp {

MxRoster::MxRoster(MxConnection& connection, MxEventHandler* handler)
    : mConnection(connection), mContacts(ContactManager::instance()), mHandler(handler) {}

void MxRoster::attach() {
    if (gloox::Client* client = mConnection.client())
        client->rosterManager()->registerRosterListener(this, true);
}

void MxRoster::addBuddy(const std::string& user) {
    writeChatLog("MxRoster::addBuddy");
    // The member's later wish counts: a removal still to be made at the server is dropped.
    mRemovals.erase(user);
    // Without a session nothing would reach the roster: report no contact as added.
    if (!mConnection.isLoggedIn())
        return;
    if (mContacts.HasContactUtf8(user))
        return;
    const MxJID jid = mConnection.peerJid(user, false);
    if (!jid) {
        writeChatLog("addBuddy: not a user name: " + user);
        return;
    }
    auto record = std::make_unique<MxUserData>();
    record->Init();
    record->status = MxUserData::Offline;
    record->name = user;
    mContacts.AddContact(user, std::move(record));
    mConnection.client()->rosterManager()->subscribe(jid, user, gloox::StringList(), "");
    mHandler->OnBuddyAdded(user);
}

void MxRoster::removeBuddy(const std::string& user) {
    writeChatLog("MxRoster::removeBuddy");
    mContacts.RemoveContact(user);
    // Roster items are bare addresses; a full one would be refused and the item kept.
    const MxJID jid = mConnection.peerJid(user, false);
    if (!jid)
        return;
    if (!mConnection.isLoggedIn()) {
        // The roster of the next login would bring him back: he goes once it has come.
        mRemovals.insert(user);
        return;
    }
    mConnection.client()->rosterManager()->remove(jid);
}

void MxRoster::removeKept() {
    if (!mConnection.isLoggedIn())
        return;
    for (const std::string& user : std::exchange(mRemovals, {})) {
        writeChatLog("removed while there was no session: " + user);
        mContacts.RemoveContact(user);
        if (const MxJID jid = mConnection.peerJid(user, false))
            mConnection.client()->rosterManager()->remove(jid);
    }
}

bool MxRoster::hasContact(const std::string& user) const {
    return mContacts.HasContactUtf8(user);
}

void MxRoster::allOffline() {
    mContacts.SetAllOffline();
}

void MxRoster::presenceFromResumedStream() {
    gloox::Client* client = mConnection.client();
    if (!client)
        return;
    if (gloox::Roster* roster = client->rosterManager()->roster()) {
        for (const auto& [key, item] : *roster) {
            if (!item || mConnection.isOwnJid(MxJID(item->jidJID())))
                continue;
            const std::string user = item->jidJID().username();
            mContacts.SetPresence(
                user, item->online() ? gloox::Presence::Available : gloox::Presence::Unavailable);
        }
    }
    // A resumed stream brings no roster of its own: the one the library kept is there.
    removeKept();
}

void MxRoster::clear() {
    mRemovals.clear();
    mContacts.Clear();
}

// --- library callbacks ---------------------------------------------------------------------

void MxRoster::handleItemAdded(const gloox::JID& jid) {
    writeChatLog("MxRoster::handleItemAdded " + jid.full());
    const std::string user = jid.username();
    auto record = std::make_unique<MxUserData>();
    record->Init();
    record->status = MxUserData::Offline;
    record->name = user;
    mContacts.AddContact(user, std::move(record));
    mHandler->OnBuddyAdded(user);
}

void MxRoster::handleItemSubscribed(const gloox::JID& jid) {
    writeChatLog("MxRoster::handleItemSubscribed " + jid.full());
}

void MxRoster::handleItemRemoved(const gloox::JID& jid) {
    writeChatLog("MxRoster::handleItemRemoved " + jid.full());
}

void MxRoster::handleItemUpdated(const gloox::JID& jid) {
    writeChatLog("MxRoster::handleItemUpdated " + jid.full());
}

void MxRoster::handleItemUnsubscribed(const gloox::JID& jid) {
    writeChatLog("MxRoster::handleItemUnsubscribed " + jid.full());
}

void MxRoster::handleRoster(const gloox::Roster& roster) {
    writeChatLog("MxRoster::handleRoster");
    mContacts.LoadRoster(roster);
    removeKept();
    mHandler->OnRoster();
}

void MxRoster::handleRosterPresence(const gloox::RosterItem& item, const std::string& resource,
                                    gloox::Presence::PresenceType presence,
                                    const std::string& msg) {
    writeChatLog("MxRoster::handleRosterPresence user=" + item.name() + ",resource=" + resource +
                 ",presenceType=" + std::to_string(presence) + ",msg=" + msg);
    const MxJID jid(item.jidJID());
    if (mConnection.isOwnJid(jid))
        return;
    // The contact store is keyed by user name; a display name may differ from it.
    std::string user = jid.username();
    if (user.empty())
        user = jid.bare();
    // The library has already taken the resource's presence into the item. One resource going
    // away leaves a contact online while another is still there.
    gloox::Presence::PresenceType shown = presence;
    if (presence == gloox::Presence::Unavailable && item.online()) {
        writeChatLog("other resources of " + user + " still online");
        shown = gloox::Presence::Available;
    }
    mContacts.SetPresence(user, shown);
    if (mContacts.IsStatusChanged(user))
        mHandler->OnPresenceChanged(user, shown);
}

void MxRoster::handleSelfPresence(const gloox::RosterItem&, const std::string&,
                                  gloox::Presence::PresenceType, const std::string&) {
    writeChatLog("MxRoster::handleSelfPresence");
}

bool MxRoster::handleSubscriptionRequest(const gloox::JID& jid, const std::string&) {
    writeChatLog("MxRoster::handleSubscriptionRequest " + jid.full());
    // Members live on the service's own domain; anyone else is refused.
    if (!mConnection.isFromMember(jid)) {
        writeChatLog("subscription refused: " + jid.full());
        return false;
    }
    addBuddy(jid.username());
    return true;
}

bool MxRoster::handleUnsubscriptionRequest(const gloox::JID& jid, const std::string&) {
    writeChatLog("MxRoster::handleUnsubscriptionRequest " + jid.full());
    return true;
}

void MxRoster::handleNonrosterPresence(const gloox::Presence& presence) {
    writeChatLog("MxRoster::handleNonrosterPresence " + presence.from().full());
}

void MxRoster::handleRosterError(const gloox::IQ&) {
    writeChatLog("MxRoster::handleRosterError");
}

}  // namespace mxp
