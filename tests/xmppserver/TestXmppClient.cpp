/*
 * Runs a test XMPP client on its own thread. start() launches run(), which builds a gloox client
 * on its stack, connects with required TLS, and then loops: it drains queued commands and calls
 * recv() in short slices until stop() or an error ends the loop. Other threads reach the client
 * only through the command queue and two atomic flags. They read results through State, which each
 * callback changes via update() under m_mutex before signalling m_changed, so that waitFor() can
 * wake. m_client points at the stack client only while run() is inside its block.
 */
#include "tests/xmppserver/TestXmppClient.h"

#include "chat/CaVerifyingTls.h"

#include <gloox/chatstate.h>
#include <gloox/client.h>
#include <gloox/connectiontcpclient.h>
#include <gloox/event.h>
#include <gloox/message.h>
#include <gloox/messageevent.h>
#include <gloox/presence.h>
#include <gloox/rosteritem.h>
#include <gloox/rostermanager.h>
#include <gloox/tag.h>

#include <utility>

namespace {
// How long one recv() waits for data, so a stop request is seen promptly.
constexpr int kReceiveSliceUs = 50 * 1000;
}  // namespace

TestXmppClient::TestXmppClient(Settings settings) : m_settings(std::move(settings)) {}

TestXmppClient::~TestXmppClient() {
    stop();
}

void TestXmppClient::start() {
    // A second start() while the thread exists does nothing. After stop() has joined, the thread
    // is no longer joinable, so the client can run again, with State kept from the earlier run.
    if (m_thread.joinable())
        return;
    // Cleared before the thread starts, so a stop() from an earlier run does not end this one at
    // once.
    m_stopRequested = false;
    m_thread = std::thread([this] { run(); });
}

void TestXmppClient::reconnect() {
    // Only sets a flag, which the loop checks on each turn, at most one recv() slice later.
    // Several calls before then cause one reconnect.
    m_reconnectRequested = true;
}

void TestXmppClient::sendMessage(const std::string& to, int type, const std::string& body,
                                 const std::string& id) {
    std::lock_guard lock(m_mutex);
    // The lambda holds copies of the arguments because it runs later, on the client thread, so the
    // gloox client is used only there.
    m_commands.push_back([to, type, body, id](gloox::Client& client) {
        gloox::Message message(static_cast<gloox::Message::MessageType>(type), gloox::JID(to),
                               body);
        if (!id.empty())
            message.setID(id);
        client.send(message);
    });
}

void TestXmppClient::subscribe(const std::string& to) {
    std::lock_guard lock(m_mutex);
    m_commands.push_back([to](gloox::Client& client) {
        client.rosterManager()->subscribe(gloox::JID(to), "", gloox::StringList(), "");
    });
}

void TestXmppClient::stop() {
    // With the flag set, the loop leaves within one recv() slice; join() then waits until run()
    // has disconnected and set finished.
    m_stopRequested = true;
    if (m_thread.joinable())
        m_thread.join();
}

TestXmppClient::State TestXmppClient::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

bool TestXmppClient::waitFor(const std::function<bool(const State&)>& condition,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // The predicate is checked under the lock before waiting and after each notify from update().
    // A condition that already holds returns true at once, and false comes back only if it still
    // fails at the timeout.
    return m_changed.wait_for(lock, timeout, [&] { return condition(m_state); });
}

template <typename Change>
void TestXmppClient::update(Change change) {
    {
        std::lock_guard lock(m_mutex);
        change(m_state);
    }
    // Notifying after the lock is released lets woken waiters take m_mutex without blocking on it
    // again.
    m_changed.notify_all();
}

void TestXmppClient::run() {
    {
        const gloox::JID jid(m_settings.jid);
        gloox::Client client(jid, m_settings.password);
        // Valid only until the end of this block; the callbacks run from recv() on this thread use
        // it.
        m_client = &client;
        // Known, so that a received message keeps them (ReceivedMessage::xml).
        client.registerStanzaExtension(new gloox::ChatState(gloox::ChatStateInvalid));
        client.registerStanzaExtension(new gloox::MessageEvent(gloox::MessageEventCancel));
        client.setTls(gloox::TLSRequired);
        // The JID's domain is passed as the expected server name together with the CA file.
        client.setEncryptionImpl(new CaVerifyingTls(&client, jid.server(), {m_settings.caFile}));
        client.setConnectionImpl(new gloox::ConnectionTCPClient(&client, client.logInstance(),
                                                                "127.0.0.1", m_settings.port));
        client.registerConnectionListener(this);
        client.registerMessageHandler(this);
        client.registerPresenceHandler(this);
        client.rosterManager()->registerRosterListener(this, false);

        // connect(false) does not block; it returns whether the connection started, and recv() in
        // the loop then drives the stream.
        bool connected = client.connect(false);
        while (connected && !m_stopRequested) {
            // exchange() reads and clears the flag in one step, so a request arriving between the
            // check and the clear is not lost.
            if (m_reconnectRequested.exchange(false)) {
                client.disconnect();
                // Resets the per-connection fields so waiters see the next handshake and login.
                // disconnectReason is reset because onDisconnect() keeps only the first reason.
                // logins and the received lists carry over, so a test can count logins across
                // reconnects.
                update([](State& s) {
                    s.loggedIn = false;
                    s.tlsChecked = false;
                    s.certStatus = -1;
                    s.disconnectReason = gloox::ConnNoError;
                });
                connected = client.connect(false);
                continue;
            }
            std::vector<std::function<void(gloox::Client&)>> commands;
            {
                std::lock_guard lock(m_mutex);
                // The swap takes the whole queue under the lock and leaves it empty, so
                // sendMessage() and subscribe() are not blocked while the commands run.
                commands.swap(m_commands);
            }
            for (auto& command : commands)
                command(client);
            // An error here has already been reported through onDisconnect().
            if (client.recv(kReceiveSliceUs) != gloox::ConnNoError)
                break;
        }
        // Unless onDisconnect() already recorded a reason, ConnConnectionRefused is recorded so
        // that a waiter sees that the connection never came up.
        if (!connected) {
            update([](State& s) {
                if (s.disconnectReason == gloox::ConnNoError)
                    s.disconnectReason = gloox::ConnConnectionRefused;
            });
        }
        // Skipped when the loop ended on a recv() error that already left the client disconnected.
        if (client.state() != gloox::StateDisconnected)
            client.disconnect();
        client.removeConnectionListener(this);
        m_client = nullptr;
    }
    // Set only after the gloox client has been destroyed, so a waiter that sees it knows the
    // connection is fully torn down.
    update([](State& s) { s.finished = true; });
}

