#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// How long each step of a chat login may take. A server that accepts the connection and then
// says nothing (no stream header, nothing after agreeing to encryption, a handshake dragged out
// byte by byte, no answer to the login, the resource binding or stream management) would
// otherwise hold the chat thread's connection for good: the member would see the chat as
// connected, and nothing would connect again.
//
// The owner (the XMPP client) says when an attempt starts, when the login moves on to its next
// step and when it is through; once a step has lasted longer than `stepLimit` the attempt is
// overdue and the owner ends the connection as a lost one. A step is bounded, not the byte: a
// server that trickles its answer gets no more time than a silent one. No threads, no waiting:
// the clock is injected.
class LoginWatch {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    explicit LoginWatch(Duration stepLimit = std::chrono::seconds(15),
                        std::function<Clock::time_point()> now = &Clock::now);

    // A connection was made: the login's first step (`step`, named for the log) starts now.
    void started(const char* step);
    // The login moved on to this step; nothing while no login runs.
    void reached(const char* step);
    // The login is through, or the connection ended: nothing is watched any more.
    void stop();

    bool running() const { return mRunning; }
    // The current step has lasted longer than the limit.
    bool overdue() const;
    // How long the current step has left (zero when overdue); none while no login runs.
    std::optional<Duration> untilDue() const;
    // The step under way (or the last one), for the log.
    const std::string& step() const { return mStep; }
    Duration stepLimit() const { return mStepLimit; }

private:
    Duration mStepLimit;
    std::function<Clock::time_point()> mNow;
    bool mRunning = false;
    std::string mStep;
    Clock::time_point mStepStart{};
};
