// The lock-order checker: the order rules, the thread record and the abort.
#include "orvane/common/lock_order.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace orvane::common {
namespace {

// Locks are taken from low level to high. The numbers matter only in relation to each other.
constexpr LockRank kSync{10, "sync"};
constexpr LockRank kStream{20, "stream"};
// Two rules apply here: the level must rise, and nothing above kSync may be held. Under kStream,
// 20 to 40 rises, yet the lock is refused because 20 is above the limit of 10.
constexpr LockRank kView = LockRank{40, "view"}.only_under(kSync);
constexpr LockRank kState{60, "state"};
constexpr LockRank kSets{80, "sets"};
constexpr LockRank kLeaf{200, "leaf"};
// Shares its level with kLeaf under another name, to show that levels are compared and not names.
constexpr LockRank kOtherLeaf{200, "other leaf"};

TEST(LockOrder, RanksRiseAndALimitedRankComesOnlyUnderItsOuterLocks) {
    struct Case {
        std::vector<LockRank> held;
        LockRank next;
        bool ok;
    };
    // The new lock is measured against the highest one held, not the oldest: with kView and kState
    // held, kStream fails. Holding nothing satisfies a limited rank too.
    const std::vector<Case> cases{
        {{}, kSync, true},
        {{}, kView, true},
        {{kSync}, kView, true},
        {{kSync, kStream}, kState, true},
        {{kSync, kState, kSets}, kLeaf, true},
        {{kStream}, kView, false},  // above the limit, though below in rank
        {{kState}, kView, false},
        {{kView}, kView, false},  // a second lock of one rank
        {{kView, kState}, kStream, false},
        {{kView, kSets}, kState, false},
        {{kState}, kState, false},
        {{kLeaf}, kOtherLeaf, false},  // one level, two names
        {{kLeaf}, kSync, false},
        {{kSync, kView, kState, kSets}, kLeaf, true},
    };
    for (const auto& c : cases) {
        std::string held;
        for (const LockRank& r : c.held) held += std::string(r.name) + " ";
        // violation() gets the held ranks as an argument and returns null when the lock is
        // allowed, so these cases need no real locks and no enabled checks.
        EXPECT_EQ(lock_order::violation(c.held, c.next) == nullptr, c.ok)
            << "taking " << c.next.name << " holding " << held;
    }
}

TEST(LockOrder, TheThreadRecordFollowsTheLocks) {
    lock_order::enable_checks();
    RankedMutex sync(kSync);
    RankedMutex view(kView);
    RankedSharedMutex state(kState);
    // Taken as a baseline, so the counts below measure only what this test adds.
    const std::size_t before = lock_order::held_count();
    {
        MutexLock a(sync);
        EXPECT_TRUE(lock_order::holds(kSync));
        MutexLock b(view);
        // A shared lock enters the record like an exclusive one, which makes three entries in all.
        ReaderLock c(state);
        EXPECT_TRUE(lock_order::holds(kState));
        EXPECT_EQ(lock_order::held_count(), before + 3);
    }
    EXPECT_FALSE(lock_order::holds(kSync));
    EXPECT_FALSE(lock_order::holds(kView));
    EXPECT_EQ(lock_order::held_count(), before);
}

TEST(LockOrder, ReleasingOutOfOrderKeepsTheOthers) {
    lock_order::enable_checks();
    RankedMutex sync(kSync);
    RankedMutex sets(kSets);
    sync.lock();
    sets.lock();
    // Only taking is ordered; releasing is not. The record must remove the entry of this very
    // lock, since dropping the latest one would forget kSets, which is still locked.
    sync.unlock();
    EXPECT_FALSE(lock_order::holds(kSync));
    EXPECT_TRUE(lock_order::holds(kSets));
    sets.unlock();
    EXPECT_FALSE(lock_order::holds(kSets));
}

TEST(LockOrder, EachThreadHasItsOwnRecord) {
    lock_order::enable_checks();
    RankedMutex state(kState);
    RankedMutex sync(kSync);
    MutexLock held(state);
    // Starts as true so that the check passes only if the thread really ran and stored false.
    bool other_held_state = true;
    std::thread t([&] {
        other_held_state = lock_order::holds(kState);
        // With one record for all threads, taking level 10 here would count as a violation, as the
        // main thread holds level 60.
        MutexLock lower(sync);  // fine on this thread
    });
    // The join comes before the plain bool is read, so there is no race on it.
    t.join();
    EXPECT_FALSE(other_held_state);
}

// A wait lets go of a scope's lock and takes it again; the scope's end lets
// go only of a lock it still holds.
TEST(LockOrder, AScopedLockLetGoForAWaitIsTakenAgainAndReleasedOnce) {
    lock_order::enable_checks();
    RankedMutex state(kState);
    // The _any variant works with any type that has lock() and unlock(), so MutexLock itself is
    // passed and the record follows the wait.
    std::condition_variable_any cv;
    bool ready = false;
    {
        MutexLock lock(state);
        // Started while the lock is held, so this thread can't set `ready` until the wait lets go.
        std::thread other([&] {
            MutexLock inner(state);
            ready = true;
            cv.notify_one();
        });
        cv.wait(lock, [&] { return ready; });
        EXPECT_TRUE(lock_order::holds(kState));
        // After this the scope's end must not release again.
        lock.unlock();
        EXPECT_FALSE(lock_order::holds(kState));
        other.join();
    }
    EXPECT_EQ(lock_order::held_count(), 0U);
    // Succeeds only if the mutex was really left free.
    ASSERT_TRUE(state.try_lock());
    state.unlock();
}

// A try never waits, so it may take a lower rank; what is taken under it is checked.
TEST(LockOrder, ATryTakesAnyRankAndCountsAsHeld) {
    lock_order::enable_checks();
    RankedMutex state(kState);
    RankedSharedMutex stream(kStream);
    RankedStripes<4> stripes(kSync);
    MutexLock a(state);
    // Level 20 under a held 60 would abort as a blocking lock. A failed try simply returns, so it
    // can't be part of a deadlock.
    ASSERT_TRUE(stream.try_lock_shared());
    EXPECT_TRUE(lock_order::holds(kStream));
    stream.unlock_shared();
    // Taking the last of the four stripes shows that they carry the rank they were built with.
    ASSERT_TRUE(stripes[3].try_lock());
    EXPECT_TRUE(lock_order::holds(kSync));
    stripes[3].unlock();
    EXPECT_FALSE(lock_order::holds(kSync));
    for (std::size_t i = 0; i < stripes.size(); ++i)
        EXPECT_EQ(stripes[i].rank().level, kSync.level);
}

using LockOrderDeath = ::testing::Test;

// The lock held is a shared one, so readers too are bound by the order for whatever they take
// next.
TEST_F(LockOrderDeath, TakingALowerRankAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            lock_order::enable_checks();
            RankedSharedMutex state(kState);
            RankedMutex stream(kStream);
            ReaderLock a(state);
            MutexLock b(stream);
        },
        "lock order violation taking stream \\(rank 20\\) while holding state \\(rank 60\\)");
}

