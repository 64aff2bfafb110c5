/*
 * Runs the repeat-post loop on its own thread. start launches run; run wakes every tick, asks
 * FakeState for the schedules due at the clock's time, and prints and reports each new message id.
 * stop sets the flag under the mutex and then joins.
 */
#include "tests/fakeservice/RepeatPoster.h"

#include "tests/fakeservice/FakeState.h"

#include <cstdio>
#include <utility>

RepeatPoster::RepeatPoster(FakeState& state, Options options)
    : mState(state), mOptions(std::move(options)) {}

RepeatPoster::~RepeatPoster() {
    stop();
}

void RepeatPoster::start() {
    if (mThread.joinable())
        return;
    mThread = std::thread([this] { run(); });
}

void RepeatPoster::stop() {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void RepeatPoster::run() {
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mWake.wait_for(lock, mOptions.tick, [this] { return mStopping; })) {
        // The mutex is released while posting, so stop can set the flag in the meantime; the flag
        // is read at the next wait.
        lock.unlock();
        const QDateTime now = mOptions.clock ? mOptions.clock() : QDateTime::currentDateTime();
        for (const qint64 id : mState.carryOutRepeatPosts(now)) {
            std::printf("repeat post published message %lld\n", static_cast<long long>(id));
            std::fflush(stdout);
            if (mOptions.published)
                mOptions.published(id);
        }
        lock.lock();
    }
}
