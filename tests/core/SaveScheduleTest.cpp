#include "core/SaveSchedule.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

constexpr int kBoundMs = 10000;

// Runs the event loop until `done` or the bound; the result is `done()`.
template <class Done>
bool waitFor(Done done) {
    const QDeadlineTimer deadline(kBoundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

TEST(SaveScheduleTest, ChangesInARowGiveOneSaveAndNothingMoreFollows) {
    int saves = 0;
    SaveSchedule schedule([&saves] { return ++saves, true; }, 30, 1000);
    EXPECT_FALSE(schedule.pending());
    for (int i = 0; i < 5; ++i)
        schedule.noteChange();
    EXPECT_TRUE(schedule.pending());
    EXPECT_EQ(saves, 0) << "nothing is written at the change itself";
    ASSERT_TRUE(waitFor([&] { return !schedule.pending(); }));
    EXPECT_EQ(saves, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(saves, 1) << "no change, no save";
    EXPECT_TRUE(schedule.flush()) << "nothing waits: nothing to write";
    EXPECT_EQ(saves, 1);
}

TEST(SaveScheduleTest, AStreamOfChangesIsStillSavedWithinTheLongestWait) {
    // Changes come faster than the quiet time: only the longest wait can bring the save.
    int saves = 0;
    SaveSchedule schedule([&saves] { return ++saves, true; }, 200, 200);
    const QDeadlineTimer deadline(kBoundMs);
    while (saves == 0 && !deadline.hasExpired()) {
        schedule.noteChange();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(saves, 1);
}

TEST(SaveScheduleTest, FlushWritesAWaitingChangeAndAFailureWaitsForTheNextChange) {
    bool succeed = false;
    int saves = 0;
    SaveSchedule schedule([&] { return ++saves, succeed; }, 60000, 60000);
    QSignalSpy results(&schedule, &SaveSchedule::saved);
    schedule.noteChange();
    EXPECT_FALSE(schedule.flush());
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(schedule.pending()) << "a failed save is not tried again in a loop";
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results.at(0).at(0).toBool());

    succeed = true;
    schedule.noteChange();
    EXPECT_TRUE(schedule.flush());
    EXPECT_EQ(saves, 2);
    schedule.noteChange();
    schedule.cancel();
    EXPECT_FALSE(schedule.pending());
    EXPECT_TRUE(schedule.flush());
    EXPECT_EQ(saves, 2) << "a cancelled change is not written";
}

// With a retry set, a save that failed (a full disk) stays waiting: it is tried again by itself,
// with no change in between, and by a flush at the end, until it works.
TEST(SaveScheduleTest, AFailedSaveIsTriedAgainByItselfWhenARetryIsSet) {
    bool succeed = false;
    int saves = 0;
    SaveSchedule schedule([&] { return ++saves, succeed; }, 10, 10);
    schedule.setRetryAfterFailure(30);
    schedule.noteChange();
    ASSERT_TRUE(waitFor([&] { return saves >= 2; })) << "no second try without a change";
    EXPECT_TRUE(schedule.pending());
    succeed = true;
    ASSERT_TRUE(waitFor([&] { return !schedule.pending(); }));
    const int written = saves;
    EXPECT_TRUE(schedule.flush()) << "nothing waits any more";
    EXPECT_EQ(saves, written);

    SaveSchedule atExit([&] { return ++saves, succeed; }, 60000, 60000);
    atExit.setRetryAfterFailure(60000);
    succeed = false;
    atExit.noteChange();
    EXPECT_FALSE(atExit.flush());
    EXPECT_TRUE(atExit.pending()) << "the change still waits";
    succeed = true;
    EXPECT_TRUE(atExit.flush());
    EXPECT_FALSE(atExit.pending());
}
