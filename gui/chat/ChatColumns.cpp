#include "gui/chat/ChatColumns.h"

#include <algorithm>

ChatColumns ChatColumns::withHistory(int room, int least) {
    least = std::min(least, Conversation);
    // Beside the contacts and the whole conversation: the designed width, or down to a
    // readable one.
    const int beside = room - Contacts - Conversation;
    if (beside >= ReadableHistory)
        return {Conversation, std::min(beside, History)};
    // The conversation gives way to a readable history, as far as its controls allow.
    const int conversation = std::max(least, room - Contacts - ReadableHistory);
    // Whatever is left, where not even that fits: nothing in a room that holds just the contacts
    // and the conversation's least, so that the window still fits it.
    const int history = std::clamp(room - Contacts - conversation, 0, ReadableHistory);
    return {conversation, history};
}

ChatColumns ChatColumns::withoutHistory() {
    return {Conversation, 0};
}

int ChatColumns::total() const {
    return Contacts + conversation + history;
}
