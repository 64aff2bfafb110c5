// The pause schedule before the chat connects again, on a clock the test moves: it starts short,
// doubles up to the longest pause, starts short again after a session that logged in (however
// short), waits the longest pause at once after a refused login or a replaced session, and lets a
// connection ended to start a fresh stream be followed at once.
#include "chat/ReconnectPolicy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using Duration = ReconnectPolicy::Duration;

class ReconnectPolicyTest : public ::testing::Test {
protected:
    ReconnectPolicy::Clock::time_point now{};
    ReconnectPolicy policy{ReconnectPolicy::Schedule{}, [this] { return now; }};

    // One attempt that never logs in (the server is away): its pause.
    Duration failedAttempt() {
        policy.attemptStarted();
        return policy.ended(ChatEnd::Lost);
    }
    // One attempt that logs in, stays up `lasting`, then ends as `how`: its pause.
    Duration session(Duration lasting, ChatEnd how = ChatEnd::Lost) {
        policy.attemptStarted();
        policy.loggedIn();
        now += lasting;
        return policy.ended(how);
    }
};

TEST_F(ReconnectPolicyTest, DefaultScheduleIsTwoSecondsDoublingToAMinute) {
    const ReconnectPolicy::Schedule schedule;
    EXPECT_EQ(schedule.first, 2s);
    EXPECT_EQ(schedule.longest, 60s);
}

TEST_F(ReconnectPolicyTest, PausesDoubleUpToTheLongestWhileTheServerStaysAway) {
    std::vector<Duration> pauses;
    for (int i = 0; i < 8; ++i)
        pauses.push_back(failedAttempt());
    EXPECT_EQ(pauses, (std::vector<Duration>{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}));
}

TEST_F(ReconnectPolicyTest, TheNextAttemptIsDueWhenItsPauseHasPassed) {
    EXPECT_FALSE(policy.scheduled());
    EXPECT_EQ(policy.remaining(), 0ms);  // nothing scheduled: nothing to wait for

    EXPECT_EQ(failedAttempt(), 2s);
    EXPECT_TRUE(policy.scheduled());
    EXPECT_EQ(policy.remaining(), 2s);
    now += 1500ms;
    EXPECT_EQ(policy.remaining(), 500ms);
    now += 499ms + 1us;  // a part of a millisecond left still counts as one
    EXPECT_EQ(policy.remaining(), 1ms);
    now += 1ms;
    EXPECT_EQ(policy.remaining(), 0ms);
    now += 10s;  // late (the machine slept): due, never negative
    EXPECT_EQ(policy.remaining(), 0ms);

    policy.attemptStarted();
    EXPECT_FALSE(policy.scheduled());
}

// A session that logged in and worked is a good one, however soon it ended: outages less than a
// minute apart each come back after the short pause, not after the pause the last outage grew to.
TEST_F(ReconnectPolicyTest, ASessionThatLoggedInStartsThePausesShortAgainHoweverShort) {
    const struct {
        const char* what;
        Duration lasting;
    } cases[] = {
        {"ended at once", 0s},
        {"up a moment", 1s},
        {"up almost a minute", 59s},
        {"up long", 10min},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The server was away a while: the pauses grew to the longest.
        for (int i = 0; i < 6; ++i)
            failedAttempt();
        ASSERT_EQ(policy.nextPause(), 60s);
        EXPECT_EQ(session(c.lasting), 2s);
        // Without a login in between, they grow again from there.
        EXPECT_EQ(failedAttempt(), 4s);
        EXPECT_EQ(session(c.lasting), 2s);
    }
}

// A connection ended on purpose for a fresh stream (the server restarted and cannot resume the
// stream before): the fresh login follows at once, whatever pause earlier outages had grown to, and
// the end counts as no lost connection.
TEST_F(ReconnectPolicyTest, AnEndForAFreshStreamIsFollowedAtOnceAndDoesNotGrowThePause) {
    for (int i = 0; i < 5; ++i)
        failedAttempt();
    ASSERT_EQ(policy.nextPause(), 60s);
    policy.attemptStarted();
    policy.startAfresh();
    EXPECT_TRUE(policy.scheduled());
    EXPECT_EQ(policy.remaining(), 0ms);
    EXPECT_EQ(policy.nextPause(), 60s);
    // The fresh stream fails too: the pause it gets is the one the outages had reached.
    EXPECT_EQ(failedAttempt(), 60s);
    // Or it logs in: a good session.
    policy.attemptStarted();
    policy.startAfresh();
    EXPECT_EQ(session(1s), 2s);
}

TEST_F(ReconnectPolicyTest, ARefusedLoginWaitsTheLongestPause) {
    // A wrong password: every attempt is turned down, one a minute.
    policy.attemptStarted();
    EXPECT_EQ(policy.ended(ChatEnd::Refused), 60s);
    policy.attemptStarted();
    EXPECT_EQ(policy.ended(ChatEnd::Refused), 60s);
    // The server then goes away: the pauses stay long.
    EXPECT_EQ(failedAttempt(), 60s);
    // Even a long session ended this way waits the longest.
    EXPECT_EQ(session(10min, ChatEnd::Refused), 60s);
    // A session ended by the network starts short again.
    EXPECT_EQ(session(1s), 2s);
}

TEST_F(ReconnectPolicyTest, ASessionReplacedByAnotherLoginIsNotTakenUpAgain) {
    // The member's other client took the address over, whether at once or after a long session.
    for (const Duration lasting : {Duration(0s), Duration(10min)}) {
        SCOPED_TRACE(lasting.count());
        policy.reset();
        failedAttempt();
        session(lasting, ChatEnd::Replaced);
        EXPECT_FALSE(policy.scheduled());
        EXPECT_EQ(policy.remaining(), 0ms);
        // The next login starts the pauses short.
        policy.reset();
        EXPECT_EQ(failedAttempt(), 2s);
    }
}

TEST_F(ReconnectPolicyTest, ResetForgetsTheScheduleAndTheGrowth) {
    failedAttempt();
    failedAttempt();
    ASSERT_TRUE(policy.scheduled());
    policy.reset();
    EXPECT_FALSE(policy.scheduled());
    EXPECT_EQ(policy.remaining(), 0ms);
    EXPECT_EQ(failedAttempt(), 2s);
}

TEST_F(ReconnectPolicyTest, AScheduleOfItsOwn) {
    ReconnectPolicy quick({100ms, 300ms}, [this] { return now; });
    std::vector<Duration> pauses;
    for (int i = 0; i < 4; ++i) {
        quick.attemptStarted();
        pauses.push_back(quick.ended(ChatEnd::Lost));
    }
    EXPECT_EQ(pauses, (std::vector<Duration>{100ms, 200ms, 300ms, 300ms}));
    quick.attemptStarted();
    quick.loggedIn();
    EXPECT_EQ(quick.ended(ChatEnd::Lost), 100ms);
}

}  // namespace
