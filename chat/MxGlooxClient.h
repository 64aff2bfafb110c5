#pragma once

#include "chat/MxConnection.h"
#include "chat/MxDelivery.h"
#include "chat/MxEventHandler.h"
#include "chat/MxJID.h"
#include "chat/MxRoster.h"
#include "chat/MxSessionRouter.h"
#include "core/Messages.h"

#include <chrono>
#include <optional>
#include <string>

class ChatOutboxStore;

namespace mxp {

// The program's XMPP client: one gloox client for the logged-in member, reporting chat messages,
// roster and presence changes and the service's pushes through an MxEventHandler, and keeping
// the contact store in step with the roster.
//
// It is made of four parts, each owning its state: the connection (MxConnection: the account,
// the library client, TLS, the login, how the last connection ended), the delivery (MxDelivery:
// the outbox, the probes, the delivery marks, stream management and resumption), the roster and
// presence (MxRoster) and the routing of the library's message sessions (MxSessionRouter). This
// class wires them and tells them, in order, what happens on the connection.
//
// Single-threaded by design: the chat thread creates it, and every call into it and every
// library callback runs on that thread (the UI thread's requests reach it as queued commands),
// so no gloox call ever runs on two threads and no lock is needed here.
//
// The connection may be made again after it has ended (Connect() once more, same library client):
// the login, the roster and the presence run again; while there is none, every contact is offline.
// Where the server offers stream management, a connection that died is resumed instead: the
// server sends what the member missed, and its count of what it took settles what goes again.
class MxGlooxClient : private MxConnection::Events {
public:
    static constexpr const char* Resource = MxConnection::Resource;
    using Endpoint = MxConnection::Endpoint;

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
    // Disconnect(), then ClearSessions().
    void Stop();
    // Closes the connection and destroys the library client, forgetting every session it held.
    void Disconnect();
    // Starts the connection without blocking the library's loop; the login runs in Recv().
    // False when the connection could not be made (the end is reported as OnDisconnect).
    bool Connect() { return mConnection.connect(); }
    // One receive step: waits at most `timeoutUs` (-1: without limit) for data or the endpoint's
    // wake-up descriptor and handles what came. False when there is no connection (any more).
    bool Recv(int timeoutUs) { return mConnection.recv(timeoutUs); }
    bool IsConnected() const { return mConnection.isConnected(); }
    // Connected and logged in: only then do requests reach the server.
    bool IsLoggedIn() const { return mConnection.isLoggedIn(); }
    // Ends the connection (reported as OnDisconnect) and keeps the library client.
    void CloseConnection() { mConnection.close(); }
    // How the last connection ended (Lost before any ended).
    ChatEnd LastEnd() const { return mConnection.lastEnd(); }
    // Why the last connection ended, in words for the log.
    const std::string& LastEndCause() const { return mConnection.lastEndCause(); }
    // The last connection was ended so that a fresh stream starts at once (the server could not
    // resume the stream before): not a lost connection.
    bool LastEndStartsAfresh() const { return mConnection.lastEndStartsAfresh(); }
    // The password for the next login of the same member (a session that is up stays as it is).
    void SetPassword(const std::string& password) { mConnection.setPassword(password); }
    // Ends the current member's session and prepares a fresh one for another member: the
    // connection is closed, every message session disposed, the contact store emptied and the
    // library client given the new credentials. Connect() then logs in as the new member.
    void SwitchAccount(const std::string& user, const std::string& password);

    void AddBuddy(const std::string& user) { mRoster.addBuddy(user); }
    void RemoveBuddy(const std::string& user) { mRoster.removeBuddy(user); }
    // Whether the JID is the member's own (his own presence changes no contact).
    bool IsOwnJid(const MxJID& jid) const { return mConnection.isOwnJid(jid); }

    // The session table, one entry per peer (MxSessionRouter keeps it).
    bool HasSession(const std::string& user) const { return mRouter.hasSession(user); }
    // A per-peer value of the caller's; 0 for a peer without an entry, whose value is not kept.
    void SetSessionStatus(const std::string& user, int value) {
        mRouter.setSessionStatus(user, value);
    }
    int GetSessionStatus(const std::string& user) const { return mRouter.sessionStatus(user); }
    // Opens a session to the peer (nothing without a library client, or for a peer who has one).
    void CreateSession(const std::string& user, int status) { mRouter.createSession(user, status); }
    // Forgets the session table (the library still holds the sessions).
    void ClearSessions() { mRouter.clearSessions(); }
    // A headline's body: a push with an integer "type" above 0 is reported, anything else dropped.
    void handleHeadline(const std::string& body) { mRouter.handleHeadline(body); }
    // Sends a chat message with this id, or keeps it until a connection takes it (see
    // ChatOutbox); what becomes of it is reported as OnSendState.
    void SendChatMessage(const std::string& id, const std::string& user, const std::string& body) {
        mDelivery.send(id, user, body);
    }
    // Ends the connection when a step of the login took too long, or when the server left a
    // probe unanswered too long (the link is dead), and gives up messages kept too long. Called
    // after every receive step and pause.
    void CheckDelivery() {
        mConnection.checkLogin();
        mDelivery.check();
    }
    // How long a receive step may wait before CheckDelivery() has work; none: no limit.
    std::optional<std::chrono::milliseconds> UntilDeliveryCheck() const;
    // Gives up every kept message (the member's session ends).
    void DropOutbox(ChatSendFailure why) { mDelivery.dropAll(why); }
    // Where the kept messages are written at each change, so that they outlive the program;
    // null: nowhere. Not owned.
    void SetOutboxStore(ChatOutboxStore* store) { mDelivery.setStore(store); }
    // Takes up the messages kept on disk for the current member (a run before ended while they
    // waited): they go out, with their ids, once the connection is there.
    void RestoreOutbox() { mDelivery.restore(); }

    // The parts, for tests that drive one directly.
    MxConnection& connection() { return mConnection; }
    MxRoster& roster() { return mRoster; }
    MxSessionRouter& router() { return mRouter; }

private:
    // MxConnection::Events
    void connectionUp() override;
    void connectionDown() override;
    void streamEvent(gloox::StreamEvent event) override;

    MxEventHandler* mHandler;
    MxConnection mConnection;
    MxRoster mRoster;
    // The router and the delivery refer to each other: the router is built first, handed the
    // delivery it will reach only once messages flow.
    MxSessionRouter mRouter;
    MxDelivery mDelivery;
};

}  // namespace mxp
