/*
 * Tests ThreadMessageQueue, a queue of messages carrying a number, two integer parameters and an
 * optional QVariant payload. Producers post directly or through the static postTo with the queue's
 * id, and consumers take messages with get (blocking, or with a time-out) or peek (taking the
 * message or leaving it in place). Messages come out in the order they were posted. close wakes
 * every blocked get, drops anything still queued and makes post, postTo, get and peek fail from
 * then on. Cross-thread tests wait at most Bound for the other thread before failing.
 */
#include "platform/ThreadMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto Bound = 10s;  // how long a test waits for another thread before failing

// Waits (without sleeping) until `condition` holds; false when Bound passes first.
template <typename Condition>
bool spinUntil(Condition condition) {
    // The deadline is computed once, so the whole wait is limited to Bound however often the loop
    // spins.
    const auto deadline = std::chrono::steady_clock::now() + Bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TEST(ThreadMessageQueueTest, KeepsOrderAndEveryField) {
    ThreadMessageQueue queue;
    // lParam -1 and quintptr(-1) check that signed and unsigned extreme values come back
    // unchanged.
    ASSERT_TRUE(queue.post(10022, 1, -1, QStringLiteral("first")));
    ASSERT_TRUE(queue.post(10051));
    ASSERT_TRUE(queue.post(10052, quintptr(-1), 99, QVariant(3.5)));

    ThreadMessage m;
    ASSERT_TRUE(queue.get(m));
    EXPECT_EQ(m.message, 10022u);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, -1);
    EXPECT_EQ(m.payload.toString(), QStringLiteral("first"));
    // A zero time-out still returns a message that is already queued.
    ASSERT_TRUE(queue.get(m, 0ms));
    EXPECT_EQ(m.message, 10051u);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_FALSE(m.payload.isValid());
    ASSERT_TRUE(queue.peek(m, true));
    EXPECT_EQ(m.message, 10052u);
    EXPECT_EQ(m.wParam, quintptr(-1));
    EXPECT_EQ(m.payload.toDouble(), 3.5);
    EXPECT_FALSE(queue.peek(m, true));
}

TEST(ThreadMessageQueueTest, PeekLeavesOrTakesTheMessage) {
    ThreadMessageQueue queue;
    ThreadMessage m;
    EXPECT_FALSE(queue.peek(m, false)) << "empty queue";
    queue.post(1);
    queue.post(2);

    ASSERT_TRUE(queue.peek(m, false));
    EXPECT_EQ(m.message, 1u);
    ASSERT_TRUE(queue.peek(m, false));
    EXPECT_EQ(m.message, 1u) << "peek without remove left it in place";
    ASSERT_TRUE(queue.peek(m, true));
    EXPECT_EQ(m.message, 1u);
    ASSERT_TRUE(queue.peek(m, false));
    EXPECT_EQ(m.message, 2u);
}

TEST(ThreadMessageQueueTest, BlockingGetIsWokenByAPostFromAnotherThread) {
    ThreadMessageQueue queue;
    std::atomic<bool> waiting{false};
    auto consumer = std::async(std::launch::async, [&] {
        ThreadMessage m;
        // This flag only shows that the thread has started; if the post comes before get begins,
        // get still returns the message, so both orders give 10026.
        waiting = true;
        const bool ok = queue.get(m);
        return ok ? m.message : 0u;
    });
    ASSERT_TRUE(spinUntil([&] { return waiting.load(); }));
    ASSERT_TRUE(queue.post(10026));
    ASSERT_EQ(consumer.wait_for(Bound), std::future_status::ready);
    EXPECT_EQ(consumer.get(), 10026u);
}

TEST(ThreadMessageQueueTest, CloseWakesBlockedGetsAndIsTheStopPath) {
    ThreadMessageQueue queue;
    std::atomic<int> waiting{0};
    std::vector<std::future<bool>> consumers;
    for (int i = 0; i < 3; ++i) {
        consumers.push_back(std::async(std::launch::async, [&, i] {
            ThreadMessage m;
            ++waiting;
            // Consumer 0 waits with no limit and the others wait 60 s; close must wake both kinds
            // well within the 10 s Bound.
            return i == 0 ? queue.get(m) : queue.get(m, 60s);
        }));
    }
    ASSERT_TRUE(spinUntil([&] { return waiting == 3; }));
    queue.close();
    for (auto& c : consumers) {
        ASSERT_EQ(c.wait_for(Bound), std::future_status::ready) << "a get was not woken by close";
        EXPECT_FALSE(c.get());
    }

    EXPECT_TRUE(queue.isClosed());
    EXPECT_FALSE(queue.post(1)) << "post after close";
    ThreadMessage m;
    EXPECT_FALSE(queue.get(m));
    EXPECT_FALSE(queue.peek(m, false));
}

