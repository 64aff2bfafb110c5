#pragma once

#include "core/Messages.h"

#include <string>

namespace mxp {

// What the XMPP client reports. Implemented by the chat thread, which turns each event into a
// window or thread message. Called on the chat thread; string arguments live only for the call.
class MxEventHandler {
public:
    virtual ~MxEventHandler() = default;

    virtual void OnConnect() = 0;
    virtual void OnReserved1() = 0;
    virtual void OnReserved2() = 0;
    virtual void OnDisconnect() = 0;
    virtual void OnContactList() = 0;
    virtual void OnTypedPush(int type, const std::string& body) = 0;
    virtual void OnBuddyAdded(const std::string& user) = 0;
    virtual void OnChatMessage(const std::string& user, const std::string& body) = 0;
    virtual void OnRoster() = 0;
    virtual void OnRetrieveInitData() = 0;
    virtual void OnPresenceChanged(const std::string& user, int presenceType) = 0;
    virtual void OnPushNotify(const std::string& body) = 0;
    // What became of a chat message the member sent (the id he sent it with).
    virtual void OnSendState(const std::string& id, ChatSendState state, ChatSendFailure why) {
        (void)id, (void)state, (void)why;
    }
    // A chat message a run before left waiting (kept on disk) waits again, for `user`.
    virtual void OnSendKept(const std::string& id, const std::string& user,
                            const std::string& body) {
        (void)id, (void)user, (void)body;
    }
};

}  // namespace mxp
