/*
 * Wraps one library XMPP client for the chat thread. createClient() builds it with required
 * encryption, stream management, a certificate check against the domain and a bounded TCP link;
 * connect(), recv() and close() then drive it. The library's callbacks come back here: login
 * progress feeds the LoginWatch, which checkLogin() polls to drop a stalled login. The end of a
 * connection is classified into mLastEnd with a readable cause before the owner's events hear of
 * it. A cause set on purpose in mEndingCause wins over one derived from the library's error and is
 * cleared at the next connect(). Every library log line passes through maskLogText(), which masks
 * login exchanges and the password.
 */
#include "chat/MxConnection.h"

#include "chat/BoundedTcpConnection.h"
#include "chat/CaVerifyingTls.h"
#include "core/Log.h"

#include <QFileInfo>
#include <QString>

#include <gloox/client.h>
#include <gloox/disco.h>

#include <limits>
#include <utility>

namespace mxp {

namespace {

constexpr const char* kMask = "******";

// Escapes the five XML special characters, so the password can also be found in the form it takes
// inside a stanza: "a<b" becomes "a&lt;b".
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    // An empty pattern is skipped: find("") matches at every position, and the loop would not end.
    if (what.empty())
        return;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace

// The library client, keeping its stream management state fit for the next connection. The
// library counts a stream as resumable only right after it was enabled: once resumed, or with a
// request left unanswered when the link died, it neither resumes nor binds on the next
// connection but ends that connection itself, forgetting stream management for good.
class MxStreamClient : public gloox::Client {
public:
    using gloox::Client::Client;

