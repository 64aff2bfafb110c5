/*
 * Queues outgoing chat messages until a numbered probe that was sent after them is answered.
 * takeToSend stamps each sendable message with the current probe number, and probeSent records
 * that probe's send time and moves on to the next number. An answered probe settles itself and
 * every earlier one. connectionEnded marks sent messages as possibly in the old stream. Then
 * either streamResumed ties them to the next probe, or freshStream makes them sendable again.
 * Unprobed messages expire after giveUpAfter, and untilAckDue measures the oldest outstanding
 * probe against ackTimeout.
 */
#include "chat/ChatOutbox.h"

#include <algorithm>
#include <utility>

ChatOutbox::ChatOutbox() : ChatOutbox(Limits{}) {}

// The clock is passed in so that timing can be driven from outside.
ChatOutbox::ChatOutbox(Limits limits, std::function<Clock::time_point()> now)
    : mLimits(limits), mNow(std::move(now)) {}

bool ChatOutbox::add(std::string id, std::string user, std::string body) {
    // When the outbox is full the message is refused and false is returned.
    if (mMessages.size() >= mLimits.capacity)
        return false;
    Message message;
    message.id = std::move(id);
    message.user = std::move(user);
    message.body = std::move(body);
    message.queued = mNow();
    mMessages.push_back(std::move(message));
    return true;
}

// Returns copies. With mNextProbe at 3, each message taken gets probe 3, and probeDue stays true
// until probeSent returns 3 and moves on to 4.
std::vector<ChatOutbox::Message> ChatOutbox::takeToSend() {
    std::vector<Message> taken;
    for (Message& message : mMessages) {
        if (message.probe != 0 || message.inStream)
            continue;
        message.probe = mNextProbe;
        taken.push_back(message);
    }
    return taken;
}

bool ChatOutbox::probeDue() const {
    for (const Message& message : mMessages) {
        if (message.probe == mNextProbe)
            return true;
    }
    return false;
}

int ChatOutbox::probeSent() {
    mProbes.push_back({mNextProbe, mNow()});
    // Returns the probe's number and only then increments.
    return mNextProbe++;
}

std::vector<std::string> ChatOutbox::probeAnswered(int probe) {
    std::vector<std::string> delivered;
    const auto out = std::find_if(mProbes.begin(), mProbes.end(),
                                  [probe](const Probe& p) { return p.number == probe; });
    if (out == mProbes.end())
        return delivered;  // not out: an answer from a connection before confirms nothing here
    // The server answers in the order of the stream: earlier probes are settled as well.
    mProbes.erase(mProbes.begin(), out + 1);
    for (auto it = mMessages.begin(); it != mMessages.end();) {
        if (it->probe != 0 && it->probe <= probe) {
            delivered.push_back(it->id);
            it = mMessages.erase(it);
        } else {
            ++it;
        }
    }
    return delivered;
}

std::vector<std::string> ChatOutbox::connectionEnded() {
    mProbes.clear();
    for (Message& message : mMessages) {
        // A message that was part of a probe may already have reached the server, so it is held
        // back rather than sent again.
        if (message.probe != 0)
            message.inStream = true;
        message.probe = 0;
    }
    // Every message now without a probe, including those held back, is reported once.
    return newlyWaiting();
}

void ChatOutbox::streamResumed() {
    for (Message& message : mMessages) {
        if (message.inStream) {
            message.inStream = false;
            // Joins the next probe without being resent; the next answered probe confirms it.
            message.probe = mNextProbe;
        }
    }
}

void ChatOutbox::freshStream() {
    // The old stream is gone, so takeToSend sends these again.
    for (Message& message : mMessages)
        message.inStream = false;
}

std::vector<std::string> ChatOutbox::newlyWaiting() {
    std::vector<std::string> ids;
    for (Message& message : mMessages) {
        if (message.probe == 0 && !message.waitingTold) {
            message.waitingTold = true;
            ids.push_back(message.id);
        }
    }
    return ids;
}

std::vector<std::string> ChatOutbox::expire() {
    std::vector<std::string> ids;
    const Clock::time_point now = mNow();
    for (auto it = mMessages.begin(); it != mMessages.end();) {
        // A message inside an outstanding probe never expires here. With giveUpAfter at 60 s, a
        // message queued at 0 s is dropped by any call at 60 s or later.
        if (it->probe == 0 && now - it->queued >= mLimits.giveUpAfter) {
            ids.push_back(it->id);
            it = mMessages.erase(it);
        } else {
            ++it;
        }
    }
    return ids;
}

bool ChatOutbox::holds(const std::string& id) const {
    return std::any_of(mMessages.begin(), mMessages.end(),
                       [&id](const Message& message) { return message.id == id; });
}

bool ChatOutbox::remove(const std::string& id) {
    const auto it = std::find_if(mMessages.begin(), mMessages.end(),
                                 [&id](const Message& message) { return message.id == id; });
    if (it == mMessages.end())
        return false;
    mMessages.erase(it);
    return true;
}

std::vector<std::string> ChatOutbox::dropAll() {
    std::vector<std::string> ids;
    for (const Message& message : mMessages)
        ids.push_back(message.id);
    mMessages.clear();
    mProbes.clear();
    return ids;
}

bool ChatOutbox::linkDead() const {
    const std::optional<Duration> left = untilAckDue();
    return left && *left <= Duration::zero();
}

std::optional<ChatOutbox::Duration> ChatOutbox::untilAckDue() const {
    if (mProbes.empty())
        return std::nullopt;
    const auto due = mProbes.front().sent + mLimits.ackTimeout;
    // Negative once the oldest outstanding probe is overdue, which linkDead treats as a dead link.
    return std::chrono::duration_cast<Duration>(due - mNow());
}