TEST(ThreadMessageQueueTest, CloseDropsWhatWasStillQueued) {
    ThreadMessageQueue queue;
    queue.post(1);
    queue.post(2);
    queue.close();
    ThreadMessage m;
    EXPECT_FALSE(queue.get(m, 0ms));
    EXPECT_FALSE(queue.peek(m, true));
}

TEST(ThreadMessageQueueTest, TimedGetReturnsFalseAfterTheTimeoutOrTheMessageWhenOneComes) {
    ThreadMessageQueue queue;
    ThreadMessage m;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.get(m, 50ms));
    // 45 ms, a little under the 50 ms, confirms the get actually waited before returning false.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    EXPECT_FALSE(queue.get(m, -5ms)) << "a negative time-out does not wait";

    auto consumer = std::async(std::launch::async, [&] {
        ThreadMessage got;
        return queue.get(got, 60s) ? got.message : 0u;
    });
    queue.post(10060);
    ASSERT_EQ(consumer.wait_for(Bound), std::future_status::ready);
    EXPECT_EQ(consumer.get(), 10060u);
}

TEST(ThreadMessageQueueTest, ManyProducersEachKeepTheirOrder) {
    ThreadMessageQueue queue;
    constexpr int Producers = 4;
    // 4 × 5000 = 20000 messages; the order across producers may interleave freely, but each
    // producer's lParam must arrive as 0, 1, 2 and so on up to 4999.
    constexpr int PerProducer = 5000;
    std::vector<std::thread> producers;
    for (int p = 0; p < Producers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < PerProducer; ++i)
                ThreadMessageQueue::postTo(queue.id(), 7, p, i);
        });
    }
    std::vector<qintptr> next(Producers, 0);
    int received = 0;
    ThreadMessage m;
    // The Bound time-out ends the loop if messages stop coming, so a lost message fails the count
    // below and does not hang the test.
    while (received < Producers * PerProducer && queue.get(m, Bound)) {
        // Checks that wParam is a valid producer index before it is used to index next.
        ASSERT_LT(m.wParam, quintptr(Producers));
        ASSERT_EQ(m.lParam, next[m.wParam]);
        ++next[m.wParam];
        ++received;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(received, Producers * PerProducer);
}

TEST(ThreadMessageQueueTest, IdsAreUniqueNonZeroAndReachOnlyALiveQueue) {
    std::vector<std::unique_ptr<ThreadMessageQueue>> queues;
    std::set<quint32> ids;
    for (int i = 0; i < 20; ++i) {
        queues.push_back(std::make_unique<ThreadMessageQueue>());
        EXPECT_NE(queues.back()->id(), 0u);
        ids.insert(queues.back()->id());
    }
    EXPECT_EQ(ids.size(), queues.size());

    ASSERT_TRUE(ThreadMessageQueue::postTo(queues[7]->id(), 10067, 3));
    ThreadMessage m;
    for (size_t i = 0; i < queues.size(); ++i)
        EXPECT_EQ(queues[i]->peek(m, false), i == 7) << "queue " << i;
    EXPECT_EQ(m.message, 10067u);

    const quint32 goneId = queues[3]->id();
    queues[3].reset();
    EXPECT_FALSE(ThreadMessageQueue::postTo(goneId, 1)) << "queue destroyed";
    ThreadMessageQueue fresh;
    // The id of a destroyed queue must not go to a new queue, or a late postTo could reach the
    // wrong one.
    EXPECT_NE(fresh.id(), goneId) << "ids are not reused";
    EXPECT_FALSE(ThreadMessageQueue::postTo(0, 1));
    EXPECT_FALSE(ThreadMessageQueue::postTo(0xFFFF'FFF0u, 1)) << "unknown id";

    queues[5]->close();
    EXPECT_FALSE(ThreadMessageQueue::postTo(queues[5]->id(), 1)) << "queue closed";
}
