// The push holder: every pushed text is taken exactly once, in the order pushed.
#include "core/SafeStringQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// An empty holder gives a null text from Pop, while TryPop returns false and leaves its argument
// as it was.
TEST(SafeStringQueueTest, PopOnAnEmptyHolderGivesTheEmptyText) {
    SafeStringQueue queue;
    EXPECT_EQ(queue.Pop(), QString());
    QString untouched = QStringLiteral("x");
    EXPECT_FALSE(queue.TryPop(untouched));
    EXPECT_EQ(untouched, "x");
}

// Three pushes before the reader gets to them must give three updates, not only the last one.
TEST(SafeStringQueueTest, ABurstOfPushesLosesNone) {
    SafeStringQueue queue;
    queue.Push(QStringLiteral("{\"ids\":[1]}"));
    queue.Push(QStringLiteral("{\"ids\":[2]}"));
    queue.Push(QStringLiteral("{\"ids\":[3]}"));
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.Pop(), "{\"ids\":[1]}");
    EXPECT_EQ(queue.Pop(), "{\"ids\":[2]}");
    EXPECT_EQ(queue.Pop(), "{\"ids\":[3]}");
    EXPECT_EQ(queue.Pop(), QString());
    queue.Push(QStringLiteral("after"));
    EXPECT_EQ(queue.Pop(), "after");
}

// An empty text still counts as an entry: TryPop returns true, which Pop alone could not tell
// apart from an empty holder.
TEST(SafeStringQueueTest, AnEmptyPushedTextIsStillAnEntry) {
    SafeStringQueue queue;
    queue.Push(QString());
    QString text = QStringLiteral("x");
    EXPECT_TRUE(queue.TryPop(text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(queue.IsEmpty());
}

// Withdraw looks only at the newest entry, so the older "a" cannot be taken back while "b" is
// still behind it.
TEST(SafeStringQueueTest, WithdrawTakesBackOnlyTheNewestMatchingEntry) {
    SafeStringQueue queue;
    queue.Push(QStringLiteral("a"));
    queue.Push(QStringLiteral("b"));
    EXPECT_FALSE(queue.Withdraw(QStringLiteral("a")));  // not the newest
    EXPECT_TRUE(queue.Withdraw(QStringLiteral("b")));
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Pop(), "a");
    EXPECT_FALSE(queue.Withdraw(QStringLiteral("a")));
}

TEST(SafeStringQueueTest, OneProducerOneConsumerGetEverythingInOrder) {
    constexpr int kCount = 20000;
    SafeStringQueue queue;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i)
            queue.Push(QString::number(i));
    });

    int next = 0;
    bool inOrder = true;
    // The deadline bounds the loop at 20 seconds if entries go missing; a short count then fails
    // the check on next.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (next < kCount && std::chrono::steady_clock::now() < deadline) {
        QString text;
        if (!queue.TryPop(text)) {
            std::this_thread::yield();
            continue;
        }
        // Once a single text is out of order, inOrder stays false for the rest of the loop.
        inOrder = inOrder && text == QString::number(next);
        ++next;
    }
    producer.join();
    EXPECT_EQ(next, kCount);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(queue.IsEmpty());
}
