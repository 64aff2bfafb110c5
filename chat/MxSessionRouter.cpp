#include "chat/MxSessionRouter.h"

#include "chat/MxConnection.h"
#include "chat/MxDelivery.h"
#include "chat/MxEventHandler.h"
#include "chat/MxRoster.h"
#include "core/LocalDataStore.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gloox/chatstatefilter.h>
#include <gloox/client.h>
#include <gloox/message.h>
#include <gloox/messageeventfilter.h>
#include <gloox/messagesession.h>

namespace mxp {

namespace {

// How many received chat message ids are remembered to drop a repeat.
constexpr std::size_t kSeenIds = 500;

}  // namespace

MxSessionRouter::MxSessionRouter(MxConnection& connection, MxRoster& roster, MxDelivery& delivery,
                                 MxEventHandler* handler)
    : mConnection(connection), mRoster(roster), mDelivery(delivery), mHandler(handler) {}

void MxSessionRouter::attach() {
    gloox::Client* client = mConnection.client();
    if (!client)
        return;
    client->registerMessageSessionHandler(this, 0);
    // The library hands a message to a session only when the session takes its type, and opens
    // sessions only for chat, normal, headline and group messages: an error answer from a peer
    // whose session the library opened for his chat message (he wrote first) reaches no session.
    // Such a message reaches the client-wide handlers.
    client->registerMessageHandler(&mUnrouted);
}

void MxSessionRouter::Unrouted::handleMessage(const gloox::Message& msg, gloox::MessageSession*) {
    writeChatLog("MxSessionRouter: a message no session takes, type=" +
                 std::to_string(msg.subtype()));
    if (msg.subtype() == gloox::Message::Error)
        mDelivery.handleBounce(msg);
}

bool MxSessionRouter::hasSession(const std::string& user) const {
    return mSessions.count(user) > 0;
}

void MxSessionRouter::setSessionStatus(const std::string& user, int value) {
    const auto it = mSessions.find(user);
    if (it != mSessions.end())
        it->second.status = value;
}

int MxSessionRouter::sessionStatus(const std::string& user) const {
    const auto it = mSessions.find(user);
    return it == mSessions.end() ? 0 : it->second.status;
}

void MxSessionRouter::createSession(const std::string& user, int status) {
    gloox::Client* client = mConnection.client();
    // One session of ours per peer: a second would only be one more for the library to keep.
    if (!client || hasSession(user))
        return;
    const MxJID target = mConnection.peerJid(user, true);
    if (!target)
        return;
    writeChatLog("MxSessionRouter::createSession user=" + user);
    createNewSession(user, new gloox::MessageSession(client, target, true, 0, true), status);
}

void MxSessionRouter::createNewSession(const std::string& user, gloox::MessageSession* session,
                                       int status) {
    mSessions.try_emplace(user, attachSession(session, status));
}

const MxUserSession* MxSessionRouter::sessionFor(const std::string& user) {
    if (!hasSession(user))
        createSession(user, 0);
    const auto it = mSessions.find(user);
    return it == mSessions.end() ? nullptr : &it->second;
}

void MxSessionRouter::forgetAll() {
    mSessions.clear();
    mAllSessions.clear();
}

void MxSessionRouter::disposeAll() {
    mSeen.clear();
    mSeenOrder.clear();
    mSessions.clear();
    if (gloox::Client* client = mConnection.client()) {
        for (gloox::MessageSession* session : mAllSessions)
            client->disposeMessageSession(session);
    }
    mAllSessions.clear();
}

MxUserSession MxSessionRouter::attachSession(gloox::MessageSession* session, int status) {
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

bool MxSessionRouter::seenBefore(const gloox::JID& from, const std::string& id,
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

// --- library callbacks ---------------------------------------------------------------------

void MxSessionRouter::handleMessage(const gloox::Message& msg, gloox::MessageSession*) {
    const std::string& body = msg.body();
    writeChatLog("MxSessionRouter::handleMessage type=" + std::to_string(msg.subtype()) +
                 " body=" + body);
    switch (msg.subtype()) {
        case gloox::Message::Chat:
            handleChat(msg);
            break;
        case gloox::Message::Headline:
            if (!mConnection.isFromService(msg.from())) {
                writeChatLog("push ignored, not from the service: " + msg.from().full());
                break;
            }
            handleHeadline(body);
            break;
        case gloox::Message::Normal:
            if (!mConnection.isFromService(msg.from())) {
                writeChatLog("notice ignored, not from the service: " + msg.from().full());
                break;
            }
            if (body == "initdata")
                mHandler->OnRetrieveInitData();
            else
                mHandler->OnPushNotify(body);
            break;
        case gloox::Message::Error:
            mDelivery.handleBounce(msg);
            break;
        default:
            break;
    }
}

void MxSessionRouter::handleChat(const gloox::Message& msg) {
    // Members live on the service's own domain, and the window knows a peer by user name only: a
    // sender elsewhere would pass for the member of that name here.
    if (!mConnection.isFromMember(msg.from())) {
        writeChatLog("chat ignored, not from a member: " + msg.from().full());
        return;
    }
    const std::string& body = msg.body();
    // A message sent again because its confirmation was lost with the link keeps its id.
    if (!msg.id().empty() && seenBefore(msg.from(), msg.id(), body)) {
        writeChatLog("chat repeat dropped: " + msg.id());
        return;
    }
    if (body.empty())
        return;
    // A member who writes without being a contact (he never asked to be one, or was deleted)
    // becomes one, so that the member can answer him.
    if (!mRoster.hasContact(msg.from().username()))
        mRoster.addBuddy(msg.from().username());
    mHandler->OnChatMessage(msg.from().username(), body);
}

int MxSessionRouter::headlinePushType(const std::string& body) {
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

void MxSessionRouter::handleHeadline(const std::string& body) {
    const int type = headlinePushType(body);
    if (type > 0)
        mHandler->OnTypedPush(type, body);
}

void MxSessionRouter::handleMessageEvent(const gloox::JID& from, gloox::MessageEventType event) {
    writeChatLog("MxSessionRouter::handleMessageEvent " + from.full() + " " +
                 std::to_string(event));
}

void MxSessionRouter::handleMessageSession(gloox::MessageSession* session) {
    if (!session)
        return;
    std::string user = session->target().username();
    if (user.empty())
        user = session->target().full();
    writeChatLog("MxSessionRouter::handleMessageSession user=" + user);
    if (hasSession(user)) {
        // The library opens a further session for a message of another type from the same peer;
        // it still needs the handler, or that message and its successors are lost.
        attachSession(session, 0);
        return;
    }
    createNewSession(user, session, 0);
}

void MxSessionRouter::handleChatState(const gloox::JID& from, gloox::ChatStateType state) {
    writeChatLog("MxSessionRouter::handleChatState " + from.full() + " " + std::to_string(state));
}

}  // namespace mxp
