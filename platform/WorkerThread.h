#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Base of the client's own long-lived threads (the feed's threads, the chat thread). A subclass
// puts its loop in run(); the base gives it the lifecycle and two ways to hear from other threads.
//
// Lifecycle: made idle; start() runs run() on a new thread, once. requestStop() only asks: it
// sets the flag, wakes waitFor() and calls onStopRequested(); run() sees isStopRequested() and
// returns. join() waits for that. A thread asked to stop before it started never starts.
//
// Waiting: waitFor() is the interruptible sleep; it returns early when a stop is requested or a
// command is posted, so a loop never has to wait out its interval to stop.
//
// Commands: post() queues a function from any thread; the worker runs the queued ones, oldest
// first, when it calls runCommands(). Commands may be posted before start(); they are dropped,
// never run, once a stop has been requested.
//
//     class PollThread : public WorkerThread {
//     public:
//         ~PollThread() override { stop(); }  // before this class's members go away
//     protected:
//         void run() override {
//             while (!isStopRequested()) {
//                 runCommands();
//                 poll();
//                 waitFor(std::chrono::seconds(3));
//             }
//         }
//     };
//
// Neither run() nor a command may let an exception out (wrap them in guardedCall): it would end
// the process. A subclass calls stop() in its own destructor; the base's destructor stops and
// joins too, but by then the subclass's members are gone.
class WorkerThread {
public:
    using Command = std::function<void()>;

    WorkerThread();
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts run() on a new thread. Only the first call counts, and none after a stop request.
    void start();
    // Asks run() to return and wakes the worker; returns at once. Any thread, any number of times.
    void requestStop();
    // Waits until run() has returned. Returns at once when the thread never started, was joined
    // already, or when called on the worker itself.
    void join();
    // requestStop(), then join().
    void stop();

    bool isStarted() const { return mStarted.load(); }
    bool isStopRequested() const { return mStopRequested.load(); }
    // The worker's id while it runs; the default id before start() and after join().
    std::thread::id threadId() const;

    // Queues `command` for the worker (any thread). False, and the command is dropped, once a
    // stop has been requested.
    bool post(Command command);

protected:
    // The thread's body; returns once isStopRequested() turns true.
    virtual void run() = 0;
    // Called once, on the thread that asked for the stop, after isStopRequested() turned true:
    // wake here whatever else run() may be blocked on (a queue of its own, a socket).
    virtual void onStopRequested() {}
    // Called after each post() that queued its command, on the posting thread: wake here whatever
    // else run() may be blocked on, so the command runs at once.
    virtual void onCommandPosted() {}

    // Waits up to `timeout`; returns early when a stop is requested or a command is waiting.
    // Returns !isStopRequested().
    bool waitFor(std::chrono::milliseconds timeout);
    // Runs the queued commands on the calling thread, oldest first, until the queue is empty or a
    // stop is requested. Returns how many ran.
    int runCommands();

private:
    mutable std::mutex mLock;  // guards mThread and mCommands, and orders the flags with waits
    std::condition_variable mWake;
    std::atomic<bool> mStarted{false};
    std::atomic<bool> mStopRequested{false};
    std::deque<Command> mCommands;
    std::thread mThread;
};
