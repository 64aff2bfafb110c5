// The outbox of the member's chat messages without a server: a probe's answer confirms what went
// before it only, a stale answer nothing; an ended connection sends the unconfirmed again in order
// on a fresh stream and nothing again on a resumed one; a full outbox and an old message are
// given up, a probe left unanswered marks the link dead.
#include "chat/ChatOutbox.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Ids = std::vector<std::string>;

class ChatOutboxTest : public ::testing::Test {
protected:
    ChatOutbox::Limits limits() {
        ChatOutbox::Limits limits;
        limits.capacity = 3;
        limits.ackTimeout = 10s;
        limits.giveUpAfter = 60s;
        return limits;
    }
    static Ids idsOf(const std::vector<ChatOutbox::Message>& messages) {
        Ids ids;
        for (const ChatOutbox::Message& message : messages)
            ids.push_back(message.id);
        return ids;
    }

    ChatOutbox::Clock::time_point mNow{};
    ChatOutbox mOutbox{limits(), [this] { return mNow; }};
};

TEST_F(ChatOutboxTest, AnAnswerConfirmsOnlyTheMessagesSentBeforeItsProbe) {
    ASSERT_TRUE(mOutbox.add("m1", "bob", "one"));
    EXPECT_EQ(idsOf(mOutbox.takeToSend()), (Ids{"m1"}));
    EXPECT_TRUE(mOutbox.probeDue());
    const int first = mOutbox.probeSent();
    EXPECT_FALSE(mOutbox.probeDue());
    ASSERT_TRUE(mOutbox.add("m2", "bob", "two"));
    EXPECT_EQ(idsOf(mOutbox.takeToSend()), (Ids{"m2"}));
    const int second = mOutbox.probeSent();
    EXPECT_TRUE(mOutbox.takeToSend().empty());  // nothing goes out twice on one connection

    EXPECT_EQ(mOutbox.probeAnswered(first), (Ids{"m1"}));
    EXPECT_EQ(mOutbox.size(), 1u);
    EXPECT_EQ(mOutbox.probeAnswered(second), (Ids{"m2"}));
    EXPECT_EQ(mOutbox.size(), 0u);
    // An answer to a probe that is no longer out confirms nothing.
    EXPECT_TRUE(mOutbox.probeAnswered(second).empty());
}

TEST_F(ChatOutboxTest, ALaterAnswerSettlesTheEarlierProbesToo) {
    mOutbox.add("m1", "bob", "one");
    mOutbox.takeToSend();
    const int first = mOutbox.probeSent();
    mOutbox.add("m2", "bob", "two");
    mOutbox.takeToSend();
    const int second = mOutbox.probeSent();
    EXPECT_EQ(mOutbox.probeAnswered(second), (Ids{"m1", "m2"}));
    EXPECT_FALSE(mOutbox.untilAckDue().has_value());
    EXPECT_TRUE(mOutbox.probeAnswered(first).empty());
}

TEST_F(ChatOutboxTest, AStaleAnswerConfirmsNothingOfTheNextBatches) {
    mOutbox.add("m1", "bob", "one");
    mOutbox.takeToSend();
    const int old = mOutbox.probeSent();
    mOutbox.connectionEnded();
    mOutbox.freshStream();
    // The old connection's answer comes late, after the new connection started.
    EXPECT_TRUE(mOutbox.probeAnswered(old).empty());
    EXPECT_EQ(idsOf(mOutbox.takeToSend()), (Ids{"m1"}));
    const int again = mOutbox.probeSent();
    mOutbox.add("m2", "bob", "two");
    mOutbox.takeToSend();
    const int next = mOutbox.probeSent();
    EXPECT_EQ(mOutbox.probeAnswered(again), (Ids{"m1"}));
    EXPECT_EQ(mOutbox.size(), 1u);
    EXPECT_EQ(mOutbox.probeAnswered(next), (Ids{"m2"}));
}

