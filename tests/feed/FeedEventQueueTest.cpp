/*
 * Exercises the numbered event queue. Push gives each event the next index from 1 upward and
 * returns it, and TakeLast removes and returns the newest. DropOlder removes only events whose
 * index is below a given one and that a predicate accepts. Concurrent pushes must still come out
 * in index order with no gap or repeat.
 */
#include "feed/FeedEventQueue.h"
#include "feed/UserDataEvent.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Reduces events to their assigned indexes so that whole queues compare as plain number lists.
QList<qint32> indexes(const QList<UserDataEvent>& events) {
    QList<qint32> list;
    for (const UserDataEvent& e : events)
        list.append(e.mIndex);
    return list;
}

// Only offset and the init flag are set here; the index is left for Push to assign.
UserDataEvent event(qint32 offset, bool isInit = false) {
    UserDataEvent e;
    e.mOffset = offset;
    e.mIsInit = isInit;
    return e;
}

TEST(FeedEventQueue, NumbersEventsAndHandsOutTheNewest) {
    FeedEventQueue<UserDataEvent> queue;
    // An empty queue yields an empty optional rather than a default event.
    EXPECT_FALSE(queue.TakeLast().has_value());
    EXPECT_EQ(queue.Push(event(10)), 1);
    EXPECT_EQ(queue.Push(event(20)), 2);
    EXPECT_EQ(queue.Push(event(30)), 3);

    const auto newest = queue.TakeLast();
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->mOffset, 30);
    EXPECT_EQ(newest->mIndex, 3);
    // TakeLast removed index 3, so indexes 1 and 2 remain.
    EXPECT_EQ(queue.Count(), 2);
    // Numbers keep rising after a take: a later event never looks older than one taken.
    EXPECT_EQ(queue.Push(event(40)), 4);
}

// DropOlder removes an event only when its index is below the taken one and the predicate matches.
// In "another kind stays", event 1 is init while the taken event 4 is not, so only 2 and 3 go.
TEST(FeedEventQueue, DropsOnlyOlderEventsThatTheRuleNames) {
    struct Case {
        const char* name;
        QList<bool> initFlags;  // events 1..n
        qint32 takenIndex;
        bool takenIsInit;
        QList<qint32> dropped;
        QList<qint32> kept;
    };
    const QList<Case> cases = {
        {"older of the same kind go", {false, false, false, false}, 5, false, {1, 2, 3, 4}, {}},
        {"another kind stays", {true, false, false}, 4, false, {2, 3}, {1}},
        {"newer ones stay", {false, false, false}, 2, false, {1}, {2, 3}},
        {"init drops init only", {true, false, true}, 4, true, {1, 3}, {2}},
        {"nothing older", {false}, 1, false, {}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeedEventQueue<UserDataEvent> queue;
        for (bool isInit : c.initFlags)
            queue.Push(event(0, isInit));
        // Copied into a local so the lambda captures a plain bool by value.
        const bool takenIsInit = c.takenIsInit;
        // The taken index need not be in the queue: in the first case index 5 was never pushed,
        // yet 1 to 4 are all dropped.
        const QList<UserDataEvent> dropped = queue.DropOlder(
            c.takenIndex,
            [takenIsInit](const UserDataEvent& e) { return e.mIsInit == takenIsInit; });
        EXPECT_EQ(indexes(dropped), c.dropped);
        EXPECT_EQ(indexes(queue.Snapshot()), c.kept);
    }
}

// Four threads push 500 events each. Numbering and enqueueing must happen as one step, or the
// snapshot order would not match the indexes.
TEST(FeedEventQueue, NumbersStayUniqueUnderConcurrentPushes) {
    FeedEventQueue<UserDataEvent> queue;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&queue] {
            for (int i = 0; i < kEach; ++i)
                queue.Push(event(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const QList<UserDataEvent> all = queue.Snapshot();
    ASSERT_EQ(all.size(), kThreads * kEach);
    // Queued in number order, numbers 1..n without a gap or a repeat.
    for (qsizetype i = 0; i < all.size(); ++i)
        EXPECT_EQ(all.at(i).mIndex, i + 1);
    // LastIndex reports the highest index handed out, 2000 here.
    EXPECT_EQ(queue.LastIndex(), kThreads * kEach);
}

}  // namespace
