#include "chat/ChatOutbox.h"

#include <utility>

ChatOutbox::ChatOutbox() : ChatOutbox(Limits{}) {}

ChatOutbox::ChatOutbox(Limits limits, std::function<Clock::time_point()> now)
    : mLimits(limits), mNow(std::move(now)) {}

bool ChatOutbox::add(std::string id, std::string user, std::string body) {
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

std::vector<ChatOutbox::Message> ChatOutbox::takeToSend() {
    std::vector<Message> taken;
    for (Message& message : mMessages) {
        if (message.probe != 0)
            continue;
        message.probe = mProbesSent + 1;
        taken.push_back(message);
    }
    return taken;
}

void ChatOutbox::probeSent() {
    ++mProbesSent;
    mProbeTimes.push_back(mNow());
}

std::vector<std::string> ChatOutbox::probeAnswered() {
    std::vector<std::string> delivered;
    if (mProbeTimes.empty())
        return delivered;  // an answer from a connection before: it confirms nothing here
    mProbeTimes.pop_front();
    ++mProbesAnswered;
    for (auto it = mMessages.begin(); it != mMessages.end();) {
        if (it->probe != 0 && it->probe <= mProbesAnswered) {
            delivered.push_back(it->id);
            it = mMessages.erase(it);
        } else {
            ++it;
        }
    }
    return delivered;
}

std::vector<std::string> ChatOutbox::connectionEnded() {
    mProbesSent = 0;
    mProbesAnswered = 0;
    mProbeTimes.clear();
    for (Message& message : mMessages)
        message.probe = 0;
    return newlyWaiting();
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
        if (it->probe == 0 && now - it->queued >= mLimits.giveUpAfter) {
            ids.push_back(it->id);
            it = mMessages.erase(it);
        } else {
            ++it;
        }
    }
    return ids;
}

std::vector<std::string> ChatOutbox::dropAll() {
    std::vector<std::string> ids;
    for (const Message& message : mMessages)
        ids.push_back(message.id);
    mMessages.clear();
    connectionEnded();
    return ids;
}

bool ChatOutbox::linkDead() const {
    const std::optional<Duration> left = untilAckDue();
    return left && *left <= Duration::zero();
}

std::optional<ChatOutbox::Duration> ChatOutbox::untilAckDue() const {
    if (mProbeTimes.empty())
        return std::nullopt;
    const auto due = mProbeTimes.front() + mLimits.ackTimeout;
    return std::chrono::duration_cast<Duration>(due - mNow());
}
