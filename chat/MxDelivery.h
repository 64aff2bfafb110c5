#pragma once

#include "chat/ChatOutbox.h"
#include "core/Messages.h"

#include <gloox/gloox.h>
#include <gloox/iqhandler.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace gloox {
class Message;
}

class ChatOutboxStore;

namespace mxp {

class MxConnection;
class MxEventHandler;
class MxSessionRouter;

// The XMPP client's delivery of the member's chat messages: the outbox (kept until the server has
// taken them, also on disk), the probe after each batch and its answer, the dead link, stream
// management (a resumed stream, one the server refused to resume), and a message the server
// sends back. What becomes of each message is reported as OnSendState.
//
// Single-threaded, as MxGlooxClient.
class MxDelivery : public gloox::IqHandler {
public:
    MxDelivery(MxConnection& connection, MxSessionRouter& router, MxEventHandler* handler);

    void setLimits(const ChatOutbox::Limits& limits) { mOutbox = ChatOutbox(limits); }
    // Where the kept messages are written at each change; null: nowhere. Not owned.
    void setStore(ChatOutboxStore* store) { mStore = store; }
    // Sends a chat message with this id, or keeps it until a connection takes it.
    void send(const std::string& id, const std::string& user, const std::string& body);
    // Takes up the messages kept on disk for the current member.
    void restore();
    // Gives up messages kept too long, sends what waits for a resumed stream, starts a fresh
    // stream where the server refused to resume, and ends a link whose probe went unanswered.
    void check();
    // How long a receive step may wait before check() has work; none: no limit.
    std::optional<std::chrono::milliseconds> untilCheck() const;
    // Gives up every kept message.
    void dropAll(ChatSendFailure why);
    // Another member logs in: the delivered ids are forgotten.
    void forgetDelivered() { mDelivered.clear(); }

    // Logged in: after a resumption, the outbox follows what the library sends again (check());
    // on a fresh stream, what the last connection did not get to the server goes out now, in
    // order. True when the stream was resumed.
    bool connectionUp();
    // The connection ended: what the server has not confirmed goes out again on the next
    // connection (or stays with the stream, should it be resumed).
    void connectionDown();
    void streamEvent(gloox::StreamEvent event);
    // An error answer to a chat message of the member's (one kept or lately delivered): that
    // message is reported as not delivered, with the reason.
    void handleBounce(const gloox::Message& msg);

    // gloox::IqHandler: the answers to the delivery probes (context: the probe's number).
    bool handleIq(const gloox::IQ& iq) override;
    void handleIqID(const gloox::IQ& iq, int context) override;

private:
    // Puts the kept messages on the wire, then one probe after them.
    void flush();
    // Writes the kept messages to the store (when one is set).
    void keep();
    void report(const std::vector<std::string>& ids, ChatSendState state,
                ChatSendFailure why = ChatSendFailure::None);

    MxConnection& mConnection;
    MxSessionRouter& mRouter;
    MxEventHandler* mHandler;
    ChatOutbox mOutbox;
    ChatOutboxStore* mStore = nullptr;
    // The stream of this connection was resumed (not fresh).
    bool mResumed = false;
    // The stream of this connection is managed (stream management on, or resumed).
    bool mStreamManaged = false;
    // The server refused to resume the stream: this connection ends and a fresh one starts.
    bool mFreshAfterFailedResume = false;
    // The outbox goes out after the library has sent again what the resumed stream lacked.
    bool mFlushAfterResume = false;
    // The ids of the member's messages reported delivered lately (bounded), for a late bounce.
    std::deque<std::string> mDelivered;
};

}  // namespace mxp
