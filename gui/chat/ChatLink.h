#pragma once

class ChatThreadLink;

// What the chat window needs of the member's chat session, and nothing more: the chat thread its
// texts go through, and whether the chat connection is up. The session implements it and outlives
// the window.
//
// UI thread only.
class ChatLink {
public:
    // The chat thread while the session runs one (null before the first login).
    virtual ChatThreadLink* thread() const = 0;
    // The connection to the chat server is up.
    virtual bool connected() const = 0;

protected:
    ~ChatLink() = default;
};
