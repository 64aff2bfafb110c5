#include "chat/MxGlooxClient.h"

#include <gloox/presence.h>

#include <algorithm>
#include <utility>

namespace mxp {

MxGlooxClient::MxGlooxClient(MxEventHandler* handler)
    : mHandler(handler),
      mConnection(this),
      mRoster(mConnection, handler),
      mRouter(mConnection, mRoster, mDelivery, handler),
      mDelivery(mConnection, mRouter, handler) {}

MxGlooxClient::~MxGlooxClient() {
    writeChatLog("MxGlooxClient::~MxGlooxClient");
    Stop();
}

void MxGlooxClient::SetAccount(const std::string& user, const std::string& password,
                               const std::string& domain, const std::string& host) {
    mConnection.setAccount(user, password, domain, host);
}

void MxGlooxClient::SetEndpoint(Endpoint endpoint) {
    mDelivery.setLimits(endpoint.outbox);
    mConnection.setEndpoint(std::move(endpoint));
}

void MxGlooxClient::CreateClient() {
    if (!mConnection.createClient())
        return;
    mRouter.attach();
    mRoster.attach();
}

void MxGlooxClient::Stop() {
    Disconnect();
    ClearSessions();
}

void MxGlooxClient::Disconnect() {
    if (!mConnection.client())
        return;
    mRouter.forgetAll();
    mConnection.destroyClient();
}

void MxGlooxClient::SwitchAccount(const std::string& user, const std::string& password) {
    writeChatLog("MxGlooxClient::SwitchAccount");
    // The member before's unsent messages are not sent for him by the next member.
    mDelivery.dropAll(ChatSendFailure::SessionEnded);
    mDelivery.forgetDelivered();
    mConnection.close();
    mRouter.disposeAll();
    mRoster.clear();
    mConnection.switchAccount(user, password);
}

std::optional<std::chrono::milliseconds> MxGlooxClient::UntilDeliveryCheck() const {
    const std::optional<std::chrono::milliseconds> delivery = mDelivery.untilCheck();
    const std::optional<std::chrono::milliseconds> login = mConnection.untilLoginDue();
    if (delivery && login)
        return std::min(*delivery, *login);
    return delivery ? delivery : login;
}

void MxGlooxClient::connectionUp() {
    // The library sent the member's presence (available, priority 1) before this, on a fresh
    // stream; a resumed one keeps it at the server. Nothing may be sent here on a resumed stream:
    // the library sends again what the server lacked only after this step, counting a stanza
    // sent now among those and sending it twice, and its count of the stream falls behind the
    // server's, so that a later resumption would leave a message out.
    mHandler->OnConnect();
    // A resumed stream: what the member sees of the contacts' presence is as after a login.
    if (mDelivery.connectionUp())
        mHandler->OnPresenceChanged(std::string(), gloox::Presence::Available);
}

void MxGlooxClient::connectionDown() {
    // Without a connection nobody's presence is known: no contact shows online.
    mRoster.allOffline();
    mDelivery.connectionDown();
    mHandler->OnDisconnect();
}

void MxGlooxClient::streamEvent(gloox::StreamEvent event) {
    if (event == gloox::StreamEventSMResumed)
        mRoster.presenceFromResumedStream();
    mDelivery.streamEvent(event);
}

}  // namespace mxp
