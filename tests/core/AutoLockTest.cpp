// The scoped lock over the core's critical sections.
#include "core/AutoLock.h"

#include <QMutex>

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace {

// Whether another thread could take the lock right now.
template <typename Lockable>
bool freeForOtherThread(Lockable& lock) {
    // The probe runs on a thread of its own and waits for it with get(). A critical section can be
    // taken again by the thread that holds it, so a try_lock from the test's own thread would
    // prove nothing.
    return std::async(std::launch::async,
                      [&lock] {
                          // When the try succeeds, the probe unlocks at once, so a check leaves
                          // the lock as it found it.
                          if (!lock.try_lock())
                              return false;
                          lock.unlock();
                          return true;
                      })
        .get();
}

}  // namespace

TEST(AutoLockTest, HoldsTheLockForItsScope) {
    std::mutex mutex;
    {
        AutoLock lock(&mutex);
        EXPECT_TRUE(lock.holds());
        EXPECT_FALSE(freeForOtherThread(mutex));
    }
    EXPECT_TRUE(freeForOtherThread(mutex));
}

TEST(AutoLockTest, ReleaseEndsTheHoldEarlyAndOnlyOnce) {
    CriticalSection section;
    AutoLock lock(&section);
    lock.release();
    EXPECT_FALSE(lock.holds());
    EXPECT_TRUE(freeForOtherThread(section));
    lock.release();  // a second release must not unlock again
    EXPECT_TRUE(freeForOtherThread(section));
}

// Two guards take the section on one thread, and both end at the brace. The section is free only
// if both takes are undone.
TEST(AutoLockTest, TheSameThreadMayTakeACriticalSectionAgain) {
    CriticalSection section;
    {
        AutoLock outer(&section);
        AutoLock inner(&section);
        EXPECT_TRUE(inner.holds());
    }
    EXPECT_TRUE(freeForOtherThread(section));
}

TEST(AutoLockTest, WithoutALockItHoldsNothing) {
    // The null pointer is cast so that the lock type is known. Both a null lock and the default
    // constructor give a guard that holds nothing.
    AutoLock none(static_cast<std::mutex*>(nullptr));
    EXPECT_FALSE(none.holds());
    AutoLock defaulted;
    EXPECT_FALSE(defaulted.holds());
}

TEST(AutoLockTest, WorksWithQtMutexes) {
    QMutex mutex;
    {
        AutoLock lock(&mutex);
        EXPECT_FALSE(freeForOtherThread(mutex));
    }
    EXPECT_TRUE(freeForOtherThread(mutex));
}
