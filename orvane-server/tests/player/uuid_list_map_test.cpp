/*
 * Runs UuidListMap beside a std::map through one long seeded sequence of random operations and
 * demands the same answers after each step, then pins erasure on tiny maps where the outcome can
 * be followed by hand. The fixed seed makes a failure repeat at the same step. Size and the key
 * just used are compared on each step, the full contents only on every 500th.
 */
#include "orvane/server/uuid_list_map.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace orvane::server {
namespace {

common::Uuid uuid_of(int n) {
    return common::Uuid::from_u64s(0x0D12E4A2, static_cast<unsigned>(n));
}

// Answers as an ordinary map through any run of inserts, overwrites and erases,
// whose swaps move entries inside the flat array.
TEST(UuidListMap, AnswersAsAMapThroughInsertsAndErases) {
    std::mt19937 rng(20261227);
    UuidListMap<int> flat;
    std::map<common::Uuid, int> model;
    for (int step = 0; step < 20000; ++step) {
        // 97 keys over 20000 steps come up about 200 times each, so overwrites and erases of
        // absent keys both occur.
        const int key = static_cast<int>(rng() % 97);
        const common::Uuid u = uuid_of(key);
        switch (rng() % 4) {
            case 0:
            case 1:
                EXPECT_EQ(flat.insert_or_assign(u, step), !model.contains(u));
                model[u] = step;
                break;
            case 2:
                EXPECT_EQ(flat.erase(u), model.erase(u));
                break;
            default:
                // An absent key has to start at zero, as in std::map, so both sides reach 1.
                flat[u] += 1;
                model[u] += 1;
                break;
        }
        ASSERT_EQ(flat.size(), model.size());
        ASSERT_EQ(flat.contains(u), model.contains(u));
        if (step % 500 == 0) {
            std::map<common::Uuid, int> walked(flat.begin(), flat.end());
            ASSERT_EQ(walked, model);
            for (const auto& [k, v] : model) ASSERT_EQ(*flat.find(k), v);
            // Keys run from 0 to 96, so 1000 was never inserted.
            EXPECT_EQ(flat.find(uuid_of(1000)), nullptr);
        }
    }
    flat.clear();
    EXPECT_TRUE(flat.empty());
    EXPECT_FALSE(flat.contains(uuid_of(3)));
    EXPECT_EQ(flat.begin(), flat.end());
}

TEST(UuidListMap, ErasingTheLastOrOnlyEntryLeavesTheRestFindable) {
    UuidListMap<int> flat;
    flat.insert_or_assign(uuid_of(1), 10);
    EXPECT_EQ(flat.erase(uuid_of(1)), 1U);
    EXPECT_EQ(flat.erase(uuid_of(1)), 0U);
    for (int i = 0; i < 3; ++i) flat.insert_or_assign(uuid_of(i), i);
    EXPECT_EQ(flat.erase(uuid_of(2)), 1U);  // the last slot: nothing moves
    EXPECT_EQ(flat.erase(uuid_of(0)), 1U);  // the first slot: the last moves into it
    ASSERT_EQ(flat.size(), 1U);
    EXPECT_EQ(flat.begin()->first, uuid_of(1));
    EXPECT_EQ(*flat.find(uuid_of(1)), 1);
}

}  // namespace
}  // namespace orvane::server
