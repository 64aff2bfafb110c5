#pragma once

#include "chat/MxEventHandler.h"

#include <string>

// What the chat client tells its window, reduced to how often its connection came up and ended:
// for the tests of a connection's steps, which care for nothing else.
struct CountingEvents : mxp::MxEventHandler {
    void OnConnect() override { ++connects; }
    void OnReserved1() override {}
    void OnReserved2() override {}
    void OnDisconnect() override { ++disconnects; }
    void OnContactList() override {}
    void OnTypedPush(int, const std::string&) override {}
    void OnBuddyAdded(const std::string&) override {}
    void OnChatMessage(const std::string&, const std::string&) override {}
    void OnRoster() override {}
    void OnRetrieveInitData() override {}
    void OnPresenceChanged(const std::string&, int) override {}
    void OnPushNotify(const std::string&) override {}
    int connects = 0;
    int disconnects = 0;
};