void TestXmppClient::onConnect() {
    update([](State& s) {
        s.loggedIn = true;
        ++s.logins;
    });
    // Sends available presence with priority 0. The available flag becomes true only when the ping
    // below is answered.
    m_client->setPresence(gloox::Presence::Available, 0);
    // The server handles one stream in order: its answer to this ping means the presence above
    // has been processed.
    m_client->xmppPing(gloox::JID(m_client->jid().server()), this);
}

void TestXmppClient::onDisconnect(gloox::ConnectionError e) {
    const gloox::AuthenticationError authError = m_client->authError();
    update([&](State& s) {
        // Only the first reason after a reset is kept, so later errors do not overwrite the cause
        // of the drop.
        if (s.disconnectReason == gloox::ConnNoError)
            s.disconnectReason = e;
        s.authError = authError;
        // Cleared so that, after a reconnect, a wait for available waits for the new ping answer.
        s.available = false;
    });
}

bool TestXmppClient::onTLSConnect(const gloox::CertInfo& info) {
    update([&](State& s) {
        s.tlsChecked = true;
        s.certStatus = info.status;
    });
    // For any status other than CertOk, returning false makes gloox abandon the connection, and
    // certStatus still records why.
    return info.status == gloox::CertOk;
}

void TestXmppClient::handleMessage(const gloox::Message& msg, gloox::MessageSession*) {
    ReceivedMessage received{msg.subtype(), msg.from().full(), msg.body(), msg.id(), {}};
    // The Tag returned here is deleted after its XML is copied.
    if (const gloox::Tag* tag = msg.tag()) {
        received.xml = tag->xml();
        delete tag;
    }
    update([&](State& s) { s.messages.push_back(std::move(received)); });
}

void TestXmppClient::handlePresence(const gloox::Presence& presence) {
    // Presence from any resource of this account is skipped, so presences lists only other users.
    if (presence.from().bareJID() == m_client->jid().bareJID())
        return;
    ReceivedPresence received{presence.from().full(), presence.subtype(), presence.priority()};
    update([&](State& s) { s.presences.push_back(std::move(received)); });
}

void TestXmppClient::handleEvent(const gloox::Event& event) {
    // An error answer is an answer too: a server without ping has handled the presence before.
    if (event.eventType() == gloox::Event::PingPong || event.eventType() == gloox::Event::PingError)
        update([](State& s) { s.available = true; });
}

void TestXmppClient::handleRoster(const gloox::Roster& roster) {
    std::vector<RosterEntry> entries;
    for (const auto& [key, item] : roster) {
        // Null items in the roster map are skipped.
        if (item)
            entries.push_back({item->jidJID().full(), item->name(), item->subscription()});
    }
    // The whole list is replaced. roster stays empty until the first roster arrives, so a test can
    // tell an empty roster from none received.
    update([&](State& s) { s.roster = std::move(entries); });
}

// The rest of the roster traffic is of no interest to these tests.
void TestXmppClient::handleItemAdded(const gloox::JID&) {}
void TestXmppClient::handleItemSubscribed(const gloox::JID&) {}
void TestXmppClient::handleItemRemoved(const gloox::JID&) {}
void TestXmppClient::handleItemUpdated(const gloox::JID&) {}
void TestXmppClient::handleItemUnsubscribed(const gloox::JID&) {}
void TestXmppClient::handleRosterPresence(const gloox::RosterItem&, const std::string&,
                                          gloox::Presence::PresenceType, const std::string&) {}
void TestXmppClient::handleSelfPresence(const gloox::RosterItem&, const std::string&,
                                        gloox::Presence::PresenceType, const std::string&) {}
bool TestXmppClient::handleSubscriptionRequest(const gloox::JID&, const std::string&) {
    return false;
}
bool TestXmppClient::handleUnsubscriptionRequest(const gloox::JID&, const std::string&) {
    return false;
}
void TestXmppClient::handleNonrosterPresence(const gloox::Presence&) {}
void TestXmppClient::handleRosterError(const gloox::IQ&) {}