    // The connection ended: a stream the server may hold (enabled, resumed, or with a resumption
    // asked for) is resumable; one never enabled, or refused, is forgotten.
    void streamEnded() {
        // Resume and Resumed fall back to Enabled because streamResumable() accepts only that
        // state; Enable and Failed were never a stream the server holds.
        switch (m_smContext) {
            case CtxSMResume:
            case CtxSMResumed:
                m_smContext = CtxSMEnabled;
                break;
            case CtxSMEnable:
            case CtxSMFailed:
                m_smContext = CtxSMInvalid;
                break;
            default:
                break;
        }
    }
    bool streamResumable() const { return m_smContext == CtxSMEnabled; }
    // A fresh stream starts: what the library kept of the stream before, to send again on a
    // resumption, is dropped (it would go out again on a later resumption of the new stream,
    // counted as the new stream's).
    void forgetStream() {
        const SMContext was = m_smContext;
        m_smContext = CtxSMEnabled;  // the library empties its queue only for a managed stream
        // Called with the largest count and no resending, so every stanza the library kept counts
        // as handled and goes. The old state is then restored, so streamResumable() answers as
        // before.
        checkQueue(std::numeric_limits<int>::max(), false);
        m_smContext = was;
    }
};

void writeChatLog(const std::string& text) {
    writeLog(LogLevel::Debug, "LOG_GLOOX", QByteArray::fromStdString(text));
}

MxConnection::~MxConnection() {
    // The owner ends the connection first (its parts hear of it); here nothing is told any more.
    mEvents = nullptr;
    destroyClient();
}

void MxConnection::setAccount(const std::string& user, const std::string& password,
                              const std::string& domain, const std::string& host) {
    mUser = user;
    mPassword = password;
    mDomain = domain;
    mHost = host;
}

void MxConnection::setEndpoint(Endpoint endpoint) {
    mEndpoint = std::move(endpoint);
    // The watch is rebuilt with the endpoint's step limit, which also stops any watch that was
    // running.
    mLogin = LoginWatch(mEndpoint.loginStepTimeout);
}

bool MxConnection::createClient() {
    // A second call makes nothing; the existing client and its settings stay.
    if (mClient)
        return false;
    gloox::JID jid(mUser + "@" + mDomain);
    jid.setResource(Resource);
    // The client takes the user and password set by setAccount() at this moment, with its address
    // being user@domain/Resource.
    mClient = new MxStreamClient(jid, mPassword);
    mClient->setTls(gloox::TLSRequired);
    // Where the server offers stream management, a link that died is resumed: the server then
    // sends what the member missed meanwhile, and the count of what it took tells what to send
    // again.
    mClient->setStreamManagement(true, true);
    // The one presence the library sends after the login (the member's SetPresence: available,
    // priority 1, no status text). A resumed stream keeps it.
    mClient->presence().setPriority(1);

    gloox::StringList trusted;
    for (const std::string& file : mEndpoint.caFiles) {
        // CA files that are empty names or not regular files are left out rather than failing the
        // connection.
        if (!file.empty() && QFileInfo(QString::fromStdString(file)).isFile())
            trusted.push_back(file);
    }
    // The certificate must name the domain, whatever address the connection goes to.
    mClient->setEncryptionImpl(new CaVerifyingTls(mClient, jid.server(), trusted));
    // The link goes to the endpoint's host, or else to the domain. The certificate is still
    // checked against jid.server(), as set above.
    const std::string host = mEndpoint.host.empty() ? mDomain : mEndpoint.host;
    mClient->setConnectionImpl(new BoundedTcpConnection(mClient, mClient->logInstance(), host,
                                                        mEndpoint.port, mEndpoint.connectTimeout,
                                                        mEndpoint.cancel, mEndpoint.wakeFd));

    mClient->registerConnectionListener(this);
    mClient->disco()->setVersion("vezidazu", "1.0.20", "Windows");
    mClient->disco()->setIdentity("Client", "vezidazu", "");
    // Every library log line at debug level and above reaches handleLog(), which masks it.
    mClient->logInstance().registerLogHandler(gloox::LogLevelDebug, gloox::LogAreaAll, this);
    return true;
}

void MxConnection::destroyClient() {
    if (!mClient)
        return;
    close();
    gloox::Client* client = std::exchange(mClient, nullptr);
    delete client;
}

gloox::Client* MxConnection::client() const {
    return mClient;
}

bool MxConnection::connect() {
    if (!mClient)
        return false;
    // Reset for this attempt, so a cause or fresh-start flag left from before does not colour this
    // connection's end.
    mEndingCause.clear();
    mStartingAfresh = false;
    // Forgets the last TLS failure, so causeOf() reports only this attempt's.
    if (auto* tls = dynamic_cast<CaVerifyingTls*>(mClient->encryptionImpl()))
        tls->forgetFailure();
    // A fresh stream asks for stream management again (a deliberate end of the last one, or the
    // library's own, forgets it).
    if (!mClient->streamResumable()) {
        mClient->forgetStream();
        mClient->setStreamManagement(true, true);
    }
    // connect(false) does not block: it returns once the link is started, and recv() then drives
    // the stream.
    if (!mClient->connect(false))
        return false;
    // The server's stream header is the first thing the login waits for.
    if (isConnected())
        mLogin.started("stream header");
    return true;
}

bool MxConnection::recv(int timeoutUs) {
    if (!isConnected())
        return false;
    // Any result other than ConnNoError, including the link ending, reads as false.
    return mClient->recv(timeoutUs) == gloox::ConnNoError;
}

bool MxConnection::isConnected() const {
    return mClient && mClient->state() != gloox::StateDisconnected;
}

bool MxConnection::isLoggedIn() const {
    // Logged in needs the stream fully connected and authenticated. A link still inside the login
    // counts as connected but not as logged in.
    return mClient && mClient->state() == gloox::StateConnected && mClient->authed();
}

void MxConnection::close() {
    if (!isConnected())
        return;
    // A cause set earlier by dropLink(), startAfresh() or a refused certificate is kept; only an
    // end without one gets this cause.
    if (mEndingCause.empty())
        mEndingCause = "ended by the client";
    mClient->disconnect();
}

void MxConnection::startAfresh() {
    if (!isConnected())
        return;
    // The flag reaches onDisconnect(), which hands it on as mLastEndStartsAfresh for the owner to
    // read.
    mStartingAfresh = true;
    mEndingCause = "the server could not resume the stream before: a fresh one starts";
    close();
}

void MxConnection::dropLink(const std::string& cause) {
    if (!mClient)
        return;
    mEndingCause = cause;
    // Where the bounded link is the one in use it is aborted; any other link is closed the
    // ordinary way.
    if (auto* link = dynamic_cast<BoundedTcpConnection*>(mClient->connectionImpl()))
        link->abort();
    else
        close();
}

void MxConnection::checkLogin() {
    if (!isConnected() || !mLogin.overdue())
        return;
    const std::string cause = "time-out: the server took longer than " +
                              std::to_string(mLogin.stepLimit().count()) + " ms over the login's " +
                              mLogin.step();
    writeLog(LogLevel::Info, "LOG_GLOOX",
             "the chat server took longer than " +
                 QByteArray::number(qint64(mLogin.stepLimit().count())) + " ms over the login's " +
                 QByteArray::fromStdString(mLogin.step()) + ": the connection is given up");
    // Stopped before the link is dropped, so a second checkLogin() before onDisconnect() neither
    // logs nor drops again.
    mLogin.stop();
    dropLink(cause);
}

void MxConnection::setPassword(const std::string& password) {
    // Kept as well as handed on, so a client made later and the log masking both use the new
    // password.
    mPassword = password;
    if (mClient)
        mClient->setPassword(password);
}

void MxConnection::switchAccount(const std::string& user, const std::string& password) {
    mUser = user;
    mPassword = password;
    if (mClient) {
        mClient->setUsername(user);
        mClient->setPassword(password);
    }
}

MxJID MxConnection::peerJid(const std::string& user, bool withResource) const {
    if (!mClient || user.empty())
        return {};
    // Starts from the client's own full address. For own "me@dom/Res" and user "bob" this gives
    // "bob@dom/Res", or "bob@dom" without the resource.
    MxJID jid(mClient->jid());
    // A name that is not a valid address part ("a@b", "a/b") must not address anyone else.
    if (user.find_first_of("@/") != std::string::npos || !jid.setUsername(user))
        return {};
    if (!withResource)
        return MxJID(jid.bare());
    return jid;
}

bool MxConnection::isFromMember(const gloox::JID& from) const {
    // Any user on the member's own server counts, whatever the resource; the bare server address
    // does not.
    return mClient && !from.username().empty() && from.server() == mClient->jid().server();
}

bool MxConnection::isFromService(const gloox::JID& from) const {
    // Only the bare server address counts, such as "dom", with neither user nor resource.
    return mClient && from.username().empty() && from.resource().empty() &&
           from.server() == mClient->jid().server();
}

bool MxConnection::isOwnJid(const MxJID& jid) const {
    // Only the user part is compared, so the same name at another server or resource also counts
    // as own.
    return mClient && jid.username() == mClient->jid().username();
}

// --- library callbacks ---------------------------------------------------------------------

void MxConnection::handleLog(gloox::LogLevel, gloox::LogArea, const std::string& message) {
    // Each line is masked with the password current when it is logged.
    writeChatLog("[gloox]:" + maskLogText(message, mPassword));
}

void MxConnection::onConnect() {
    writeChatLog("MxConnection::onConnect");
    // The login is through, so the watch stops and the session is not dropped as overdue.
    mLogin.stop();
    if (mEvents)
        mEvents->connectionUp();
}

bool MxConnection::onTLSConnect(const gloox::CertInfo& info) {
    // Only the exact status CertOk is accepted; any other status refuses the certificate.
    const bool valid = info.status == gloox::CertOk;
    writeChatLog("MxConnection::onTLSConnect status=" + std::to_string(info.status) + ",server=" +
                 info.server + ",issuer=" + info.issuer + (valid ? ",accepted" : ",refused"));
    if (valid)
        mLogin.reached("stream header inside the encryption");
    else
        mEndingCause = "TLS: the server's certificate was refused (status " +
                       std::to_string(info.status) + ", subject " + info.server + ", issuer " +
                       info.issuer + ")";
    return valid;
}

void MxConnection::onDisconnect(gloox::ConnectionError e) {
    writeChatLog("MxConnection::onDisconnect error=" + std::to_string(e) +
                 ",auth=" + std::to_string(mClient ? mClient->authError() : 0));
    // Failed authentication becomes Refused, a conflict stream error becomes Replaced, and every
    // other end becomes Lost.
    if (e == gloox::ConnAuthenticationFailed)
        mLastEnd = ChatEnd::Refused;
    else if (e == gloox::ConnStreamError && mClient &&
             mClient->streamError() == gloox::StreamErrorConflict)
        mLastEnd = ChatEnd::Replaced;
    else
        mLastEnd = ChatEnd::Lost;
    // Both exchanges clear their source, so the next connection starts without this end's cause or
    // flag.
    mLastEndCause = mEndingCause.empty() ? causeOf(e) : std::exchange(mEndingCause, {});
    mLastEndStartsAfresh = std::exchange(mStartingAfresh, false);
    if (mClient)
        mClient->streamEnded();
    mLogin.stop();
    if (mEvents)
        mEvents->connectionDown();
}

std::string MxConnection::causeOf(gloox::ConnectionError error) const {
    switch (error) {
        case gloox::ConnDnsError:
        case gloox::ConnConnectionRefused:
            // The bounded link's own failure text is reported when it has one; otherwise a generic
            // text for the error.
            if (auto* link =
                    mClient ? dynamic_cast<const BoundedTcpConnection*>(mClient->connectionImpl())
                            : nullptr;
                link && !link->failure().empty())
                return link->failure();
            return error == gloox::ConnDnsError ? "the server's name has no address"
                                                : "the connection could not be made";
        case gloox::ConnTlsFailed:
            if (auto* tls = mClient ? dynamic_cast<const CaVerifyingTls*>(mClient->encryptionImpl())
                                    : nullptr;
                tls && !tls->failure().empty())
                return "TLS " + tls->failure();
            return "TLS failed";
        case gloox::ConnTlsNotAvailable:
            return "the server offers no encryption";
        case gloox::ConnAuthenticationFailed:
            return "the server refused the login (error " +
                   std::to_string(mClient ? mClient->authError() : 0) + ")";
        case gloox::ConnNoSupportedAuth:
            return "the server offers no login the client knows";
        case gloox::ConnStreamError: {
            const int code = mClient ? int(mClient->streamError()) : -1;
            const std::string text = mClient ? mClient->streamErrorText() : std::string();
            return "the server ended the stream with error " + std::to_string(code) +
                   (text.empty() ? "" : " (" + text + ")");
        }
        case gloox::ConnStreamClosed:
            return "the server closed the connection";
        case gloox::ConnIoError:
            return "the connection broke";
        case gloox::ConnParseError:
            return "the server sent what is not XML";
        case gloox::ConnStreamVersionError:
            return "the server's stream version is not supported";
        case gloox::ConnUserDisconnected:
            return "ended by the client";
        default:
            return "connection error " + std::to_string(int(error));
    }
}

void MxConnection::onResourceBind(const std::string& resource) {
    writeChatLog("MxConnection::onResourceBind " + resource);
}

void MxConnection::onResourceBindError(const gloox::Error*) {
    writeChatLog("MxConnection::onResourceBindError");
}

void MxConnection::onSessionCreateError(const gloox::Error*) {
    writeChatLog("MxConnection::onSessionCreateError");
}

void MxConnection::onStreamEvent(gloox::StreamEvent event) {
    writeChatLog("MxConnection::onStreamEvent " + std::to_string(event));
    // The step's clock restarts before the owner hears of the event.
    watchLoginStep(event);
    if (mEvents)
        mEvents->streamEvent(event);
}

void MxConnection::watchLoginStep(gloox::StreamEvent event) {
    // Events not listed leave the current step's clock running, so a step lasts until the next
    // named one begins.
    switch (event) {
        case gloox::StreamEventEncryption:
            mLogin.reached("encryption");
            break;
        case gloox::StreamEventAuthentication:
            mLogin.reached("authentication");
            break;
        case gloox::StreamEventResourceBinding:
            mLogin.reached("resource binding");
            break;
        case gloox::StreamEventSessionCreation:
        case gloox::StreamEventSessionInit:
            mLogin.reached("session");
            break;
        case gloox::StreamEventSMEnable:
            mLogin.reached("stream management");
            break;
        case gloox::StreamEventSMResume:
            mLogin.reached("stream resumption");
            break;
        case gloox::StreamEventSMResumed:
            // The session is back as it was: nothing of the login is left to wait for.
            mLogin.stop();
            break;
        // reached() does nothing once onConnect() has stopped the watch, so a roster event after
        // the login changes nothing.
        case gloox::StreamEventRoster:
            mLogin.reached("roster");
            break;
        default:
            break;
    }
}

// Blanks the contents of the login elements and every occurrence of the password. Example: "<auth
// mechanism='PLAIN'>abc=</auth>" becomes "<auth mechanism='PLAIN'>******</auth>", from after the
// opening tag's '>' up to the next '<'.
std::string MxConnection::maskLogText(const std::string& text, const std::string& password) {
    std::string out = text;
    static const char* const kElements[] = {"auth", "response", "challenge", "success"};
    for (std::size_t open = out.find('<'); open != std::string::npos;
         open = out.find('<', open + 1)) {
        for (const char* name : kElements) {
            const std::size_t length = std::char_traits<char>::length(name);
            if (out.compare(open + 1, length, name) != 0)
                continue;
            const std::size_t after = open + 1 + length;
            // The name must end right there, so "<authz" or a tag at the very end of the text is
            // not taken for "<auth".
            if (after >= out.size() ||
                (out[after] != ' ' && out[after] != '>' && out[after] != '/'))
                continue;
            const std::size_t close = out.find('>', after);
            // A self-closing or unterminated tag has no contents to mask; the other names are not
            // tried for this '<'.
            if (close == std::string::npos || out[close - 1] == '/')
                break;
            const std::size_t end = out.find('<', close + 1);
            const std::size_t stop = end == std::string::npos ? out.size() : end;
            // An element with empty contents, as in "<success></success>", is left as it is.
            if (stop > close + 1)
                out.replace(close + 1, stop - close - 1, kMask);
            break;
        }
    }
    if (!password.empty()) {
        replaceAll(out, password, kMask);
        const std::string escaped = xmlEscaped(password);
        // The escaped form is masked too: the password "a&b" appears inside a stanza as "a&amp;b".
        if (escaped != password)
            replaceAll(out, escaped, kMask);
    }
    return out;
}

}  // namespace mxp
