#include "chat/MxGlooxClient.h"

#include "chat/BoundedTcpConnection.h"
#include "chat/CaVerifyingTls.h"
#include "chat/ContactManager.h"
#include "core/LocalDataStore.h"
#include "core/Log.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gloox/chatstatefilter.h>
#include <gloox/client.h>
#include <gloox/disco.h>
#include <gloox/message.h>
#include <gloox/messageeventfilter.h>
#include <gloox/messagesession.h>
#include <gloox/rosteritem.h>
#include <gloox/rostermanager.h>

#include <algorithm>
#include <utility>

namespace mxp {

namespace {

constexpr const char* kMask = "******";
// How many received chat message ids are remembered to drop a repeat.
constexpr std::size_t kSeenIds = 500;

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
    if (what.empty())
        return;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace

MxGlooxClient::MxGlooxClient(MxEventHandler* handler)
    : mContacts(ContactManager::instance()), mHandler(handler) {}

MxGlooxClient::~MxGlooxClient() {
    WriteLog("MxGlooxClient::~MxGlooxClient");
    Stop();
}

void MxGlooxClient::WriteLog(const std::string& text) {
    writeLog(LogLevel::Debug, "LOG_GLOOX", QByteArray::fromStdString(text));
}

void MxGlooxClient::SetAccount(const std::string& user, const std::string& password,
                               const std::string& domain, const std::string& host) {
    mUser = user;
    mPassword = password;
    mDomain = domain;
    mHost = host;
}

void MxGlooxClient::SetEndpoint(Endpoint endpoint) {
    mEndpoint = std::move(endpoint);
    mOutbox = ChatOutbox(mEndpoint.outbox);
    mLoginWatch = LoginWatch(mEndpoint.loginStepTimeout);
}

void MxGlooxClient::CreateClient() {
    if (mClient)
        return;
    gloox::JID jid(mUser + "@" + mDomain);
    jid.setResource(Resource);
    mClient = new gloox::Client(jid, mPassword);
    mClient->setTls(gloox::TLSRequired);
    // Where the server offers stream management, a link that died is resumed: the server then
    // sends what the member missed meanwhile, and the count of what it took tells what to send
    // again.
    mClient->setStreamManagement(true, true);
    // The one presence the library sends after the login: available, priority 1.
    mClient->presence().setPriority(1);

    gloox::StringList trusted;
    for (const std::string& file : mEndpoint.caFiles) {
        if (!file.empty() && QFileInfo(QString::fromStdString(file)).isFile())
            trusted.push_back(file);
    }
    // The certificate must name the domain, whatever address the connection goes to.
    mClient->setEncryptionImpl(new CaVerifyingTls(mClient, jid.server(), trusted));
    const std::string host = mEndpoint.host.empty() ? mDomain : mEndpoint.host;
    mClient->setConnectionImpl(new BoundedTcpConnection(mClient, mClient->logInstance(), host,
                                                        mEndpoint.port, mEndpoint.connectTimeout,
                                                        mEndpoint.cancel, mEndpoint.wakeFd));

    mClient->registerConnectionListener(this);
    mClient->registerMessageSessionHandler(this, 0);
    mClient->rosterManager()->registerRosterListener(this, true);
    mClient->disco()->setVersion("vezidazu", "1.0.20", "Windows");
    mClient->disco()->setIdentity("Client", "vezidazu", "");
    mClient->logInstance().registerLogHandler(gloox::LogLevelDebug, gloox::LogAreaAll, this);
}

void MxGlooxClient::Stop() {
    Disconnect();
    ClearSessions();
}

bool MxGlooxClient::Connect() {
    if (!mClient)
        return false;
    if (!mClient->connect(false))
        return false;
    // The server's stream header is the first thing the login waits for.
    if (IsConnected())
        mLoginWatch.started("stream header");
    return true;
}

bool MxGlooxClient::Recv(int timeoutUs) {
    if (!IsConnected())
        return false;
    return mClient->recv(timeoutUs) == gloox::ConnNoError;
}

bool MxGlooxClient::IsConnected() const {
    return mClient && mClient->state() != gloox::StateDisconnected;
}

bool MxGlooxClient::IsLoggedIn() const {
    return mClient && mClient->state() == gloox::StateConnected && mClient->authed();
}

void MxGlooxClient::CloseConnection() {
    if (IsConnected())
        mClient->disconnect();
}

void MxGlooxClient::SetPassword(const std::string& password) {
    mPassword = password;
    if (mClient)
        mClient->setPassword(password);
}

void MxGlooxClient::SwitchAccount(const std::string& user, const std::string& password) {
    WriteLog("MxGlooxClient::SwitchAccount");
    // The member before's unsent messages are not sent for him by the next member.
    DropOutbox(ChatSendFailure::SessionEnded);
    mDelivered.clear();
    mSeen.clear();
    mSeenOrder.clear();
    CloseConnection();
    ClearSessions();
    if (mClient) {
        for (gloox::MessageSession* session : mAllSessions)
            mClient->disposeMessageSession(session);
    }
    mAllSessions.clear();
    mContacts.Clear();
    mUser = user;
    mPassword = password;
    if (mClient) {
        mClient->setUsername(user);
        mClient->setPassword(password);
    }
}

void MxGlooxClient::Disconnect() {
    if (!mClient)
        return;
    mSessions.clear();
    mAllSessions.clear();
    CloseConnection();
    gloox::Client* client = std::exchange(mClient, nullptr);
    delete client;
}

MxJID MxGlooxClient::peerJid(const std::string& user, bool withResource) const {
    if (!mClient || user.empty())
        return {};
    MxJID jid(mClient->jid());
    // A name that is not a valid address part ("a@b", "a/b") must not address anyone else.
    if (user.find_first_of("@/") != std::string::npos || !jid.setUsername(user))
        return {};
    if (!withResource)
        return MxJID(jid.bare());
    return jid;
}

bool MxGlooxClient::isFromMember(const gloox::JID& from) const {
    return mClient && !from.username().empty() && from.server() == mClient->jid().server();
}

bool MxGlooxClient::isFromService(const gloox::JID& from) const {
    return mClient && from.username().empty() && from.resource().empty() &&
           from.server() == mClient->jid().server();
}

void MxGlooxClient::AddBuddy(const std::string& user) {
    WriteLog("MxGlooxClient::AddBuddy");
    // Without a session nothing would reach the roster: report no contact as added.
    if (!IsLoggedIn())
        return;
    if (mContacts.HasContactUtf8(user))
        return;
    const MxJID jid = peerJid(user, false);
    if (!jid) {
        WriteLog("AddBuddy: not a user name: " + user);
        return;
    }
    auto record = std::make_unique<MxUserData>();
    record->Init();
    record->status = MxUserData::Offline;
    record->name = user;
    mContacts.AddContact(user, std::move(record));
    mClient->rosterManager()->subscribe(jid, user, gloox::StringList(), "");
    mHandler->OnBuddyAdded(user);
}

void MxGlooxClient::RemoveBuddy(const std::string& user) {
    if (!IsLoggedIn())
        return;
    // Roster items are bare addresses; a full one would be refused and the item kept.
    const MxJID jid = peerJid(user, false);
    if (!jid)
        return;
    mContacts.RemoveContact(user);
    mClient->rosterManager()->remove(jid);
}

void MxGlooxClient::SetPresence(int presenceType) {
    if (!mClient)
        return;
    mClient->setPresence(static_cast<gloox::Presence::PresenceType>(presenceType), 1);
}

bool MxGlooxClient::HasSession(const std::string& user) const {
    return mSessions.count(user) > 0;
}

void MxGlooxClient::SetSessionStatus(const std::string& user, int value) {
    const auto it = mSessions.find(user);
    if (it != mSessions.end())
        it->second.status = value;
}

int MxGlooxClient::GetSessionStatus(const std::string& user) const {
    const auto it = mSessions.find(user);
    return it == mSessions.end() ? 0 : it->second.status;
}

void MxGlooxClient::CreateSession(const std::string& user, int status) {
    if (!mClient)
        return;
    const MxJID target = peerJid(user, true);
    if (!target)
        return;
    auto* session = new gloox::MessageSession(mClient, target, true, 0, true);
    createNewSession(user, session, status);
}

MxUserSession MxGlooxClient::attachSession(gloox::MessageSession* session, int status) {
    MxUserSession entry;
    entry.session = session;
    entry.status = status;
    if (session) {
        session->registerMessageHandler(this);
        entry.eventFilter = new gloox::MessageEventFilter(session);
        entry.eventFilter->registerMessageEventHandler(this);
        entry.chatStateFilter = new gloox::ChatStateFilter(session);
        entry.chatStateFilter->registerChatStateHandler(this);
        mAllSessions.push_back(session);
    }
    return entry;
}

void MxGlooxClient::createNewSession(const std::string& user, gloox::MessageSession* session,
                                     int status) {
    WriteLog("enter createNewSession,user=" + user);
    const MxUserSession entry = attachSession(session, status);
    mSessions.try_emplace(user, entry);
}

bool MxGlooxClient::seenBefore(const gloox::JID& from, const std::string& id,
                               const std::string& body) {
    // Another program's ids need not be unique: only the same text under the same id from the
    // same sender is a repeat (ours keep their id when sent again).
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(body.data(), qsizetype(body.size())), QCryptographicHash::Sha256);
    const std::string key = from.bare() + '\n' + id + '\n' + digest.toHex().toStdString();
    if (!mSeen.insert(key).second)
        return true;
    mSeenOrder.push_back(key);
    if (mSeenOrder.size() > kSeenIds) {
        mSeen.erase(mSeenOrder.front());
        mSeenOrder.pop_front();
    }
    return false;
}

void MxGlooxClient::ClearSessions() {
    mSessions.clear();
}

bool MxGlooxClient::IsOwnJid(const MxJID& jid) const {
    return mClient && jid.username() == mClient->jid().username();
}

// --- library callbacks ---------------------------------------------------------------------

void MxGlooxClient::handleLog(gloox::LogLevel, gloox::LogArea, const std::string& message) {
    WriteLog("[gloox]:" + maskLogText(message, mPassword));
}

void MxGlooxClient::onConnect() {
    WriteLog("MxGlooxClient::onConnect");
    // The library sent the member's presence (priority 1) before this; a resumed stream kept it.
    mLoginWatch.stop();
    mHandler->OnConnect();
    if (mResumed) {
        // The library sends again what the server lacked once this step is done; the outbox
        // follows it (CheckDelivery).
        mFlushAfterResume = true;
        mHandler->OnPresenceChanged(std::string(), gloox::Presence::Available);
        return;
    }
    // A fresh stream: what the last connection did not get to the server goes out now, in order.
    mOutbox.freshStream();
    flushOutbox();
}

bool MxGlooxClient::onTLSConnect(const gloox::CertInfo& info) {
    const bool valid = info.status == gloox::CertOk;
    WriteLog("MxGlooxClient::onTLSConnect status=" + std::to_string(info.status) + ",server=" +
             info.server + ",issuer=" + info.issuer + (valid ? ",accepted" : ",refused"));
    if (valid)
        mLoginWatch.reached("stream header inside the encryption");
    return valid;
}

void MxGlooxClient::onDisconnect(gloox::ConnectionError e) {
    WriteLog("MxGlooxClient::onDisconnect error=" + std::to_string(e) +
             ",auth=" + std::to_string(mClient ? mClient->authError() : 0));
    if (e == gloox::ConnAuthenticationFailed)
        mLastEnd = ChatEnd::Refused;
    else if (e == gloox::ConnStreamError && mClient &&
             mClient->streamError() == gloox::StreamErrorConflict)
        mLastEnd = ChatEnd::Replaced;
    else
        mLastEnd = ChatEnd::Lost;
    // Without a connection nobody's presence is known: no contact shows online.
    mContacts.SetAllOffline();
    // What the server has not confirmed goes out again on the next connection (or stays with
    // the stream, should it be resumed).
    mLoginWatch.stop();
    mResumed = false;
    mFlushAfterResume = false;
    mStreamManaged = false;
    report(mOutbox.connectionEnded(), ChatSendState::Waiting);
    mHandler->OnDisconnect();
}

void MxGlooxClient::onResourceBind(const std::string& resource) {
    WriteLog("MxGlooxClient::onResourceBind " + resource);
}

void MxGlooxClient::onResourceBindError(const gloox::Error*) {
    WriteLog("MxGlooxClient::onResourceBindError");
}

void MxGlooxClient::onSessionCreateError(const gloox::Error*) {
    WriteLog("MxGlooxClient::onSessionCreateError");
}

void MxGlooxClient::onStreamEvent(gloox::StreamEvent event) {
    WriteLog("MxGlooxClient::onStreamEvent " + std::to_string(event));
    watchLoginStep(event);
    if (event == gloox::StreamEventSMEnable || event == gloox::StreamEventSMResumed)
        mStreamManaged = true;
    else if (event == gloox::StreamEventSMEnableFailed || event == gloox::StreamEventSMResumeFailed)
        mStreamManaged = false;
    if (event == gloox::StreamEventSMResumed)
        streamResumed();
    // The server no longer holds the stream (it restarted, or kept it too long): the library
    // goes no further on this connection, so a fresh one starts (CheckDelivery).
    if (event == gloox::StreamEventSMResumeFailed)
        mFreshAfterFailedResume = true;
}

void MxGlooxClient::watchLoginStep(gloox::StreamEvent event) {
    switch (event) {
        case gloox::StreamEventEncryption:
            mLoginWatch.reached("encryption");
            break;
        case gloox::StreamEventAuthentication:
            mLoginWatch.reached("authentication");
            break;
        case gloox::StreamEventResourceBinding:
            mLoginWatch.reached("resource binding");
            break;
        case gloox::StreamEventSessionCreation:
        case gloox::StreamEventSessionInit:
            mLoginWatch.reached("session");
            break;
        case gloox::StreamEventSMEnable:
        case gloox::StreamEventSMEnableFailed:
            mLoginWatch.reached("the session after stream management");
            break;
        case gloox::StreamEventSMResume:
            mLoginWatch.reached("stream resumption");
            break;
        case gloox::StreamEventRoster:
            mLoginWatch.reached("roster");
            break;
        default:
            break;
    }
}

void MxGlooxClient::handleItemAdded(const gloox::JID& jid) {
    WriteLog("MxGlooxClient::handleItemAdded " + jid.full());
    const std::string user = jid.username();
    auto record = std::make_unique<MxUserData>();
    record->Init();
    record->status = MxUserData::Offline;
    record->name = user;
    mContacts.AddContact(user, std::move(record));
    mHandler->OnBuddyAdded(user);
}

void MxGlooxClient::handleItemSubscribed(const gloox::JID& jid) {
    WriteLog("MxGlooxClient::handleItemSubscribed " + jid.full());
}

void MxGlooxClient::handleItemRemoved(const gloox::JID& jid) {
    WriteLog("MxGlooxClient::handleItemRemoved " + jid.full());
}

void MxGlooxClient::handleItemUpdated(const gloox::JID& jid) {
    WriteLog("MxGlooxClient::handleItemUpdated " + jid.full());
}

void MxGlooxClient::handleItemUnsubscribed(const gloox::JID& jid) {
    WriteLog("MxGlooxClient::handleItemUnsubscribed " + jid.full());
}

void MxGlooxClient::handleRoster(const gloox::Roster& roster) {
    WriteLog("MxGlooxClient::handleRoster");
    mContacts.LoadRoster(roster);
    mHandler->OnRoster();
}

void MxGlooxClient::handleRosterPresence(const gloox::RosterItem& item, const std::string& resource,
                                         gloox::Presence::PresenceType presence,
                                         const std::string& msg) {
    WriteLog("MxGlooxClient::handleRosterPresence");
    WriteLog("user=" + item.name() + ",resourec=" + resource +
             ",presenType=" + std::to_string(presence) + ",msg=" + msg);
    const MxJID jid(item.jidJID());
    if (IsOwnJid(jid))
        return;
    // The contact store is keyed by user name; a display name may differ from it.
    std::string user = jid.username();
    if (user.empty())
        user = jid.bare();
    // The library has already taken the resource's presence into the item. One resource going
    // away leaves a contact online while another is still there.
    gloox::Presence::PresenceType shown = presence;
    if (presence == gloox::Presence::Unavailable && item.online()) {
        WriteLog("other resources of " + user + " still online");
        shown = gloox::Presence::Available;
    }
    mContacts.SetPresence(user, shown);
    if (mContacts.IsStatusChanged(user))
        mHandler->OnPresenceChanged(user, shown);
}

void MxGlooxClient::handleSelfPresence(const gloox::RosterItem&, const std::string&,
                                       gloox::Presence::PresenceType, const std::string&) {
    WriteLog("MxGlooxClient::handleSelfPresence");
}

bool MxGlooxClient::handleSubscriptionRequest(const gloox::JID& jid, const std::string&) {
    WriteLog("MxGlooxClient::handleSubscriptionRequest " + jid.full());
    // Members live on the service's own domain; anyone else is refused.
    if (!isFromMember(jid)) {
        WriteLog("subscription refused: " + jid.full());
        return false;
    }
    AddBuddy(jid.username());
    return true;
}

bool MxGlooxClient::handleUnsubscriptionRequest(const gloox::JID& jid, const std::string&) {
    WriteLog("MxGlooxClient::handleUnsubscriptionRequest " + jid.full());
    return true;
}

void MxGlooxClient::handleNonrosterPresence(const gloox::Presence& presence) {
    WriteLog("MxGlooxClient::handleNonrosterPresence " + presence.from().full());
}

void MxGlooxClient::handleRosterError(const gloox::IQ&) {
    WriteLog("MxGlooxClient::handleRosterError");
}

void MxGlooxClient::handleMessage(const gloox::Message& msg, gloox::MessageSession*) {
    WriteLog("MxGlooxClient::handleMessage");
    const std::string& body = msg.body();
    WriteLog("## recve message = " + body);
    switch (msg.subtype()) {
        case gloox::Message::Chat:
            WriteLog("message type=chat");
            // Members live on the service's own domain, and the window knows a peer by user name
            // only: a sender elsewhere would pass for the member of that name here.
            if (!isFromMember(msg.from())) {
                WriteLog("chat ignored, not from a member: " + msg.from().full());
                break;
            }
            // A message sent again because its confirmation was lost with the link keeps its id.
            if (!msg.id().empty() && seenBefore(msg.from(), msg.id(), body)) {
                WriteLog("chat repeat dropped: " + msg.id());
                break;
            }
            if (body.empty())
                break;
            // A member who writes without being a contact (he never asked to be one, or was
            // deleted) becomes one, so that the member can answer him.
            if (!mContacts.HasContactUtf8(msg.from().username()))
                AddBuddy(msg.from().username());
            mHandler->OnChatMessage(msg.from().username(), body);
            break;
        case gloox::Message::Headline:
            WriteLog("message type=headline");
            if (!isFromService(msg.from())) {
                WriteLog("push ignored, not from the service: " + msg.from().full());
                break;
            }
            handleHeadline(body);
            break;
        case gloox::Message::Normal:
            WriteLog("message type=normal");
            if (!isFromService(msg.from())) {
                WriteLog("notice ignored, not from the service: " + msg.from().full());
                break;
            }
            if (body == "initdata")
                mHandler->OnRetrieveInitData();
            else
                mHandler->OnPushNotify(body);
            break;
        case gloox::Message::Error:
            WriteLog("message type=error");
            handleBounce(msg);
            break;
        default:
            break;
    }
}

int MxGlooxClient::headlinePushType(const std::string& body) {
    const QString text = QString::fromUtf8(body.data(), qsizetype(body.size()));
    if (text.isEmpty() || text == QStringLiteral("0"))
        return 0;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return 0;
    bool ok = false;
    const int type = LocalDataStore::GetJsonInt(document.object(), QStringLiteral("type"), &ok);
    return ok && type > 0 ? type : 0;
}

void MxGlooxClient::handleHeadline(const std::string& body) {
    const int type = headlinePushType(body);
    if (type > 0)
        mHandler->OnTypedPush(type, body);
}

void MxGlooxClient::handleMessageEvent(const gloox::JID& from, gloox::MessageEventType event) {
    WriteLog("MxGlooxClient::handleMessageEvent " + from.full() + " " + std::to_string(event));
}

void MxGlooxClient::handleMessageSession(gloox::MessageSession* session) {
    WriteLog("MxGlooxClient::handleMessageSession");
    if (!session)
        return;
    std::string user = session->target().username();
    if (user.empty())
        user = session->target().full();
    if (HasSession(user)) {
        // The library opens a further session for a message of another type from the same
        // peer; it still needs the handler, or that message and its successors are lost.
        WriteLog(user + " has exist list");
        attachSession(session, 0);
        return;
    }
    WriteLog("create new session for " + user);
    createNewSession(user, session, 0);
}

void MxGlooxClient::handleChatState(const gloox::JID& from, gloox::ChatStateType state) {
    WriteLog("MxGlooxClient::handleChatState " + from.full() + " " + std::to_string(state));
}

std::string MxGlooxClient::maskLogText(const std::string& text, const std::string& password) {
    std::string out = text;
    static const char* const kElements[] = {"auth", "response", "challenge", "success"};
    for (std::size_t open = out.find('<'); open != std::string::npos;
         open = out.find('<', open + 1)) {
        for (const char* name : kElements) {
            const std::size_t length = std::char_traits<char>::length(name);
            if (out.compare(open + 1, length, name) != 0)
                continue;
            const std::size_t after = open + 1 + length;
            if (after >= out.size() ||
                (out[after] != ' ' && out[after] != '>' && out[after] != '/'))
                continue;
            const std::size_t close = out.find('>', after);
            if (close == std::string::npos || out[close - 1] == '/')
                break;
            const std::size_t end = out.find('<', close + 1);
            const std::size_t stop = end == std::string::npos ? out.size() : end;
            if (stop > close + 1)
                out.replace(close + 1, stop - close - 1, kMask);
            break;
        }
    }
    if (!password.empty()) {
        replaceAll(out, password, kMask);
        const std::string escaped = xmlEscaped(password);
        if (escaped != password)
            replaceAll(out, escaped, kMask);
    }
    return out;
}

}  // namespace mxp
