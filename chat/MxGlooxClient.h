#pragma once

#include "chat/ChatOutbox.h"
#include "chat/LoginWatch.h"
#include "chat/MxEventHandler.h"
#include "chat/MxJID.h"
#include "chat/MxUserSession.h"
#include "core/Messages.h"

#include <gloox/chatstatehandler.h>
#include <gloox/connectionlistener.h>
#include <gloox/iqhandler.h>
#include <gloox/loghandler.h>
#include <gloox/messageeventhandler.h>
#include <gloox/messagehandler.h>
#include <gloox/messagesessionhandler.h>
#include <gloox/rosterlistener.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gloox {
class Client;
}

class ChatOutboxStore;
class ContactManager;

namespace mxp {

// The program's XMPP client: one gloox client for the logged-in member, reporting chat messages,
// roster and presence changes and the service's pushes through an MxEventHandler, and keeping
// the contact store in step with the roster.
//
// Single-threaded by design: the chat thread creates it, and every call into it and every
// library callback runs on that thread (the UI thread's requests reach it as queued commands),
// so no gloox call ever runs on two threads and no lock is needed here.
//
// Safety rules it keeps: TLS is required and the session is taken only when the library reports
// the certificate fully valid (trust roots: the given CA files); pushes and notices count only
// from the service's own address (the bare domain); subscription requests are accepted only from
// members of the own domain, and a member of it who writes without being a contact is added as
// one (so he can be answered); every session the library opens gets the message handler; the
// password and the login exchange never reach a log line.
//
// The connection may be made again after it has ended (Connect() once more, same library client):
// the login, the roster and the presence run again; while there is none, every contact is offline.
// Where the server offers stream management, a connection that died is resumed instead: the
// server sends what the member missed, and its count of what it took settles what goes again.
class MxGlooxClient : public gloox::LogHandler,
                      public gloox::ConnectionListener,
                      public gloox::RosterListener,
                      public gloox::MessageHandler,
                      public gloox::MessageEventHandler,
                      public gloox::MessageSessionHandler,
                      public gloox::ChatStateHandler,
                      public gloox::IqHandler {
public:
    static constexpr const char* Resource = "VD";

    // Where the connection goes and whom it trusts.
    struct Endpoint {
        std::string host;  // server to connect to (name or address)
        int port = 5222;
        std::vector<std::string> caFiles;  // trusted roots (existing files only are used)
        std::chrono::milliseconds connectTimeout{10000};
        const std::atomic<bool>* cancel = nullptr;  // ends a pending connect when true
        // Readable when a receive step should end early (see BoundedTcpConnection); -1: none.
        int wakeFd = -1;
        // How the member's chat messages are kept until the server has taken them.
        ChatOutbox::Limits outbox;
        // How long each step of the login (stream header, encryption, authentication, binding,
        // stream management, roster) may take before the connection is given up as lost.
        std::chrono::milliseconds loginStepTimeout{15000};
    };

    explicit MxGlooxClient(MxEventHandler* handler);
    ~MxGlooxClient() override;
    MxGlooxClient(const MxGlooxClient&) = delete;
    MxGlooxClient& operator=(const MxGlooxClient&) = delete;

    // The member's account; the domain is the service's XMPP domain (also the certificate name).
    void SetAccount(const std::string& user, const std::string& password, const std::string& domain,
                    const std::string& host);
    void SetEndpoint(Endpoint endpoint);
    // Builds the library client from the account, once per run.
    void CreateClient();
    // Disconnects and destroys the library client and empties the session table.
    void Stop();
    // Starts the connection without blocking the library's loop; the login runs in Recv().
    // False when the connection could not be made (the end is reported as OnDisconnect).
    bool Connect();
    // One receive step: waits at most `timeoutUs` (-1: without limit) for data or the endpoint's
    // wake-up descriptor and handles what came. False when there is no connection (any more).
    bool Recv(int timeoutUs);
    bool IsConnected() const;
    // Connected and logged in: only then do requests reach the server.
    bool IsLoggedIn() const;
    // Ends the connection (reported as OnDisconnect) and keeps the library client.
    void CloseConnection();
    // How the last connection ended (Lost before any ended).
    ChatEnd LastEnd() const { return mLastEnd; }
    // The password for the next login of the same member (a session that is up stays as it is).
    void SetPassword(const std::string& password);
    // Ends the current member's session and prepares a fresh one for another member: the
    // connection is closed, every message session disposed, the contact store emptied and the
    // library client given the new credentials. Connect() then logs in as the new member.
    void SwitchAccount(const std::string& user, const std::string& password);
    void Disconnect();

    void AddBuddy(const std::string& user);
    void RemoveBuddy(const std::string& user);
    void SetPresence(int presenceType);
    bool HasSession(const std::string& user) const;
    void SetSessionStatus(const std::string& user, int value);
    int GetSessionStatus(const std::string& user) const;
    void CreateSession(const std::string& user, int status);
    // Sends a chat message with this id, or keeps it until a connection takes it (see
    // ChatOutbox); what becomes of it is reported as OnSendState.
    void SendChatMessage(const std::string& id, const std::string& user, const std::string& body);
    // Ends the connection when the server left a probe unanswered too long (the link is dead)
    // or a step of the login took too long, and gives up messages kept too long. Called after
    // every receive step and pause.
    void CheckDelivery();
    // How long a receive step may wait before CheckDelivery() has work; none: no limit.
    std::optional<std::chrono::milliseconds> UntilDeliveryCheck() const;
    // Gives up every kept message (the member's session ends).
    void DropOutbox(ChatSendFailure why);
    // Where the kept messages are written at each change, so that they outlive the program;
    // null: nowhere. Not owned.
    void SetOutboxStore(ChatOutboxStore* store) { mOutboxStore = store; }
    // Takes up the messages kept on disk for the current member (a run before ended while they
    // waited): they go out, with their ids, once the connection is there.
    void RestoreOutbox();
    std::size_t OutboxSize() const { return mOutbox.size(); }
    void ClearSessions();
    bool IsOwnJid(const MxJID& jid) const;
    // Number of library sessions this client gave its handler to (for tests).
    std::size_t SessionCount() const { return mAllSessions.size(); }

    // gloox::LogHandler
    void handleLog(gloox::LogLevel level, gloox::LogArea area, const std::string& message) override;
    // gloox::ConnectionListener
    void onConnect() override;
    bool onTLSConnect(const gloox::CertInfo& info) override;
    void onDisconnect(gloox::ConnectionError e) override;
    void onResourceBind(const std::string& resource) override;
    void onResourceBindError(const gloox::Error* error) override;
    void onSessionCreateError(const gloox::Error* error) override;
    void onStreamEvent(gloox::StreamEvent event) override;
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
    // gloox::MessageHandler
    void handleMessage(const gloox::Message& msg, gloox::MessageSession* session) override;
    // gloox::MessageEventHandler
    void handleMessageEvent(const gloox::JID& from, gloox::MessageEventType event) override;
    // gloox::MessageSessionHandler
    void handleMessageSession(gloox::MessageSession* session) override;
    // gloox::ChatStateHandler
    void handleChatState(const gloox::JID& from, gloox::ChatStateType state) override;
    // gloox::IqHandler: the answers to the delivery probes (context: the probe's number).
    bool handleIq(const gloox::IQ& iq) override;
    void handleIqID(const gloox::IQ& iq, int context) override;

    // Headline pushes: a JSON object with an integer "type" > 0 is reported; anything else
    // ("0", empty, not an object, no integer type) is dropped.
    void handleHeadline(const std::string& body);
    // The push type of a headline body, or 0 when the headline is to be dropped.
    static int headlinePushType(const std::string& body);
    // A library log line with the password (plain and XML-escaped) and the content of the SASL
    // elements (auth, response, challenge, success) replaced by asterisks.
    static std::string maskLogText(const std::string& text, const std::string& password);

private:
    void createNewSession(const std::string& user, gloox::MessageSession* session, int status);
    // Gives the session this object as message handler and its filters; returns the entry.
    MxUserSession attachSession(gloox::MessageSession* session, int status);
    // The peer's address at the member's own server, with the member's resource; invalid
    // when the user name is not a valid address part.
    MxJID peerJid(const std::string& user, bool withResource) const;
    // True when the sender is the service itself (the bare domain).
    bool isFromService(const gloox::JID& from) const;
    // A member of the service: a user at the member's own domain.
    bool isFromMember(const gloox::JID& from) const;
    static void WriteLog(const std::string& text);
    // Puts the kept messages on the wire, then one probe after them.
    void flushOutbox();
    // The link is taken as dead: the transport is dropped without closing the stream, so that
    // the server keeps it for a resumption where it can.
    void dropLink();
    // The stream came back as it was (stream management): what the member sees of the
    // connection and the contacts' presence is as after a login.
    void streamResumed();
    // The login moved on to the step this event starts (LoginWatch).
    void watchLoginStep(gloox::StreamEvent event);
    // Writes the kept messages to the store (when one is set).
    void keepOutbox();
    void report(const std::vector<std::string>& ids, ChatSendState state,
                ChatSendFailure why = ChatSendFailure::None);
    // An error answer to a chat message of the member's (one kept or lately delivered): that
    // message is reported as not delivered, with the reason.
    void handleBounce(const gloox::Message& msg);
    // Whether a chat message with this id and text from this sender was shown already (and
    // remembers it).
    bool seenBefore(const gloox::JID& from, const std::string& id, const std::string& body);

    gloox::Client* mClient = nullptr;
    ContactManager& mContacts;
    std::map<std::string, MxUserSession> mSessions;
    std::vector<gloox::MessageSession*> mAllSessions;  // every session given our handler
    MxEventHandler* mHandler;
    std::string mUser;
    std::string mPassword;
    std::string mDomain;
    std::string mHost;
    Endpoint mEndpoint;
    ChatEnd mLastEnd = ChatEnd::Lost;
    ChatOutbox mOutbox;
    ChatOutboxStore* mOutboxStore = nullptr;
    // Bounds each step of the login, from the connection made to the session's start.
    LoginWatch mLoginWatch;
    // The stream of this connection was resumed (not fresh).
    bool mResumed = false;
    // The stream of this connection is managed (stream management on, or resumed).
    bool mStreamManaged = false;
    // The server refused to resume the stream: this connection ends and a fresh one starts.
    bool mFreshAfterFailedResume = false;
    // The outbox goes out after the library has sent again what the resumed stream lacked.
    bool mFlushAfterResume = false;
    // The latest chat messages received (sender, id, text), to drop a repeat (bounded, oldest
    // forgotten).
    std::deque<std::string> mSeenOrder;
    // The ids of the member's messages reported delivered lately (bounded), for a late bounce.
    std::deque<std::string> mDelivered;
    std::set<std::string> mSeen;
};

}  // namespace mxp
