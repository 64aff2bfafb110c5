#include "platform/ThreadMessageQueue.h"
#include "platform/WorkerThread.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QList>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto Bound = 10s;    // how long a test waits for another thread before failing
constexpr auto LongWait = 1h;  // a wait no test may sit out
constexpr auto Prompt = 2s;    // "at once": far below LongWait, loose enough for a busy machine

// Waits (running the event loop) until `condition` holds; false when Bound passes first.
bool waitUntil(const std::function<bool()>& condition) {
    return TestSupport::waitFor(condition, Bound);
}

// Runs `work` on another thread; false when it did not end within Bound.
template <typename Work>
bool endsWithinBound(Work work) {
    auto done = std::async(std::launch::async, work);
    return done.wait_for(Bound) == std::future_status::ready;
}

// The usual loop: run the commands, then sleep long; only a command or a stop wakes it.
class LoopWorker : public WorkerThread {
public:
    ~LoopWorker() override { stop(); }

    std::atomic<int> runs{0};
    std::atomic<int> waits{0};
    std::atomic<int> stopHooks{0};
    std::atomic<bool> lastWaitResult{true};
    std::atomic<bool> returned{false};
    std::atomic<std::thread::id> runThread{};

protected:
    void run() override {
        ++runs;
        runThread = std::this_thread::get_id();
        while (!isStopRequested()) {
            runCommands();
            ++waits;
            lastWaitResult = waitFor(LongWait);
        }
        returned = true;
    }
    void onStopRequested() override { ++stopHooks; }
};

TEST(WorkerThreadTest, StartsOnceAndStopsPromptlyFromALongWait) {
    LoopWorker worker;
    EXPECT_FALSE(worker.isStarted());
    EXPECT_EQ(worker.threadId(), std::thread::id());

    worker.start();
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return worker.waits.load() >= 1; }));
    EXPECT_TRUE(worker.isStarted());
    EXPECT_EQ(worker.threadId(), worker.runThread.load());
    EXPECT_NE(worker.threadId(), std::this_thread::get_id());

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(endsWithinBound([&] { worker.stop(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, Prompt);
    EXPECT_TRUE(worker.returned.load());
    EXPECT_FALSE(worker.lastWaitResult.load()) << "the interrupted wait reports the stop";
    EXPECT_EQ(worker.runs.load(), 1);
    EXPECT_EQ(worker.stopHooks.load(), 1);
    EXPECT_EQ(worker.threadId(), std::thread::id());

    // A stopped worker stays stopped; stopping again changes nothing.
    worker.start();
    worker.stop();
    EXPECT_EQ(worker.runs.load(), 1);
    EXPECT_EQ(worker.stopHooks.load(), 1);
}

TEST(WorkerThreadTest, AStopRequestedFromAnotherThreadCutsTheWaitShort) {
    // The wait the worker is in when the stop comes reports it at once.
    class TimedWait : public WorkerThread {
    public:
        ~TimedWait() override { stop(); }
        std::atomic<bool> waiting{false};
        std::atomic<bool> result{true};
        std::chrono::steady_clock::duration waited{};

    protected:
        void run() override {
            const auto start = std::chrono::steady_clock::now();
            waiting = true;
            result = waitFor(LongWait);
            waited = std::chrono::steady_clock::now() - start;
        }
    };
    TimedWait worker;
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return worker.waiting.load(); }));
    std::thread stopper([&] { worker.requestStop(); });
    stopper.join();
    ASSERT_TRUE(endsWithinBound([&] { worker.join(); }));
    EXPECT_FALSE(worker.result.load());
    EXPECT_LT(worker.waited, Prompt);
}

TEST(WorkerThreadTest, CommandsRunOnTheWorkerInPostingOrder) {
    LoopWorker worker;
    std::mutex lock;
    QList<int> ran;
    std::atomic<bool> offThread{false};
    const auto record = [&](int value) {
        return [&, value] {
            if (std::this_thread::get_id() != worker.runThread.load())
                offThread = true;
            std::lock_guard guard(lock);
            ran.append(value);
        };
    };
    // Posted before the start: kept for the worker.
    ASSERT_TRUE(worker.post(record(0)));
    worker.start();

    // Three producers; each one's commands must arrive in its own order, and none lost.
    constexpr int kProducers = 3;
    constexpr int kEach = 500;
    std::vector<std::thread> producers;
    for (int p = 1; p <= kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                worker.post(record(p * 10000 + i));
        });
    }
    for (std::thread& producer : producers)
        producer.join();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(lock);
        return ran.size() == 1 + kProducers * kEach;
    })) << "a posted command must wake the worker from its long wait";

    std::lock_guard guard(lock);
    EXPECT_EQ(ran.first(), 0);
    std::vector<int> next(kProducers + 1, 0);
    for (int value : ran.mid(1)) {
        const int producer = value / 10000;
        ASSERT_EQ(value % 10000, next[producer]) << "producer " << producer;
        ++next[producer];
    }
    EXPECT_FALSE(offThread.load());
}

