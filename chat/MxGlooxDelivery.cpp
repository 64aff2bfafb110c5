// The XMPP client's share of delivery (its part of MxGlooxClient): the member's chat messages
// through the outbox, the probes after them and their answers, the dead link, a resumed stream,
// a message the server sends back, and the messages kept on disk.
#include "chat/MxGlooxClient.h"

#include "chat/BoundedTcpConnection.h"
#include "chat/ChatOutboxStore.h"
#include "chat/ContactManager.h"
#include "core/Log.h"

#include <QString>

#include <gloox/chatstatefilter.h>
#include <gloox/client.h>
#include <gloox/error.h>
#include <gloox/iq.h>
#include <gloox/message.h>
#include <gloox/messageeventfilter.h>
#include <gloox/messagesession.h>
#include <gloox/rosteritem.h>
#include <gloox/rostermanager.h>
#include <gloox/stanzaextension.h>
#include <gloox/tag.h>

#include <algorithm>
#include <utility>

namespace mxp {

namespace {

// How many of the member's delivered messages a late error answer may still mark.
constexpr std::size_t kDeliveredIds = 200;

// The delivery probe's element: an XMPP ping (XEP-0199), sent with an id of our own so that its
// answer names the probe.
class PingElement : public gloox::StanzaExtension {
public:
    PingElement() : gloox::StanzaExtension(gloox::ExtUser + 199) {}
    const std::string& filterString() const override {
        static const std::string filter = "/iq/ping[@xmlns='urn:xmpp:ping']";
        return filter;
    }
    gloox::StanzaExtension* newInstance(const gloox::Tag*) const override {
        return new PingElement;
    }
    gloox::Tag* tag() const override { return new gloox::Tag("ping", "xmlns", "urn:xmpp:ping"); }
    gloox::StanzaExtension* clone() const override { return new PingElement; }
};

}  // namespace

void MxGlooxClient::SendChatMessage(const std::string& id, const std::string& user,
                                    const std::string& body) {
    // A name that is not a valid address part would reach nobody, now or later.
    if (user.empty() || user.find_first_of("@/") != std::string::npos) {
        report({id}, ChatSendState::Failed, ChatSendFailure::BadAddress);
        return;
    }
    if (!mOutbox.add(id, user, body)) {
        writeLog(LogLevel::Warn, "LOG_GLOOX", "chat message given up: too many are waiting");
        report({id}, ChatSendState::Failed, ChatSendFailure::TooMany);
        return;
    }
    keepOutbox();
    if (IsLoggedIn())
        flushOutbox();
    else
        report(mOutbox.newlyWaiting(), ChatSendState::Waiting);
}

void MxGlooxClient::RestoreOutbox() {
    if (!mOutboxStore)
        return;
    const QString member = QString::fromStdString(mUser);
    int taken = 0;
    for (const ChatOutboxStore::Message& saved : mOutboxStore->waiting(member)) {
        const std::string id = saved.id.toStdString();
        if (!mOutbox.holds(id) && mOutbox.add(id, saved.to.toStdString(), saved.text.toStdString()))
            ++taken;
    }
    if (taken > 0)
        writeLog(
            LogLevel::Info, "LOG_GLOOX",
            QByteArray::number(taken) + " chat message(s) of a run before wait for the connection");
    keepOutbox();
}

void MxGlooxClient::keepOutbox() {
    if (!mOutboxStore)
        return;
    QList<ChatOutboxStore::Message> kept;
    for (const ChatOutbox::Message& message : mOutbox.messages())
        kept.append({QString::fromStdString(message.id), QString::fromStdString(message.user),
                     QString::fromStdString(message.body)});
    mOutboxStore->keep(QString::fromStdString(mUser), kept);
}

void MxGlooxClient::flushOutbox() {
    const std::vector<ChatOutbox::Message> batch = mOutbox.takeToSend();
    for (const ChatOutbox::Message& message : batch) {
        if (!HasSession(message.user))
            CreateSession(message.user, 0);
        const auto it = mSessions.find(message.user);
        const std::string thread =
            it != mSessions.end() && it->second.session ? it->second.session->threadID() : "";
        gloox::Message stanza(gloox::Message::Chat, peerJid(message.user, true), message.body, "",
                              thread);
        stanza.setID(message.id);
        // The session's filters add their elements (message events, chat state), as a send
        // through the session does.
        if (it != mSessions.end()) {
            if (it->second.eventFilter)
                it->second.eventFilter->decorate(stanza);
            if (it->second.chatStateFilter)
                it->second.chatStateFilter->decorate(stanza);
        }
        mClient->send(stanza);
    }
    if (!mOutbox.probeDue())
        return;
    // The server answers in the order it handles the stream: the answer confirms the batch.
    gloox::IQ probe(gloox::IQ::Get, gloox::JID(mClient->jid().server()), mClient->getID());
    probe.addExtension(new PingElement);
    const int number = mOutbox.probeSent();
    mClient->send(probe, this, number);
    // The server's count lets the library forget what it keeps for a resumption.
    if (mStreamManaged)
        mClient->reqStreamManagement();
}

bool MxGlooxClient::handleIq(const gloox::IQ&) {
    return false;
}

void MxGlooxClient::handleIqID(const gloox::IQ& iq, int context) {
    // An error answer is an answer too: the server has handled what came before the probe.
    if (iq.subtype() == gloox::IQ::Result || iq.subtype() == gloox::IQ::Error)
        report(mOutbox.probeAnswered(context), ChatSendState::Delivered);
}

void MxGlooxClient::dropLink() {
    if (auto* link = dynamic_cast<BoundedTcpConnection*>(mClient->connectionImpl()))
        link->abort();
    else
        CloseConnection();
}

void MxGlooxClient::streamResumed() {
    WriteLog("MxGlooxClient::streamResumed");
    // The library kept the contacts' presence, and the server sent what changed meanwhile.
    if (gloox::Roster* roster = mClient->rosterManager()->roster()) {
        for (const auto& [key, item] : *roster) {
            if (!item || IsOwnJid(MxJID(item->jidJID())))
                continue;
            const std::string user = item->jidJID().username();
            mContacts.SetPresence(
                user, item->online() ? gloox::Presence::Available : gloox::Presence::Unavailable);
        }
    }
    mOutbox.streamResumed();
    mResumed = true;
}

void MxGlooxClient::CheckDelivery() {
    report(mOutbox.expire(), ChatSendState::Failed, ChatSendFailure::TooOld);
    if (std::exchange(mFlushAfterResume, false) && IsConnected())
        flushOutbox();
    if (std::exchange(mFreshAfterFailedResume, false) && mClient) {
        writeLog(LogLevel::Info, "LOG_GLOOX",
                 "the chat server could not resume the stream: a fresh one starts");
        // A deliberate end forgets the stream; the thread connects again at once.
        CloseConnection();
        mClient->setStreamManagement(true, true);
    }
    if (IsConnected() && mLoginWatch.overdue()) {
        writeLog(LogLevel::Info, "LOG_GLOOX",
                 "the chat server took longer than " +
                     QByteArray::number(qint64(mLoginWatch.stepLimit().count())) +
                     " ms over the login's " + QByteArray::fromStdString(mLoginWatch.step()) +
                     ": the connection is given up");
        mLoginWatch.stop();
        dropLink();
    }
    if (IsConnected() && mOutbox.linkDead()) {
        writeLog(LogLevel::Info, "LOG_GLOOX",
                 "the chat server left a probe unanswered for " +
                     QByteArray::number(qint64(mOutbox.limits().ackTimeout.count())) +
                     " ms: the link is taken as dead");
        dropLink();
    }
}

std::optional<std::chrono::milliseconds> MxGlooxClient::UntilDeliveryCheck() const {
    if (!IsConnected())
        return std::nullopt;
    std::optional<ChatOutbox::Duration> left = mOutbox.untilAckDue();
    if (const std::optional<LoginWatch::Duration> login = mLoginWatch.untilDue())
        left = left ? std::min(*left, *login) : *login;
    if (!left)
        return std::nullopt;
    return std::max(*left, ChatOutbox::Duration::zero());
}

void MxGlooxClient::DropOutbox(ChatSendFailure why) {
    report(mOutbox.dropAll(), ChatSendState::Failed, why);
}

void MxGlooxClient::report(const std::vector<std::string>& ids, ChatSendState state,
                           ChatSendFailure why) {
    if (!ids.empty() && state != ChatSendState::Waiting)
        keepOutbox();
    for (const std::string& id : ids) {
        if (state == ChatSendState::Delivered) {
            mDelivered.push_back(id);
            if (mDelivered.size() > kDeliveredIds)
                mDelivered.pop_front();
        }
        mHandler->OnSendState(id, state, why);
    }
}

void MxGlooxClient::handleBounce(const gloox::Message& msg) {
    const std::string& id = msg.id();
    if (id.empty())
        return;
    const auto delivered = std::find(mDelivered.begin(), mDelivered.end(), id);
    const bool lately = delivered != mDelivered.end();
    if (!mOutbox.remove(id) && !lately)
        return;  // not one of the member's messages
    if (lately)
        mDelivered.erase(delivered);
    const gloox::Error* error = msg.error();
    const gloox::StanzaError condition = error ? error->error() : gloox::StanzaErrorUndefined;
    const bool away = condition == gloox::StanzaErrorServiceUnavailable ||
                      condition == gloox::StanzaErrorRecipientUnavailable ||
                      condition == gloox::StanzaErrorItemNotFound;
    writeLog(LogLevel::Info, "LOG_GLOOX",
             "chat message " + QByteArray::fromStdString(id) + " sent back by the server, error " +
                 QByteArray::number(int(condition)));
    report({id}, ChatSendState::Failed,
           away ? ChatSendFailure::Unavailable : ChatSendFailure::Bounced);
}

}  // namespace mxp
