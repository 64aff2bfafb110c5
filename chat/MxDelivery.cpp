#include "chat/MxDelivery.h"

#include "chat/ChatOutboxStore.h"
#include "chat/MxConnection.h"
#include "chat/MxEventHandler.h"
#include "chat/MxSessionRouter.h"
#include "core/Log.h"

#include <QString>

#include <gloox/chatstatefilter.h>
#include <gloox/client.h>
#include <gloox/error.h>
#include <gloox/iq.h>
#include <gloox/message.h>
#include <gloox/messageeventfilter.h>
#include <gloox/messagesession.h>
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

MxDelivery::MxDelivery(MxConnection& connection, MxSessionRouter& router, MxEventHandler* handler)
    : mConnection(connection), mRouter(router), mHandler(handler) {}

void MxDelivery::send(const std::string& id, const std::string& user, const std::string& body) {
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
    keep();
    if (mConnection.isLoggedIn())
        flush();
    else
        report(mOutbox.newlyWaiting(), ChatSendState::Waiting);
}

void MxDelivery::restore() {
    if (!mStore)
        return;
    const QString member = QString::fromStdString(mConnection.user());
    int taken = 0;
    for (const ChatOutboxStore::Message& saved : mStore->waiting(member)) {
        const std::string id = saved.id.toStdString();
        const std::string user = saved.to.toStdString();
        const std::string body = saved.text.toStdString();
        if (mOutbox.holds(id) || !mOutbox.add(id, user, body))
            continue;
        ++taken;
        // The window of this run never saw it: told whom it is for before its outcome comes.
        mHandler->OnSendKept(id, user, body);
    }
    if (taken > 0)
        writeLog(
            LogLevel::Info, "LOG_GLOOX",
            QByteArray::number(taken) + " chat message(s) of a run before wait for the connection");
    keep();
}

void MxDelivery::keep() {
    if (!mStore)
        return;
    QList<ChatOutboxStore::Message> kept;
    for (const ChatOutbox::Message& message : mOutbox.messages())
        kept.append({QString::fromStdString(message.id), QString::fromStdString(message.user),
                     QString::fromStdString(message.body)});
    mStore->keep(QString::fromStdString(mConnection.user()), kept);
}

void MxDelivery::flush() {
    gloox::Client* client = mConnection.client();
    if (!client)
        return;
    const std::vector<ChatOutbox::Message> batch = mOutbox.takeToSend();
    for (const ChatOutbox::Message& message : batch) {
        const MxUserSession* entry = mRouter.sessionFor(message.user);
        const std::string thread = entry && entry->session ? entry->session->threadID() : "";
        gloox::Message stanza(gloox::Message::Chat, mConnection.peerJid(message.user, true),
                              message.body, "", thread);
        stanza.setID(message.id);
        // The session's filters add their elements (message events, chat state), as a send
        // through the session does.
        if (entry) {
            if (entry->eventFilter)
                entry->eventFilter->decorate(stanza);
            if (entry->chatStateFilter)
                entry->chatStateFilter->decorate(stanza);
        }
        client->send(stanza);
    }
    if (!mOutbox.probeDue())
        return;
    // The server answers in the order it handles the stream: the answer confirms the batch.
    gloox::IQ probe(gloox::IQ::Get, gloox::JID(client->jid().server()), client->getID());
    probe.addExtension(new PingElement);
    const int number = mOutbox.probeSent();
    client->send(probe, this, number);
    // The server's count lets the library forget what it keeps for a resumption.
    if (mStreamManaged)
        client->reqStreamManagement();
}

bool MxDelivery::handleIq(const gloox::IQ&) {
    return false;
}

void MxDelivery::handleIqID(const gloox::IQ& iq, int context) {
    // An error answer is an answer too: the server has handled what came before the probe.
    if (iq.subtype() == gloox::IQ::Result || iq.subtype() == gloox::IQ::Error)
        report(mOutbox.probeAnswered(context), ChatSendState::Delivered);
}

bool MxDelivery::connectionUp() {
    if (mResumed) {
        // The library sends again what the server lacked once this step is done; the outbox
        // follows it (check()).
        mFlushAfterResume = true;
        return true;
    }
    mOutbox.freshStream();
    flush();
    return false;
}

void MxDelivery::connectionDown() {
    mResumed = false;
    mFlushAfterResume = false;
    mStreamManaged = false;
    report(mOutbox.connectionEnded(), ChatSendState::Waiting);
}

void MxDelivery::streamEvent(gloox::StreamEvent event) {
    if (event == gloox::StreamEventSMEnable || event == gloox::StreamEventSMResumed)
        mStreamManaged = true;
    else if (event == gloox::StreamEventSMEnableFailed || event == gloox::StreamEventSMResumeFailed)
        mStreamManaged = false;
    if (event == gloox::StreamEventSMResumed) {
        writeChatLog("MxDelivery: streamResumed");
        mOutbox.streamResumed();
        mResumed = true;
    }
    // The server no longer holds the stream (it restarted, or kept it too long): the library
    // goes no further on this connection, so a fresh one starts (check()).
    if (event == gloox::StreamEventSMResumeFailed)
        mFreshAfterFailedResume = true;
}

void MxDelivery::check() {
    report(mOutbox.expire(), ChatSendState::Failed, ChatSendFailure::TooOld);
    if (std::exchange(mFlushAfterResume, false) && mConnection.isConnected())
        flush();
    if (std::exchange(mFreshAfterFailedResume, false) && mConnection.client()) {
        writeLog(LogLevel::Info, "LOG_GLOOX",
                 "the chat server could not resume the stream: a fresh one starts");
        // A deliberate end forgets the stream; the thread connects again at once, on a fresh
        // stream, without a pause: the server is there.
        mConnection.startAfresh();
    }
    if (mConnection.isConnected() && mOutbox.linkDead()) {
        const std::string cause = "time-out: the server left a probe unanswered for " +
                                  std::to_string(mOutbox.limits().ackTimeout.count()) + " ms";
        writeLog(LogLevel::Info, "LOG_GLOOX",
                 "the chat server left a probe unanswered for " +
                     QByteArray::number(qint64(mOutbox.limits().ackTimeout.count())) +
                     " ms: the link is taken as dead");
        mConnection.dropLink(cause);
    }
}

std::optional<std::chrono::milliseconds> MxDelivery::untilCheck() const {
    if (!mConnection.isConnected())
        return std::nullopt;
    const std::optional<ChatOutbox::Duration> left = mOutbox.untilAckDue();
    if (!left)
        return std::nullopt;
    return std::max(*left, ChatOutbox::Duration::zero());
}

void MxDelivery::dropAll(ChatSendFailure why) {
    report(mOutbox.dropAll(), ChatSendState::Failed, why);
}

void MxDelivery::report(const std::vector<std::string>& ids, ChatSendState state,
                        ChatSendFailure why) {
    if (!ids.empty() && state != ChatSendState::Waiting)
        keep();
    for (const std::string& id : ids) {
        if (state == ChatSendState::Delivered) {
            mDelivered.push_back(id);
            if (mDelivered.size() > kDeliveredIds)
                mDelivered.pop_front();
        }
        mHandler->OnSendState(id, state, why);
    }
}

void MxDelivery::handleBounce(const gloox::Message& msg) {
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
