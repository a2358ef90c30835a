// Sharded concurrent map and set: single-thread semantics and concurrent use.
#include "orvane/common/sharded_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "orvane/common/uuid.hpp"

namespace orvane::common {
namespace {

// Exercises the sharded map and set first from one thread, then from several. Single-thread tests
// fix what each operation returns and how many entries it leaves; the threaded ones check that no
// update is lost, that changes are visible after a hand-off between threads, and that an insert is
// won once. Callbacks run while their shard is locked, so lock ranks are tested as well.
TEST(ShardedMap, BasicOperations) {
    ShardedMap<std::string, int> m(4);
    EXPECT_TRUE(m.empty());
    EXPECT_TRUE(m.insert("a", 1));
    EXPECT_FALSE(m.insert("a", 2));  // existing value stays
    EXPECT_EQ(m.get("a"), 1);
    EXPECT_TRUE(m.insert_or_assign("b", 5));
    EXPECT_FALSE(m.insert_or_assign("b", 6));
    EXPECT_EQ(m.get("b"), 6);
    EXPECT_EQ(m.get("zz"), std::nullopt);
    EXPECT_TRUE(m.contains("a"));
    EXPECT_EQ(m.size(), 2u);

    EXPECT_TRUE(m.with_value("a", [](int& v) { v += 10; }));
    EXPECT_FALSE(m.with_value("zz", [](int& v) { v += 10; }));
    // 1 was inserted and 10 added in place, so doubling 11 gives 22. The callback's result comes
    // back in an optional, empty when the key is absent.
    EXPECT_EQ(m.with_value_shared("a", [](const int& v) { return v * 2; }), 22);
    EXPECT_EQ(m.with_value_shared("zz", [](const int& v) { return v * 2; }), std::nullopt);
    // The first callback supplies a value only when the key is missing, and the second then runs
    // in both cases: 100 becomes 101, and the next call ignores its 0 and goes on to 102.
    EXPECT_EQ(m.with_value_or_insert("c", [] { return 100; }, [](int& v) { return ++v; }), 101);
    EXPECT_EQ(m.with_value_or_insert("c", [] { return 0; }, [](int& v) { return ++v; }), 102);

    auto snap = m.snapshot();
    // Entries come out in shard and hash order, so they are sorted before comparing.
    std::sort(snap.begin(), snap.end());
    EXPECT_EQ(snap, (std::vector<std::pair<std::string, int>>{{"a", 11}, {"b", 6}, {"c", 102}}));
    auto keys = m.keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));

    m.for_each_mut([](const std::string&, int& v) { v = -v; });
    int sum = 0;
    m.for_each([&](const std::string&, const int& v) { sum += v; });
    // The negated 11, 6 and 102 add up to -119.
    EXPECT_EQ(sum, -119);

    // remove hands back the value it took out, here already negated, while erase only tells
    // whether something was there.
    EXPECT_EQ(m.remove("b"), -6);
    EXPECT_EQ(m.remove("b"), std::nullopt);
    EXPECT_TRUE(m.erase("a"));
    EXPECT_FALSE(m.erase("a"));
    m.clear();
    EXPECT_TRUE(m.empty());
}

TEST(ShardedMap, RetainAndRemoveIf) {
    ShardedMap<int, int> m(3);
    for (int i = 0; i < 100; ++i) m.insert(i, i * i);
    // Both calls return the number of entries removed, though their predicates have opposite
    // senses: remove_if drops what matches, retain keeps it. From 100 entries, 50 even keys go,
    // then 5 small squares, leaving 45.
    EXPECT_EQ(m.remove_if([](const int& k, int&) { return k % 2 == 0; }), 50u);
    EXPECT_EQ(m.retain([](const int&, int& v) { return v > 100; }), 5u);  // 1, 9, 25, 49, 81 go
    EXPECT_EQ(m.size(), 45u);
    EXPECT_FALSE(m.contains(2));
    EXPECT_FALSE(m.contains(9));
    EXPECT_TRUE(m.contains(11));
}

