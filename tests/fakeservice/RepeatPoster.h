#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class FakeState;

// Carries out the repeat posts of the demo service, as the real service does: every tick it
// publishes again the schedules whose interval has passed (FakeState::carryOutRepeatPosts) and
// hands each new message to `published` (to tell the members online). The clock is the system's
// unless a test gives its own.
class RepeatPoster {
public:
    struct Options {
        std::chrono::milliseconds tick{1000};
        std::function<QDateTime()> clock;                 // empty: the current time
        std::function<void(qint64 messageId)> published;  // empty: nobody is told
    };

    RepeatPoster(FakeState& state, Options options);
    ~RepeatPoster();
    RepeatPoster(const RepeatPoster&) = delete;
    RepeatPoster& operator=(const RepeatPoster&) = delete;

    void start();
    // Ends the loop; returns once it has ended.
    void stop();

private:
    void run();

    FakeState& mState;
    const Options mOptions;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping = false;
    std::thread mThread;
};