TEST_F(ChatOutboxTest, AnEndedConnectionSendsTheUnconfirmedAgainInOrderAndTellsEachOnce) {
    mOutbox.add("m1", "bob", "one");
    mOutbox.takeToSend();
    const int old = mOutbox.probeSent();
    mOutbox.add("m2", "carol", "two");  // kept while the connection is about to end
    EXPECT_EQ(mOutbox.connectionEnded(), (Ids{"m1", "m2"}));
    EXPECT_TRUE(mOutbox.newlyWaiting().empty());
    // The answer of the old connection's probe never comes; a late one confirms nothing.
    EXPECT_TRUE(mOutbox.probeAnswered(old).empty());
    mOutbox.add("m3", "bob", "three");
    EXPECT_EQ(mOutbox.newlyWaiting(), (Ids{"m3"}));

    // A fresh stream: what the old one held goes out again, first.
    mOutbox.freshStream();
    const std::vector<ChatOutbox::Message> again = mOutbox.takeToSend();
    EXPECT_EQ(idsOf(again), (Ids{"m1", "m2", "m3"}));
    EXPECT_EQ(again[1].user, "carol");
    EXPECT_EQ(again[1].body, "two");
    const int probe = mOutbox.probeSent();
    EXPECT_EQ(mOutbox.probeAnswered(probe), (Ids{"m1", "m2", "m3"}));
    // Ended again with nothing on the wire: nothing to tell.
    EXPECT_TRUE(mOutbox.connectionEnded().empty());
}

TEST_F(ChatOutboxTest, AResumedStreamSendsOnlyWhatNeverWentOutAndConfirmsAllWithOneProbe) {
    mOutbox.add("m1", "bob", "one");
    mOutbox.takeToSend();
    const int old = mOutbox.probeSent();
    EXPECT_EQ(mOutbox.connectionEnded(), (Ids{"m1"}));
    mOutbox.add("m2", "bob", "two");
    // Until the stream's fate is known, what went out on it stays with it.
    mOutbox.streamResumed();
    EXPECT_EQ(idsOf(mOutbox.takeToSend()), (Ids{"m2"}));  // m1: the library sent what was lacking
    EXPECT_TRUE(mOutbox.probeDue());
    const int probe = mOutbox.probeSent();
    EXPECT_TRUE(mOutbox.probeAnswered(old).empty());
    EXPECT_EQ(mOutbox.probeAnswered(probe), (Ids{"m1", "m2"}));
}

TEST_F(ChatOutboxTest, TheOutboxIsBoundedAndGivesUpOldOrAllMessages) {
    EXPECT_TRUE(mOutbox.add("m1", "bob", "1"));
    mNow += 30s;
    EXPECT_TRUE(mOutbox.add("m2", "bob", "2"));
    EXPECT_TRUE(mOutbox.add("m3", "bob", "3"));
    EXPECT_FALSE(mOutbox.add("m4", "bob", "4"));
    EXPECT_EQ(mOutbox.size(), 3u);

    mNow += 30s;  // m1 is a minute old
    EXPECT_EQ(mOutbox.expire(), (Ids{"m1"}));
    EXPECT_TRUE(mOutbox.add("m4", "bob", "4"));
    // A message on the wire is not given up while its probe may still be answered.
    mOutbox.takeToSend();
    mOutbox.probeSent();
    mNow += 60s;
    EXPECT_TRUE(mOutbox.expire().empty());
    EXPECT_EQ(mOutbox.dropAll(), (Ids{"m2", "m3", "m4"}));
    EXPECT_EQ(mOutbox.size(), 0u);
    EXPECT_FALSE(mOutbox.untilAckDue().has_value());
}

TEST_F(ChatOutboxTest, AProbeUnansweredPastTheTimeOutMarksTheLinkDead) {
    const struct {
        std::chrono::milliseconds after;
        bool dead;
    } cases[] = {{0ms, false}, {9999ms, false}, {10000ms, true}, {30000ms, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after.count());
        ChatOutbox::Clock::time_point now{};
        ChatOutbox outbox(limits(), [&] { return now; });
        EXPECT_FALSE(outbox.linkDead());
        EXPECT_FALSE(outbox.untilAckDue().has_value());
        outbox.add("m1", "bob", "one");
        outbox.takeToSend();
        const int probe = outbox.probeSent();
        now += c.after;
        EXPECT_EQ(outbox.linkDead(), c.dead);
        EXPECT_EQ(*outbox.untilAckDue(), 10000ms - c.after);
        outbox.probeAnswered(probe);
        EXPECT_FALSE(outbox.linkDead());
    }
}

}  // namespace