// Lookups in an empty shard skip its lock: every way an entry comes or goes
// must leave them answering as the map holds it.
TEST(ShardedMap, LookupsFollowEveryWayAnEntryComesAndGoes) {
    using Map = ShardedMap<int, int>;
    // Each way in is paired with each way out, 15 combinations, so an operation that forgets to
    // update what the lock-free check reads shows up by name in the trace.
    const std::vector<std::pair<const char*, std::function<void(Map&, int)>>> comes{
        {"insert", [](Map& m, int k) { m.insert(k, k); }},
        {"insert_or_assign", [](Map& m, int k) { m.insert_or_assign(k, k); }},
        {"with_value_or_insert",
         [](Map& m, int k) { m.with_value_or_insert(k, [k] { return k; }, [](int&) {}); }},
    };
    const std::vector<std::pair<const char*, std::function<void(Map&, int)>>> goes{
        {"erase", [](Map& m, int k) { m.erase(k); }},
        {"remove", [](Map& m, int k) { (void)m.remove(k); }},
        {"remove_if", [](Map& m, int k) { m.remove_if([k](int key, int&) { return key == k; }); }},
        {"retain", [](Map& m, int k) { m.retain([k](int key, int&) { return key != k; }); }},
        {"clear", [](Map& m, int) { m.clear(); }},
    };
    for (const auto& [come_name, come] : comes) {
        for (const auto& [go_name, go] : goes) {
            SCOPED_TRACE(std::string(come_name) + " then " + go_name);
            Map m(1);  // one shard: both keys share it
            EXPECT_FALSE(m.contains(7));
            come(m, 7);
            EXPECT_TRUE(m.contains(7));
            EXPECT_EQ(m.get(7), 7);
            EXPECT_EQ(m.size(), 1u);
            // A second key keeps the shard occupied when 7 goes, so the first removal tests a
            // shard with entries left and the second one that becomes empty.
            come(m, 8);
            go(m, 7);
            EXPECT_FALSE(m.contains(7));
            EXPECT_EQ(m.get(7), std::nullopt);
            // clear has already taken 8 along with 7.
            if (std::string_view(go_name) != "clear") {
                EXPECT_TRUE(m.contains(8));  // the shard is not empty yet
                go(m, 8);
            }
            EXPECT_FALSE(m.contains(8));
            EXPECT_TRUE(m.empty());
            come(m, 7);  // and it fills again
            EXPECT_TRUE(m.contains(7));
            EXPECT_EQ(m.size(), 1u);
        }
    }
}

// A lookup made after an insert or erase it has heard of sees it, also
// through the lock-free answer of an empty shard.
TEST(ShardedMap, ALookupAfterAHandOffSeesTheChange) {
    ShardedMap<int, int> m(4);
    ShardedSet<int> s(4);
    // Turn marker between the two threads: 2i+1 means that i has been inserted, 2i+2 that the
    // reader has finished looking at it.
    std::atomic<int> step{0};
    constexpr int kRounds = 2000;
    std::thread reader([&] {
        for (int i = 0; i < kRounds; ++i) {
            while (step.load(std::memory_order_acquire) != 2 * i + 1) std::this_thread::yield();
            ASSERT_TRUE(m.contains(i));
            ASSERT_EQ(m.get(i), i);
            ASSERT_TRUE(s.contains(i));
            step.store(2 * i + 2, std::memory_order_release);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        m.erase(i - 1);
        s.erase(i - 1);
        m.insert(i, i);
        s.insert(i);
        // This release store pairs with the reader's acquire load, so the inserts happen before
        // its lookups. A lookup that still answers from an outdated empty state is then an error
        // of the map, not a race in the test.
        step.store(2 * i + 1, std::memory_order_release);
        while (step.load(std::memory_order_acquire) != 2 * i + 2) std::this_thread::yield();
        // The reader is waiting for the next round by now, so the erase cannot disturb its checks.
        m.erase(i);
        s.erase(i);
        EXPECT_FALSE(m.contains(i));
        EXPECT_FALSE(s.contains(i));
    }
    reader.join();
    EXPECT_TRUE(m.empty());
    EXPECT_TRUE(s.empty());
}

TEST(ShardedMap, ZeroShardsMeansOne) {
    // A count of zero is raised to one, since a key needs some shard to live in.
    ShardedMap<Uuid, std::string> m(0);
    EXPECT_EQ(m.shard_count(), 1u);
    EXPECT_TRUE(m.insert(Uuid::name_based_md5("x"), "x"));
    EXPECT_EQ(m.get(Uuid::name_based_md5("x")), "x");
}

TEST(ShardedMap, InstancesGetTheirOwnSeed) {
    const auto a = detail::next_hash_seed();
    const auto b = detail::next_hash_seed();
    EXPECT_NE(a, b);
    // Sequential keys still spread over every shard.
    ShardedMap<int, int> m(8);
    for (int i = 0; i < 800; ++i) m.insert(i, i);
    EXPECT_EQ(m.size(), 800u);
    // The spread is measured on a hasher built here from seed a, not read out of the map.
    const detail::SeededHash<int, std::hash<int>> seeded{{}, a};
    std::vector<int> per_shard(8);
    for (int i = 0; i < 800; ++i) ++per_shard[detail::shard_index(seeded(i), 8)];
    // An even spread would put 100 of the 800 keys in each shard; the bound of 50 leaves room for
    // chance.
    EXPECT_GT(*std::min_element(per_shard.begin(), per_shard.end()), 50);
}

TEST(ShardedMap, ConcurrentWritersAndReaders) {
    ShardedMap<int, long> m(8);
    constexpr int threads = 8;
    constexpr int per_thread = 2000;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            m.for_each([](const int& k, const long& v) {
                // Key -1 is the shared counter and does not follow the rule that a value is its
                // key plus one.
                if (k >= 0) {
                    ASSERT_EQ(v, k + 1);
                }
            });
            (void)m.size();
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                // Writers use disjoint ranges, thread 1 starting at 2000, so only the counter key
                // is contended.
                const int key = t * per_thread + i;
                m.insert(key, key + 1);
                // Shared counter key updated by everyone under the shard lock.
                m.with_value_or_insert(-1, [] { return 0L; }, [](long& v) { ++v; });
                if (i % 3 == 0) m.erase(key);
            }
        });
    }
    for (auto& w : writers) w.join();
    // Set only after the writers are joined, so that the reader can overlap their whole run.
    stop = true;
    reader.join();
    // 8 threads add 2000 each. A total below 16000 would mean that an increment was lost.
    EXPECT_EQ(m.get(-1), threads * per_thread);
    std::size_t expected = 0;
    for (int i = 0; i < per_thread; ++i)
        if (i % 3 != 0) ++expected;
    // Of 2000 keys per thread, 667 are divisible by 3 and erased, leaving 1333; eight threads and
    // the counter key make 10665.
    EXPECT_EQ(m.size(), expected * threads + 1);
}

