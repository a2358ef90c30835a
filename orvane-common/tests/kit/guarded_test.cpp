// Guarded values: access only through a guard, the guard's lock and its rank.
#include "orvane/common/guarded.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::common {
namespace {

constexpr LockRank kOuter{10, "outer"};
constexpr LockRank kInner{20, "inner"};

using SharedInt = Guarded<int, std::shared_mutex>;

TEST(Guarded, TheValueIsReachedThroughItsGuards) {
    // Arguments after the rank build the value in place, as a vector of three sevens and not the
    // list {3, 7}.
    Guarded<std::vector<int>> g(kInner, 3, 7);
    EXPECT_EQ(g.lock()->size(), 3U);
    // The temporary guard lives until the end of the statement, so the lock is free again before
    // the next line takes it.
    g.lock()->push_back(8);
    {
        auto v = g.lock();
        (*v)[0] = 1;
    }
    // Through a const reference the value can still be locked and read. By now the list is {1, 7,
    // 7, 8}: one element pushed, the first overwritten.
    const auto& cg = g;
    EXPECT_EQ((*cg.lock())[0], 1);
    EXPECT_EQ(cg.with_read([](const std::vector<int>& v) { return v.back(); }), 8);
    EXPECT_EQ(g.with_lock([](std::vector<int>& v) { return v.size(); }), 4U);
    EXPECT_EQ(g.rank().level, kInner.level);
}

TEST(Guarded, AGuardHoldsItsRankAndMovesWithIt) {
    lock_order::enable_checks();
    Guarded<int> g(kInner, 5);
    {
        auto a = g.lock();
        EXPECT_TRUE(lock_order::holds(kInner));
        // The move hands over the lock and its entry in the thread's record. Both guards end at
        // the same brace, so the emptied one must release nothing there.
        auto b = std::move(a);
        EXPECT_EQ(*b, 5);
        EXPECT_TRUE(lock_order::holds(kInner));
    }
    EXPECT_FALSE(lock_order::holds(kInner));
    auto c = g.lock();
    // An early unlock clears the rank at once, though c stays in scope; the lock at the end of
    // this test would otherwise meet its own thread's guard.
    c.unlock();
    EXPECT_FALSE(lock_order::holds(kInner));
    EXPECT_EQ(*g.lock(), 5);
}

TEST(Guarded, ReadersShareTheLock) {
    Guarded<std::string, std::shared_mutex> g(kInner, "DizEraz");
    auto mine = g.read();
    // Another thread reads while this one still holds its read guard.
    auto other = std::async(std::launch::async, [&] { return *g.lock_shared(); });
    // A reader that had to wait for `mine` would not be ready by the deadline, because `mine` is
    // held past this check.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "a second reader waited for the first";
    EXPECT_EQ(other.get(), "DizEraz");
    EXPECT_EQ(*mine, "DizEraz");
}

TEST(Guarded, WritersExcludeEachOther) {
    Guarded<long> counter(kInner, 0L);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // One guard covers both the read and the store. With a separate lock for each, two
                // threads could read the same number and one increment would vanish, leaving less
                // than 4 * 20000 = 80000.
                auto v = counter.lock();
                *v = *v + 1;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(*counter.lock(), long{kThreads} * kRounds);
}

TEST(Guarded, AWriteGuardWaitsOnAConditionWithTheLockReleased) {
    Guarded<int> g(kInner, 0);
    std::condition_variable cv;
    // Either thread may get the lock first. If 42 is stored before the wait begins, the predicate
    // is already true and the missed notification does no harm; if not, the wait must release the
    // lock or the producer could never store.
    std::thread producer([&] {
        *g.lock() = 42;
        cv.notify_all();
    });
    {
        auto v = g.lock();
        v.wait(cv, [&] { return *v == 42; });
        EXPECT_EQ(*v, 42);
    }
    producer.join();
}

// Both guards are alive at once, rank 10 first and then 20, and a shared guard obeys the same
// order as an exclusive one.
TEST(Guarded, NestedGuardsFollowTheOrder) {
    lock_order::enable_checks();
    Guarded<int> outer(kOuter, 1);
    Guarded<int, std::shared_mutex> inner(kInner, 2);
    auto a = outer.lock();
    auto b = inner.read();
    EXPECT_EQ(*a + *b, 3);
}

// Computes the flag from the value; here it is true while the list has elements.
struct NonEmpty {
    bool operator()(const std::vector<int>& v) const { return !v.empty(); }
};
using FlaggedList = FlaggedGuarded<std::vector<int>, NonEmpty>;

// The flag follows the value each write guard leaves, however the guard
// went: at the end of its scope, moved on, let go early or through with_lock.
TEST(FlaggedGuarded, EveryWriteGuardLeavesTheFlagOfItsValue) {
    // The flag is right from construction, before any write guard has existed: an empty list gives
    // false, two nines give true.
    FlaggedList empty(kInner);
    EXPECT_FALSE(empty.flagged());
    FlaggedList filled(kInner, 2, 9);
    EXPECT_TRUE(filled.flagged());

    // The lambdas capture nothing, so they convert to plain function pointers and get the list as
    // their argument.
    struct Step {
        const char* what;
        void (*write)(FlaggedList&);
        bool flagged;
    };
    const Step steps[] = {
        {"a push at the end of a statement", [](FlaggedList& g) { g.lock()->push_back(1); }, true},
        {"a clear in a scope",
         [](FlaggedList& g) {
             auto v = g.lock();
             v->clear();
         },
         false},
        {"a moved guard",
         [](FlaggedList& g) {
             auto a = g.lock();
             a->push_back(2);
             // The element pushed through a and the one pushed through b must both count, with the
             // flag settled by the guard that ends up owning the lock.
             auto b = std::move(a);
             b->push_back(3);
         },
         true},
        {"an early unlock",
         [](FlaggedList& g) {
             auto v = g.lock();
             v->clear();
             v.unlock();
         },
         false},
        {"with_lock", [](FlaggedList& g) { g.with_lock([](std::vector<int>& v) { v = {4}; }); },
         true},
        {"a guard that writes nothing", [](FlaggedList& g) { (void)g.lock(); }, true},
    };
    // One list runs through all the steps, so their order matters: {1}, {}, {2, 3}, {}, {4}, and
    // {4} again after the guard that writes nothing. Each expected flag differs from the one
    // before, except in that last step.
    FlaggedList g(kInner);
    for (const Step& s : steps) {
        s.write(g);
        EXPECT_EQ(g.flagged(), s.flagged) << s.what;
        // Checks the value itself as well, so a flag that matches the table but not the list is
        // still caught.
        EXPECT_EQ(g.with_read([](const std::vector<int>& v) { return !v.empty(); }), s.flagged)
            << s.what;
    }
}

// A flag that is a value: the size of the list, as the latest write guard left it.
struct Size {
    // The flag takes the type this returns, so it can carry a number instead of a bool.
    std::uint32_t operator()(const std::vector<int>& v) const {
        return static_cast<std::uint32_t>(v.size());
    }
};

TEST(FlaggedGuarded, AValuedFlagIsTheValueOfTheLatestWrite) {
    FlaggedGuarded<std::vector<int>, Size> g(kInner, 3, 7);
    EXPECT_EQ(g.flagged(), 3U);
    g.lock()->push_back(1);
    EXPECT_EQ(g.flagged(), 4U);
    {
        auto v = g.lock();
        v->clear();
        // The flag is read while this same thread holds the write guard, so flagged() can't be
        // waiting for that lock. It still says 4 although the list is already empty, and turns to
        // 0 when the guard goes.
        EXPECT_EQ(g.flagged(), 4U);  // the guard still holds it
    }
    EXPECT_EQ(g.flagged(), 0U);
}

TEST(GuardedDeath, TakingGuardsOutOfOrderAborts) {
    // The threadsafe style runs the statement in a freshly started process, so the checks are
    // switched on inside the statement. The expected text is a regular expression, hence the
    // escaped parentheses.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            lock_order::enable_checks();
            Guarded<int> outer(kOuter, 1);
            SharedInt inner(kInner, 2);
            auto b = inner.read();
            auto a = outer.lock();
        },
        "lock order violation taking outer \\(rank 10\\) while holding inner \\(rank 20\\)");
}

// Shared mode is no exception: two read guards on different objects of rank 20 abort just as two
// exclusive ones would.
TEST(GuardedDeath, ReadingTwiceAtOneRankAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            lock_order::enable_checks();
            SharedInt a(kInner, 1);
            SharedInt b(kInner, 2);
            auto ra = a.read();
            auto rb = b.read();
        },
        "a second lock of the same rank");
}

}  // namespace
}  // namespace orvane::common