// The levels rise from 20 to 40, so nothing but the only_under() limit can cause this abort.
TEST_F(LockOrderDeath, TakingALimitedRankAboveItsLimitAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            lock_order::enable_checks();
            RankedMutex stream(kStream);
            RankedMutex view(kView);
            MutexLock a(stream);
            MutexLock b(view);
        },
        "lock order violation taking view");
}

// Two locks on one level have no order between them: two threads could take them in opposite order
// and wait for each other forever.
TEST_F(LockOrderDeath, TwoLocksOfOneRankAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            lock_order::enable_checks();
            RankedMutex a(kLeaf);
            RankedMutex b(kOtherLeaf);
            MutexLock la(a);
            MutexLock lb(b);
        },
        "a second lock of the same rank");
}

// A lock gained by a try counts in full for later blocking locks. Should the try fail, the child
// exits without printing the expected message and the test fails.
TEST_F(LockOrderDeath, ALowerRankUnderATryHeldLockAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            lock_order::enable_checks();
            RankedMutex state(kState);
            RankedMutex stream(kStream);
            if (!state.try_lock()) std::exit(2);
            MutexLock b(stream);
        },
        "lock order violation taking stream \\(rank 20\\) while holding state \\(rank 60\\)");
}

// expect_not_held() takes no lock itself; it aborts if the calling thread already holds the rank.
TEST_F(LockOrderDeath, APathThatMustNotRunUnderALockAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            lock_order::enable_checks();
            RankedMutex sync(kSync);
            MutexLock a(sync);
            lock_order::expect_not_held(kSync);
        },
        "must not run under sync");
}

TEST_F(LockOrderDeath, DebugBuildsAlwaysCheckAndReleaseBuildsOnlyOnceEnabled) {
    // The new process matters here: enable_checks() calls from earlier tests would otherwise still
    // be in force. The child exits with 1 if active() differs from what the build and the
    // environment imply, and with 0 once it gets through.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: nothing has enabled the checks yet (but the environment may).
    EXPECT_EXIT(
        {
            const bool by_environment = std::getenv("ORVANE_LOCK_ORDER_CHECKS") != nullptr;
            if (lock_order::active() != (lock_order::kAlwaysOn || by_environment)) std::exit(1);
            if (by_environment) std::exit(0);
            if (!lock_order::kAlwaysOn) {
                // The same falling order, 60 then 20, aborts when checks are on. Here it must pass
                // unnoticed, and with a single thread it can't deadlock. With the variable set,
                // the child has already exited before this point.
                RankedMutex state(kState);
                RankedMutex stream(kStream);
                MutexLock a(state);
                MutexLock b(stream);  // unchecked
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvane::common
