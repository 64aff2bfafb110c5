/*
 * The flags are atomics, but they change under mLock, so the predicate in waitFor cannot miss a
 * wake-up between its check and its sleep.
 */
#include "platform/WorkerThread.h"

#include <algorithm>

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() {
    // A joinable std::thread that is destroyed calls std::terminate. join() skips the worker's own
    // thread, so that case is detached here.
    stop();
    // Destroyed on its own thread (its last command deleted it): nobody can join it any more.
    if (mThread.joinable())
        mThread.detach();
}

void WorkerThread::start() {
    std::lock_guard lock(mLock);
    // Checking the stop first keeps a thread that was asked to stop from ever starting.
    if (mStopRequested.load() || mStarted.exchange(true))
        return;
    mThread = std::thread([this] { run(); });
}

void WorkerThread::requestStop() {
    std::deque<Command> dropped;
    {
        std::lock_guard lock(mLock);
        // The exchange makes only the first request drop the queue and call onStopRequested.
        if (mStopRequested.exchange(true))
            return;
        dropped.swap(mCommands);
    }
    mWake.notify_all();
    onStopRequested();
    // `dropped` goes here, outside the lock: a command's captures may do anything when destroyed.
}

void WorkerThread::join() {
    std::thread finished;
    {
        std::lock_guard lock(mLock);
        // Joining the current thread would throw. The thread is moved out so the join runs without
        // the lock.
        if (!mThread.joinable() || mThread.get_id() == std::this_thread::get_id())
            return;
        finished = std::move(mThread);
    }
    finished.join();
}

void WorkerThread::stop() {
    requestStop();
    join();
}

std::thread::id WorkerThread::threadId() const {
    std::lock_guard lock(mLock);
    return mThread.get_id();
}

bool WorkerThread::post(Command command) {
    {
        std::lock_guard lock(mLock);
        // This check under the lock pairs with the swap in requestStop, so no command is queued
        // after the queue has been dropped.
        if (mStopRequested.load())
            return false;
        mCommands.push_back(std::move(command));
    }
    mWake.notify_all();
    onCommandPosted();
    return true;
}

bool WorkerThread::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mLock);
    // A negative timeout becomes zero, which only checks the predicate.
    mWake.wait_for(lock, std::max(timeout, std::chrono::milliseconds(0)),
                   [this] { return mStopRequested.load() || !mCommands.empty(); });
    return !mStopRequested.load();
}

int WorkerThread::runCommands() {
    int ran = 0;
    for (;;) {
        Command command;
        {
            std::lock_guard lock(mLock);
            if (mStopRequested.load() || mCommands.empty())
                return ran;
            command = std::move(mCommands.front());
            mCommands.pop_front();
        }
        // The command runs outside the lock, so it may post further commands.
        command();
        ++ran;
    }
}
