#pragma once

#include "chat/ChatOutbox.h"
#include "chat/LoginWatch.h"
#include "chat/MxJID.h"
#include "core/Messages.h"

#include <gloox/connectionlistener.h>
#include <gloox/loghandler.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace gloox {
class Client;
}

namespace mxp {

class MxStreamClient;

// Writes a line of the chat client's log.
void writeChatLog(const std::string& text);

// The XMPP client's connection: the member's account, the library client built from it, where it
// connects and whom it trusts (TLS is required; the session is taken only when the library reports
// the certificate fully valid), the login over it and how the last connection ended. It owns the
// library client; the other parts of the chat client reach the server through it.
//
// Stream management over any number of connections: a stream that ended while the server may
// still hold it is resumed on the next connection (also after a stream that was itself resumed),
// and every fresh stream asks for stream management again, however the one before ended.
//
// What happens on the connection is told to its Events in the order the library reports it; the
// password and the login exchange never reach a log line. Single-threaded, as MxGlooxClient.
//
// Each step of the login has a time limit (LoginWatch): a server that accepts the connection and
// then says nothing, or drags a step out, has the connection ended as a lost one (checkLogin()),
// so that it is told and made again like any other.
//
// Every end has its cause in words for the log (lastEndCause()): the name without an address, the
// connection refused or unanswered, the encryption that failed, the login step that took too long,
// the server's stream error, the link given up.
class MxConnection : public gloox::LogHandler, public gloox::ConnectionListener {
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

    // Who hears what happens on the connection.
    class Events {
    public:
        virtual ~Events() = default;
        // Logged in (a fresh stream bound, or the last one resumed).
        virtual void connectionUp() = 0;
        // The connection ended (LastEnd() says how).
        virtual void connectionDown() = 0;
        // Stream management's steps (enabled, resumed, refused).
        virtual void streamEvent(gloox::StreamEvent event) = 0;
    };

    explicit MxConnection(Events* events) : mEvents(events) {}
    ~MxConnection() override;
    MxConnection(const MxConnection&) = delete;
    MxConnection& operator=(const MxConnection&) = delete;

    void setAccount(const std::string& user, const std::string& password, const std::string& domain,
                    const std::string& host);
    void setEndpoint(Endpoint endpoint);
    const Endpoint& endpoint() const { return mEndpoint; }
    // Builds the library client from the account; false when there was one already.
    bool createClient();
    // Closes the connection and destroys the library client.
    void destroyClient();
    bool connect();
    bool recv(int timeoutUs);
    bool isConnected() const;
    bool isLoggedIn() const;
    // Ends the connection (reported as connectionDown) and keeps the library client.
    void close();
    // Ends the connection as close() does, so that a fresh stream starts at once (the server
    // could not resume the stream before): lastEndStartsAfresh() tells the end apart.
    void startAfresh();
    // The link is taken as dead (`cause`, for the log): the transport is dropped without closing
    // the stream, so that the server keeps it for a resumption where it can.
    void dropLink(const std::string& cause);
    // Ends the connection as lost when the login's current step has taken too long.
    void checkLogin();
    // How long until the login's current step is overdue; none while no login runs.
    std::optional<std::chrono::milliseconds> untilLoginDue() const {
        return isConnected() ? mLogin.untilDue() : std::nullopt;
    }
    ChatEnd lastEnd() const { return mLastEnd; }
    // Why the last connection ended, in words for the log.
    const std::string& lastEndCause() const { return mLastEndCause; }
    // The last connection was ended by startAfresh(): not a lost one, the next follows at once.
    bool lastEndStartsAfresh() const { return mLastEndStartsAfresh; }
    void setPassword(const std::string& password);
    // Another member's credentials for the next login.
    void switchAccount(const std::string& user, const std::string& password);
    const std::string& user() const { return mUser; }
    // The library client; null before createClient() and after destroyClient().
    gloox::Client* client() const;

    // The peer's address at the member's own server, with the member's resource; invalid
    // when the user name is not a valid address part.
    MxJID peerJid(const std::string& user, bool withResource) const;
    // True when the sender is the service itself (the bare domain).
    bool isFromService(const gloox::JID& from) const;
    // A member of the service: a user at the member's own domain.
    bool isFromMember(const gloox::JID& from) const;
    bool isOwnJid(const MxJID& jid) const;

    // A library log line with the password (plain and XML-escaped) and the content of the SASL
    // elements (auth, response, challenge, success) replaced by asterisks.
    static std::string maskLogText(const std::string& text, const std::string& password);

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

private:
    // The login moved on to the step this event starts.
    void watchLoginStep(gloox::StreamEvent event);
    // Why a connection ended with this error, as far as the library, the transport and the
    // encryption tell.
    std::string causeOf(gloox::ConnectionError error) const;

    Events* mEvents;
    MxStreamClient* mClient = nullptr;
    std::string mUser;
    std::string mPassword;
    std::string mDomain;
    std::string mHost;
    Endpoint mEndpoint;
    ChatEnd mLastEnd = ChatEnd::Lost;
    std::string mLastEndCause;
    bool mLastEndStartsAfresh = false;
    // The cause of an end this object brings about itself (empty: none), and whether it is
    // startAfresh()'s; taken when the end is reported.
    std::string mEndingCause;
    bool mStartingAfresh = false;
    // Bounds each step of the login, from the connection made to the session's start.
    LoginWatch mLogin;
};

}  // namespace mxp
