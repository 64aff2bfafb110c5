#pragma once

#include <gloox/connectionlistener.h>
#include <gloox/eventhandler.h>
#include <gloox/gloox.h>
#include <gloox/messagehandler.h>
#include <gloox/presencehandler.h>
#include <gloox/rosterlistener.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gloox {
class Client;
}

// A small XMPP client for tests. One thread owns the gloox client: it connects, then loops on
// recv() with a short time-out until asked to stop, and disconnects on that same thread. TLS is
// required and the server certificate must chain to the given CA file. After login it sends
// available presence and pings the server; the answer (a pong, or an error from a server without
// ping) means the server has taken the presence.
// Every TLS handshake must verify the server, including those after a reconnect.
class TestXmppClient : private gloox::ConnectionListener,
                       private gloox::MessageHandler,
                       private gloox::PresenceHandler,
                       private gloox::RosterListener,
                       private gloox::EventHandler {
public:
    struct Settings {
        std::string jid;  // full JID; its domain is the name the certificate must carry
        std::string password;
        unsigned short port = 0;  // on 127.0.0.1
        std::string caFile;
    };

    struct ReceivedMessage {
        int type = 0;  // gloox::Message::MessageType
        std::string from;
        std::string body;
        std::string id;
        std::string xml;  // the whole stanza as it arrived
    };

    struct ReceivedPresence {
        std::string from;
        int type = 0;  // gloox::Presence::PresenceType
        int priority = 0;
    };

    struct RosterEntry {
        std::string jid;
        std::string name;
        int subscription = 0;  // gloox::SubscriptionType
    };

    struct State {
        bool tlsChecked = false;
        int certStatus = -1;  // gloox::CertStatus bits as the last handshake reported them
        bool loggedIn = false;
        int logins = 0;
        bool available = false;  // presence sent and acknowledged
        bool finished = false;   // the client thread has ended its connection
        gloox::ConnectionError disconnectReason = gloox::ConnNoError;
        gloox::AuthenticationError authError = gloox::AuthErrorUndefined;
        std::optional<std::vector<RosterEntry>> roster;
        std::vector<ReceivedMessage> messages;
        std::vector<ReceivedPresence> presences;  // every presence from others, in order
    };

    explicit TestXmppClient(Settings settings);
    ~TestXmppClient() override;

    TestXmppClient(const TestXmppClient&) = delete;
    TestXmppClient& operator=(const TestXmppClient&) = delete;

    void start();
    // Asks the client thread to disconnect and waits for it.
    void stop();
    // Asks the client thread to drop the connection and connect again with the same gloox client,
    // as a client does after a network fault.
    void reconnect();
    // Queues a message for the client thread to send (type: gloox::Message::MessageType), with
    // this id (empty: one of the library's).
    void sendMessage(const std::string& to, int type, const std::string& body,
                     const std::string& id = {});
    // Queues a subscription request to `to`.
    void subscribe(const std::string& to);

    State state() const;
    // Waits until `condition` holds for the state, at most `timeout`. Returns whether it held.
    bool waitFor(const std::function<bool(const State&)>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void run();
    template <typename Change>
    void update(Change change);

    // gloox::ConnectionListener
    void onConnect() override;
    void onDisconnect(gloox::ConnectionError e) override;
    bool onTLSConnect(const gloox::CertInfo& info) override;
    // gloox::MessageHandler
    void handleMessage(const gloox::Message& msg, gloox::MessageSession* session) override;
    // gloox::PresenceHandler
    void handlePresence(const gloox::Presence& presence) override;
    // gloox::EventHandler
    void handleEvent(const gloox::Event& event) override;
    // gloox::RosterListener
    void handleRoster(const gloox::Roster& roster) override;
    void handleItemAdded(const gloox::JID& jid) override;
    void handleItemSubscribed(const gloox::JID& jid) override;
    void handleItemRemoved(const gloox::JID& jid) override;
    void handleItemUpdated(const gloox::JID& jid) override;
    void handleItemUnsubscribed(const gloox::JID& jid) override;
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

    const Settings m_settings;
    gloox::Client* m_client = nullptr;  // only touched on the client thread
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_reconnectRequested{false};
    std::vector<std::function<void(gloox::Client&)>> m_commands;  // under m_mutex
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    State m_state;
};
