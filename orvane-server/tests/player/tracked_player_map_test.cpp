#include "orvane/server/tracked_player_map.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>

#include "player_fixture.hpp"

namespace orvane::server {
namespace {

common::Uuid uuid_of(int n) {
    return common::Uuid::from_u64s(0x0D12E4A2, static_cast<unsigned>(n));
}

// Answers as an ordinary map, size mirror included, through any run of
// inserts, erases by key and by iterator, and walks that erase as they go;
// each entry keeps the record it was linked with while swaps move it.
TEST(TrackedPlayerMap, AnswersAsAMapAndKeepsEachEntrysRecord) {
    std::vector<std::shared_ptr<ConnectedPlayer>> records;
    for (int i = 0; i < 5; ++i)
        records.push_back(make_test_player("Orvane" + std::to_string(i), i + 1).player);
    const auto record_for = [&](int key) { return records[static_cast<std::size_t>(key % 5)]; };
    std::atomic<std::uint32_t> mirror{0};
    TrackedPlayerMap flat(&mirror);
    std::map<common::Uuid, std::pair<int, int>> model;  // uuid -> (entity id, key)
    std::mt19937 rng(20261228);
    for (int step = 0; step < 20000; ++step) {
        const int key = static_cast<int>(rng() % 89);
        const common::Uuid u = uuid_of(key);
        switch (rng() % 5) {
            case 0:
            case 1: {
                const bool added = flat.emplace(u, types::EntityId(step), record_for(key)).second;
                EXPECT_EQ(added, !model.contains(u));
                model.try_emplace(u, step, key);
                break;
            }
            case 2:
                EXPECT_EQ(flat.erase(u), model.erase(u));
                break;
            case 3:
                if (auto it = flat.find(u); it != flat.end()) {
                    flat.erase(it);
                    model.erase(u);
                }
                break;
            default:
                // A walk that drops every entry of one parity as it goes.
                for (auto it = flat.begin(); it != flat.end();) {
                    if (it->second.raw() % 2 == step % 2) {
                        model.erase(it->first);
                        it = flat.erase(it);
                    } else {
                        ++it;
                    }
                }
                break;
        }
        ASSERT_EQ(flat.size(), model.size());
        ASSERT_EQ(mirror.load(), model.size());
        ASSERT_EQ(flat.contains(u), model.contains(u));
        if (step % 250 == 0) {
            std::map<common::Uuid, int> walked;
            for (auto it = flat.begin(); it != flat.end(); ++it) {
                walked[it->first] = it->second.raw();
                const int k = model.at(it->first).second;
                ASSERT_EQ(flat.record(it).lock(), record_for(k));
            }
            ASSERT_EQ(walked.size(), model.size());
            for (const auto& [k, v] : model) {
                ASSERT_EQ(walked.at(k), v.first);
                ASSERT_EQ(flat.find(k)->second.raw(), v.first);
            }
            EXPECT_EQ(flat.find(uuid_of(1000)), flat.end());
        }
    }
    const auto taken = flat.take();
    EXPECT_EQ(taken.size(), model.size());
    EXPECT_TRUE(flat.empty());
    EXPECT_EQ(mirror.load(), 0U);
    EXPECT_FALSE(flat.contains(uuid_of(3)));
}

// Entries given without a record (assigned, or made by index) have none; a
// record that is gone reads as expired.
TEST(TrackedPlayerMap, EntriesWithoutALiveRecordReadAsEmpty) {
    std::atomic<std::uint32_t> mirror{0};
    TrackedPlayerMap flat(&mirror);
    flat = {{uuid_of(1), types::EntityId(2)}, {uuid_of(2), types::EntityId(3)}};
    flat[uuid_of(3)] = types::EntityId(4);
    {
        auto record = make_test_player("Orvane", 5).player;
        flat.emplace(uuid_of(4), types::EntityId(5), record);
        EXPECT_EQ(flat.record(flat.find(uuid_of(4))).lock(), record);
        flat.emplace(uuid_of(1), types::EntityId(9), record);  // already there: left as it was
    }
    EXPECT_EQ(mirror.load(), 4U);
    EXPECT_EQ(flat.find(uuid_of(1))->second, types::EntityId(2));
    for (auto it = flat.begin(); it != flat.end(); ++it)
        EXPECT_EQ(flat.record(it).lock(), nullptr) << it->second.raw();
}

// Each count starts at zero, also on a slot a gone count left, and no two
// live counts share a slot.
TEST(DenseCount, LiveCountsHaveTheirOwnZeroedSlots) {
    std::vector<std::unique_ptr<DenseCount>> counts;
    for (int i = 0; i < 3000; ++i) counts.push_back(std::make_unique<DenseCount>());
    std::set<const void*> slots;
    for (const auto& c : counts) {
        EXPECT_EQ(c->load(), 0U);
        EXPECT_TRUE(slots.insert(c->get()).second);
        c->get()->store(7);
    }
    counts[1].reset();
    auto again = std::make_unique<DenseCount>();
    EXPECT_EQ(again->load(), 0U);
    EXPECT_EQ(slots.count(again->get()), 1U);  // the freed slot came back
    EXPECT_EQ(counts[0]->load(), 7U);
}

// A count's full bit is up exactly while its map holds the cap or more,
// through every kind of change, and a slot handed out again starts down.
TEST(DenseCount, FullBitFollowsTheMapAcrossTheCap) {
    const auto full = [](const DenseCount& c) {
        return ((DenseCount::full_word(c.index() / 64) >> (c.index() % 64)) & 1U) != 0;
    };
    auto count = std::make_unique<DenseCount>();
    DenseCount beside;  // a neighbour's bit is left alone
    auto map = std::make_unique<TrackedPlayerMap>(*count, 3);
    EXPECT_FALSE(full(*count));
    struct Op {
        const char* name;
        void (*run)(TrackedPlayerMap&);
        bool full;
    };
    const Op ops[] = {
        {"two",
         [](TrackedPlayerMap& m) {
             m.emplace(uuid_of(1), types::EntityId(1));
             m.emplace(uuid_of(2), types::EntityId(2));
         },
         false},
        {"the third", [](TrackedPlayerMap& m) { m.emplace(uuid_of(3), types::EntityId(3)); }, true},
        {"one already there",
         [](TrackedPlayerMap& m) { m.emplace(uuid_of(3), types::EntityId(3)); }, true},
        {"a fourth", [](TrackedPlayerMap& m) { m[uuid_of(4)] = types::EntityId(4); }, true},
        {"one off by key", [](TrackedPlayerMap& m) { m.erase(uuid_of(4)); }, true},
        {"one off by iterator", [](TrackedPlayerMap& m) { m.erase(m.begin()); }, false},
        {"back to three", [](TrackedPlayerMap& m) { m.emplace(uuid_of(5), types::EntityId(5)); },
         true},
        {"all taken", [](TrackedPlayerMap& m) { (void)m.take(); }, false},
        {"refilled",
         [](TrackedPlayerMap& m) {
             m = TrackedPlayerMap::Map{{uuid_of(6), types::EntityId(6)},
                                       {uuid_of(7), types::EntityId(7)},
                                       {uuid_of(8), types::EntityId(8)}};
         },
         true},
        {"cleared", [](TrackedPlayerMap& m) { m.clear(); }, false},
        {"full again",
         [](TrackedPlayerMap& m) {
             for (int i = 10; i < 14; ++i) m.emplace(uuid_of(i), types::EntityId(i));
         },
         true},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        op.run(*map);
        EXPECT_EQ(full(*count), op.full);
        EXPECT_EQ(count->load(), map->size());
        EXPECT_FALSE(full(beside));
    }
    const std::uint32_t slot = count->index();
    map.reset();
    count.reset();  // gone with its bit up
    DenseCount again;
    EXPECT_EQ(again.index(), slot);
    EXPECT_FALSE(full(again));
}

}  // namespace
}  // namespace orvane::server