TEST(WorkerThreadTest, AStopBeforeTheStartMeansItNeverRuns) {
    LoopWorker worker;
    bool commandRan = false;
    auto capture = std::make_shared<int>(7);
    ASSERT_TRUE(worker.post([&commandRan, capture] { commandRan = true; }));
    capture.reset();

    worker.requestStop();
    worker.start();
    ASSERT_TRUE(endsWithinBound([&] { worker.join(); }));
    EXPECT_FALSE(worker.isStarted());
    EXPECT_EQ(worker.runs.load(), 0);
    EXPECT_EQ(worker.threadId(), std::thread::id());
    EXPECT_EQ(worker.stopHooks.load(), 1);
    // The queued command is dropped, not run, and a later post is refused.
    EXPECT_FALSE(worker.post([&commandRan] { commandRan = true; }));
    EXPECT_FALSE(commandRan);
}

TEST(WorkerThreadTest, QueuedCommandsAreDroppedAtTheStop) {
    // A command that holds the worker lets others queue behind it; the stop drops those.
    LoopWorker worker;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    std::atomic<int> laterRan{0};
    auto payload = std::make_shared<int>(1);
    std::weak_ptr<int> watch = payload;
    worker.post([&holding, released] {
        holding = true;
        released.wait();
    });
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(worker.post([&laterRan, payload] { ++laterRan; }));
    payload.reset();

    worker.requestStop();
    EXPECT_TRUE(watch.expired()) << "the dropped commands are destroyed by the stop";
    release.set_value();
    ASSERT_TRUE(endsWithinBound([&] { worker.join(); }));
    EXPECT_EQ(laterRan.load(), 0);
}

TEST(WorkerThreadTest, TheStopHookWakesWhatRunBlocksOn) {
    // A worker blocked on a queue of its own, as the feed's message thread is.
    class QueueWorker : public WorkerThread {
    public:
        ~QueueWorker() override { stop(); }
        ThreadMessageQueue queue;
        std::atomic<int> handled{0};

    protected:
        void run() override {
            ThreadMessage message;
            while (!isStopRequested() && queue.get(message))
                ++handled;
        }
        void onStopRequested() override { queue.close(); }
    };
    QueueWorker worker;
    worker.start();
    ASSERT_TRUE(worker.queue.post(1));
    ASSERT_TRUE(waitUntil([&] { return worker.handled.load() == 1; }));
    ASSERT_TRUE(endsWithinBound([&] { worker.stop(); }));
    EXPECT_TRUE(worker.queue.isClosed());
}

TEST(WorkerThreadTest, ThePostHookWakesWhatRunBlocksOnForEachQueuedCommand) {
    // A worker that sleeps on something of its own (the chat thread: its socket), never in
    // waitFor(): only the hook tells it a command is waiting.
    class SocketLikeWorker : public WorkerThread {
    public:
        ~SocketLikeWorker() override { stop(); }
        ThreadMessageQueue wake;
        std::atomic<int> hooks{0};

    protected:
        void run() override {
            ThreadMessage message;
            while (!isStopRequested()) {
                runCommands();
                if (!wake.get(message))
                    break;
            }
        }
        void onCommandPosted() override {
            ++hooks;
            wake.post(1);
        }
        void onStopRequested() override { wake.close(); }
    };
    SocketLikeWorker worker;
    worker.start();
    std::atomic<int> ran{0};
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(worker.post([&] { ++ran; }));
        ASSERT_TRUE(waitUntil([&] { return ran.load() == i; })) << i;
    }
    ASSERT_TRUE(endsWithinBound([&] { worker.stop(); }));
    // A command refused after the stop wakes nothing.
    EXPECT_FALSE(worker.post([&] { ++ran; }));
    EXPECT_EQ(worker.hooks.load(), 3);
}

TEST(WorkerThreadTest, DestructionStopsAndJoins) {
    // Only the base's destructor is left to stop this one; run() must have returned by the time
    // the destructor does.
    class PlainWorker : public WorkerThread {
    public:
        explicit PlainWorker(std::shared_ptr<std::atomic<int>> state) : mState(std::move(state)) {}

    protected:
        void run() override {
            auto state = mState;  // the members go before the base's destructor runs
            state->store(1);
            while (waitFor(LongWait)) {
            }
            std::this_thread::sleep_for(50ms);  // a slow exit the destructor must wait for
            state->store(2);
        }

    private:
        std::shared_ptr<std::atomic<int>> mState;
    };
    auto state = std::make_shared<std::atomic<int>>(0);
    auto worker = std::make_unique<PlainWorker>(state);
    worker->start();
    ASSERT_TRUE(waitUntil([&] { return state->load() == 1; }));
    ASSERT_TRUE(endsWithinBound([&] { worker.reset(); }));
    EXPECT_EQ(state->load(), 2);

    // And one that never started goes away at once.
    ASSERT_TRUE(endsWithinBound([] { LoopWorker idle; }));
}

TEST(WorkerThreadTest, JoinOnTheWorkerItselfDoesNotDeadlock) {
    LoopWorker worker;
    std::atomic<bool> joined{false};
    worker.post([&] {
        worker.join();
        joined = true;
    });
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return joined.load(); }));
    ASSERT_TRUE(endsWithinBound([&] { worker.stop(); }));
}

}  // namespace
