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
// Probes are numbered over the outbox's whole life: an answer to a probe that is not out (one of
// a connection before) confirms nothing.
//
// A message on the wire when the connection ended stays with the stream: where the server keeps
// the stream for a resumption (stream management), the library sends again exactly what the
// server had not taken, so such a message is not sent again by the outbox (streamResumed()); only
// when a fresh stream starts instead does it go out again (freshStream()).
//
// A message keeps its id on every go: a receiver that saw the id and text drops the repeat (a
// message the server took whose answer was lost with the link goes out once more where the
// stream could not be resumed).
//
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
        bool inStream = false;     // went out on a stream that ended and may be resumed
        bool waitingTold = false;  // the member was told it waits for a connection
    };

    ChatOutbox();
    explicit ChatOutbox(Limits limits, std::function<Clock::time_point()> now = &Clock::now);

    // Keeps a new message; false (nothing kept) when the outbox is full.
    bool add(std::string id, std::string user, std::string body);
    // The messages to put on the wire now, in the order they were sent; each counts as on the
    // wire from now on, covered by the next probeSent().
    std::vector<Message> takeToSend();
    // Whether messages on the wire wait for a probe to be sent after them.
    bool probeDue() const;
    // A probe went out after the messages taken last; its number.
    int probeSent();
    // The answer to probe `probe` came: the ids of the messages it confirms (none when that probe
    // is not out).
    std::vector<std::string> probeAnswered(int probe);
    // The connection ended: no probe is outstanding; the messages on the wire stay with the
    // stream until it is resumed or a fresh one starts. Returns the ids of the messages the
    // member was not yet told are waiting.
    std::vector<std::string> connectionEnded();
    // The stream was resumed: the library sent again what the server had not taken; those
    // messages are covered by the next probe.
    void streamResumed();
    // A fresh stream started: what went out on the one before goes out again.
    void freshStream();
    // The ids of messages off the wire the member was not yet told are waiting (now told).
    std::vector<std::string> newlyWaiting();
    // Gives up the messages off the wire that are older than giveUpAfter; their ids.
    std::vector<std::string> expire();
    // Takes the message with this id out (the server sent it back); false when none is kept.
    bool remove(const std::string& id);
    // Gives up every message (the member's session ended); their ids.
    std::vector<std::string> dropAll();
    // The oldest outstanding probe is overdue.
    bool linkDead() const;
    // How long until the oldest outstanding probe is overdue; none while no probe is out.
    std::optional<Duration> untilAckDue() const;
    std::size_t size() const { return mMessages.size(); }
    // Every kept message, in the order they were sent.
    const std::deque<Message>& messages() const { return mMessages; }
    // Whether a message with this id is kept.
    bool holds(const std::string& id) const;
    const Limits& limits() const { return mLimits; }

private:
    Limits mLimits;
    std::function<Clock::time_point()> mNow;
    std::deque<Message> mMessages;
    int mNextProbe = 1;
    struct Probe {
        int number = 0;
        Clock::time_point sent{};
    };
    std::deque<Probe> mProbes;  // the outstanding probes, oldest first
};