// A callback runs under its shard's ranked lock: the default rank comes after
// every component's locks, a named one where its owner puts it.
TEST(ShardedMap, CallbacksRunUnderTheShardsRank) {
    lock_order::enable_checks();
    // Static, so that the lambdas below can name it without a capture.
    static constexpr LockRank kIndex{1205, "index"};
    ShardedMap<int, int> plain;
    ShardedMap<int, int> ranked(kIndex);
    ShardedSet<int> set(kIndex);
    plain.insert(1, 1);
    ranked.insert(1, 1);
    set.insert(1);
    EXPECT_TRUE(plain.with_value(1, [](int&) { EXPECT_TRUE(lock_order::holds(kShardRank)); }));
    EXPECT_TRUE(ranked.with_value_shared(1, [](const int&) {
        EXPECT_TRUE(lock_order::holds(kIndex));
        EXPECT_FALSE(lock_order::holds(kShardRank));
    }));
    set.for_each([](int) { EXPECT_TRUE(lock_order::holds(kIndex)); });
    // Under a named lower rank, a default-ranked map may still be used.
    ranked.for_each([&](int, int) { EXPECT_TRUE(plain.contains(1)); });
    // No lock may outlive the call that took it, nested use included.
    EXPECT_EQ(lock_order::held_count(), 0u);
}

TEST(ShardedSet, Operations) {
    ShardedSet<std::string> s(5);
    EXPECT_TRUE(s.insert("x"));
    EXPECT_FALSE(s.insert("x"));
    EXPECT_TRUE(s.insert("y"));
    EXPECT_TRUE(s.contains("x"));
    EXPECT_EQ(s.size(), 2u);
    auto snap = s.snapshot();
    std::sort(snap.begin(), snap.end());
    EXPECT_EQ(snap, (std::vector<std::string>{"x", "y"}));
    // As with the map, the result counts what was removed, not what was kept.
    EXPECT_EQ(s.retain([](const std::string& k) { return k == "y"; }), 1u);
    EXPECT_FALSE(s.contains("x"));
    EXPECT_TRUE(s.erase("y"));
    EXPECT_FALSE(s.erase("y"));
    EXPECT_TRUE(s.empty());
}

TEST(ShardedSet, ConcurrentInsertsCountOnce) {
    ShardedSet<int> s(7);
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3000; ++i)
                if (s.insert(i)) ++wins;
            s.remove_if([](const int& k) { return k >= 2900; });
        });
    }
    for (auto& t : threads) t.join();
    // Keys below 2900 are won once each. The top 100 may be won again after another thread's
    // remove_if has dropped them, so the total is at least 3000 and not exactly that.
    EXPECT_GE(wins.load(), 3000);
    s.remove_if([](const int& k) { return k >= 2900; });
    EXPECT_EQ(s.size(), 2900u);
}

}  // namespace
}  // namespace orvane::common
