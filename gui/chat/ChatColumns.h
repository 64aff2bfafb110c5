#pragma once

// The widths of the chat window's columns (the contacts, the conversation and, when it is open,
// the history) in the room its screen has: plain arithmetic, no widgets.
//
// The history takes its designed width where the room allows, and gets narrower down to a width
// that still reads well; where even that leaves too little room, the conversation gives way, down
// to the least its controls need; where that is still too wide, the history gets what is left,
// down to nothing in a room exactly as wide as the contacts and the conversation's least. Only a
// room narrower than those two together leaves the window wider than the room.
struct ChatColumns {
    int conversation = 0;
    int history = 0;

    // `room` is the width the screen has for the window's inside; `least` the least width the
    // conversation's controls need.
    static ChatColumns withHistory(int room, int least);
    // The widths with the history closed: the conversation's own.
    static ChatColumns withoutHistory();

    int total() const;

    static constexpr int Contacts = 129;
    static constexpr int Conversation = 448;
    static constexpr int History = 414;
    // The history's narrowest width that still reads well.
    static constexpr int ReadableHistory = 240;
};
