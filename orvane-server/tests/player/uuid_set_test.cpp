#include "orvane/server/uuid_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace orvane::server {
namespace {

common::Uuid uuid_of(unsigned most, unsigned least) {
    return common::Uuid::from_u64s(most, least);
}

std::set<common::Uuid> walked(const UuidSet& set) {
    std::set<common::Uuid> out;
    for (const auto& u : set) EXPECT_TRUE(out.insert(u).second) << "walked twice";
    return out;
}

// Answers as an ordinary set through any run of inserts, repeats and erases,
// and walks each entry once.
TEST(UuidSet, AnswersAsASetThroughInsertsAndErases) {
    std::mt19937 rng(20261228);
    UuidSet flat;
    std::set<common::Uuid> model;
    for (int step = 0; step < 20000; ++step) {
        // Keys that differ in either half, and the nil uuid.
        const common::Uuid u = uuid_of(rng() % 5, rng() % 31);
        if (rng() % 3 != 0) {
            ASSERT_EQ(flat.insert(u), model.insert(u).second);
        } else {
            ASSERT_EQ(flat.erase(u), model.erase(u));
        }
        ASSERT_EQ(flat.size(), model.size());
        ASSERT_EQ(flat.contains(u), model.contains(u));
    }
    EXPECT_EQ(walked(flat), model);
    // Many at once, repeating each other and what the set holds.
    std::vector<common::Uuid> more;
    for (int i = 0; i < 300; ++i) more.push_back(uuid_of(rng() % 7, rng() % 37));
    flat.insert_all(more);
    model.insert(more.begin(), more.end());
    EXPECT_EQ(walked(flat), model);
    // Emptied again in a random order, every remaining entry still found.
    std::vector<common::Uuid> order(model.begin(), model.end());
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(flat.erase(order[i]), 1U);
        ASSERT_EQ(flat.erase(order[i]), 0U);
        for (std::size_t k = i + 1; k < order.size(); ++k) ASSERT_TRUE(flat.contains(order[k]));
    }
    EXPECT_TRUE(flat.empty());
    flat.insert_all(more);
    flat.clear();
    EXPECT_TRUE(flat.empty());
    EXPECT_FALSE(flat.contains(*model.begin()));
}

}  // namespace
}  // namespace orvane::server
