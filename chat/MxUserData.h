#pragma once

#include "chat/OrderMsg.h"

#include <memory>
#include <string>
#include <vector>

// One chat contact: display name, presence/unread state and the texts quoted to it today.
// Owned by the contact store.
class MxUserData {
public:
    // Status values; the chat window uses them as the contact's icon index.
    static constexpr int Offline = 0;
    static constexpr int Online = 1;
    static constexpr int Unread = 2;

    // Back to the state of a new record: empty name, not changed, offline, no quotes.
    void Init();

    std::string name;  // display name (UTF-8); written by the store, read by nobody else
    bool statusChanged = false;
    int status = Offline;
    std::vector<std::unique_ptr<OrderMsg>> orderMsgs;  // in the order they were added
};
