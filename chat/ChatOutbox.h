#pragma once

#include "core/Messages.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The member's chat messages between the window and the chat server. Each is kept from the send
// until the server has shown that it took it, and goes out again, once and in order, on the next
// connection when the one it went out on ended first. A message that does not fit (the outbox
// holds at most `capacity`) or that no connection took within `giveUpAfter` is given up, and the
// member is told it was not sent.
//
// How a message counts as taken: after the messages of one go the client sends one probe (an XMPP
// ping to the server). The server handles a stream's stanzas in order and answers every probe, so
// an answer (pong or error) confirms every message sent before its probe. A probe left unanswered
// for `ackTimeout` means the link is dead: the client ends the connection and connects again.
//
// A message keeps its id on every go: a receiver that saw the id drops the repeat (a message the
// server took whose answer was lost with the link goes out once more).
//
// No threads, no network, the clock injected: the client says what went out and what came back.
class ChatOutbox {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    struct Limits {
        std::size_t capacity = 100;
        Duration ackTimeout{10000};
        Duration giveUpAfter{std::chrono::minutes(10)};
    };

    struct Message {
        std::string id;
        std::string user;  // the receiver's user name
        std::string body;
        Clock::time_point queued{};
        int probe = 0;             // the probe that confirms it; 0 while not on the wire
        bool waitingTold = false;  // the member was told it waits for a connection
    };

    ChatOutbox();
    explicit ChatOutbox(Limits limits, std::function<Clock::time_point()> now = &Clock::now);

    // Keeps a new message; false (nothing kept) when the outbox is full.
    bool add(std::string id, std::string user, std::string body);
    // The messages to put on the wire now, in the order they were sent; each counts as on the
    // wire from now on, covered by the next probeSent().
    std::vector<Message> takeToSend();
    // A probe went out after the messages taken last.
    void probeSent();
    // The oldest outstanding probe was answered: the ids of the messages it confirms.
    std::vector<std::string> probeAnswered();
    // The connection ended: the messages on the wire go out again on the next one and no probe is
    // outstanding. Returns the ids of the messages the member was not yet told are waiting.
    std::vector<std::string> connectionEnded();
    // The ids of messages off the wire the member was not yet told are waiting (now told).
    std::vector<std::string> newlyWaiting();
    // Gives up the messages off the wire that are older than giveUpAfter; their ids.
    std::vector<std::string> expire();
    // Gives up every message (the member's session ended); their ids.
    std::vector<std::string> dropAll();
    // The oldest outstanding probe is overdue.
    bool linkDead() const;
    // How long until the oldest outstanding probe is overdue; none while no probe is out.
    std::optional<Duration> untilAckDue() const;
    std::size_t size() const { return mMessages.size(); }
    const Limits& limits() const { return mLimits; }

private:
    Limits mLimits;
    std::function<Clock::time_point()> mNow;
    std::deque<Message> mMessages;
    int mProbesSent = 0;
    int mProbesAnswered = 0;
    std::deque<Clock::time_point> mProbeTimes;  // when each outstanding probe went out
};
