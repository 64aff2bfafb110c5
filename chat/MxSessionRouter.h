#pragma once

#include "chat/MxUserSession.h"

#include <gloox/chatstatehandler.h>
#include <gloox/messageeventhandler.h>
#include <gloox/messagehandler.h>
#include <gloox/messagesessionhandler.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mxp {

class MxConnection;
class MxDelivery;
class MxEventHandler;
class MxRoster;

// The XMPP client's routing of the library's message sessions: every session the library opens
// (for a message of a peer, or of another type from a peer who has one) and every one the member
// opens gets this object as its message handler, and each message goes where it belongs: a chat
// message to the member (once: a repeat is dropped), the service's pushes and notices (only from
// the service's own address), an error answer to the delivery.
//
// It keeps the session table (one entry per peer, with its filters) and the list of every session
// it took. Single-threaded, as MxGlooxClient.
class MxSessionRouter : public gloox::MessageHandler,
                        public gloox::MessageEventHandler,
                        public gloox::MessageSessionHandler,
                        public gloox::ChatStateHandler {
public:
    MxSessionRouter(MxConnection& connection, MxRoster& roster, MxDelivery& delivery,
                    MxEventHandler* handler);

    // Takes the library's new sessions (once per library client).
    void attach();
    bool hasSession(const std::string& user) const;
    void setSessionStatus(const std::string& user, int value);
    int sessionStatus(const std::string& user) const;
    // Opens a session to the peer and enters it; nothing without a client or for a peer who has
    // one.
    void createSession(const std::string& user, int status);
    // The peer's entry, opening a session for him first when he has none; null without a client
    // or for a name that addresses nobody.
    const MxUserSession* sessionFor(const std::string& user);
    // Forgets the session table (the library still holds the sessions).
    void clearSessions() { mSessions.clear(); }
    // Forgets every session it took (the library client goes with them).
    void forgetAll();
    // Another member logs in: the library disposes of every session, and the received messages
    // are forgotten.
    void disposeAll();

    // Headline pushes: a JSON object with an integer "type" > 0 is reported; anything else
    // ("0", empty, not an object, no integer type) is dropped.
    void handleHeadline(const std::string& body);
    // The push type of a headline body, or 0 when the headline is to be dropped.
    static int headlinePushType(const std::string& body);

    // gloox::MessageHandler
    void handleMessage(const gloox::Message& msg, gloox::MessageSession* session) override;
    // gloox::MessageEventHandler
    void handleMessageEvent(const gloox::JID& from, gloox::MessageEventType event) override;
    // gloox::MessageSessionHandler
    void handleMessageSession(gloox::MessageSession* session) override;
    // gloox::ChatStateHandler
    void handleChatState(const gloox::JID& from, gloox::ChatStateType state) override;

private:
    // The messages no session takes (the library hands them to its client-wide handlers): of
    // those, the error answers go to the delivery.
    class Unrouted : public gloox::MessageHandler {
    public:
        explicit Unrouted(MxDelivery& delivery) : mDelivery(delivery) {}
        void handleMessage(const gloox::Message& msg, gloox::MessageSession* session) override;

    private:
        MxDelivery& mDelivery;
    };

    void handleChat(const gloox::Message& msg);
    // Gives the session this object as message handler and its filters; returns the entry.
    MxUserSession attachSession(gloox::MessageSession* session, int status);
    // Attaches the session and enters it for the peer; an entry he has already stays.
    void createNewSession(const std::string& user, gloox::MessageSession* session, int status);
    // Whether a chat message with this id and text from this sender was shown already (and
    // remembers it).
    bool seenBefore(const gloox::JID& from, const std::string& id, const std::string& body);

    MxConnection& mConnection;
    MxRoster& mRoster;
    MxDelivery& mDelivery;
    MxEventHandler* mHandler;
    Unrouted mUnrouted{mDelivery};
    std::map<std::string, MxUserSession> mSessions;
    std::vector<gloox::MessageSession*> mAllSessions;  // every session given our handler
    // The latest chat messages received (sender, id, text), to drop a repeat (bounded, oldest
    // forgotten).
    std::deque<std::string> mSeenOrder;
    std::set<std::string> mSeen;
};

}  // namespace mxp
