// Many threads reading, writing, loading, unloading and saving the same
// chunks at once. Run under ThreadSanitizer too (the "stress" label).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/anvil.hpp"
#include "orvane/world/detail/sharded_table.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world {
namespace {

using types::BlockPos;

// Counts how often each position is generated, over a flat world.
class CountingGenerator final : public WorldGenerator {
public:
    Chunk generate_chunk(std::int32_t x, std::int32_t z) const override {
        {
            std::lock_guard lock(mutex_);
            ++counts_[{x, z}];
        }
        return flat_.generate_chunk(x, z);
    }
    std::string_view level_type() const override { return flat_.level_type(); }
    types::Location spawn_location() const override { return flat_.spawn_location(); }
    bool is_empty_void() const override { return false; }

    std::map<std::pair<int, int>, int> counts() const {
        std::lock_guard lock(mutex_);
        return counts_;
    }

private:
    FlatGenerator flat_;
    mutable std::mutex mutex_;
    mutable std::map<std::pair<int, int>, int> counts_;
};

constexpr int kArea = 4;  // chunks 0..3 on both axes

std::shared_ptr<World> make_world(const std::filesystem::path& dir,
                                  std::shared_ptr<WorldGenerator> generator) {
    return World::create("stress", std::move(generator), AnvilStorage(dir),
                         types::Difficulty::Normal, types::Dimension::Overworld);
}

TEST(WorldStress, ConcurrentFirstLoadsLoadEachPositionOnce) {
    testkit::TempDir dir;
    auto generator = std::make_shared<CountingGenerator>();
    auto world = make_world(dir.path(), generator);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kArea * kArea; ++i) {
                const int n = (i + t) % (kArea * kArea);
                ASSERT_TRUE(world->get_or_load_chunk(n % kArea, n / kArea).has_value());
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    const auto counts = generator->counts();
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(kArea * kArea));
    for (const auto& [pos, n] : counts) EXPECT_EQ(n, 1) << pos.first << "," << pos.second;
}

// Writers own disjoint block positions inside shared chunks, so the last value
// each wrote is known; unloaders, savers and view-edge touches race them. No write may be lost,
// in memory or on disk.
TEST(WorldStress, WritesSurviveConcurrentUnloadsAndSaves) {
    testkit::TempDir dir;
    auto world = make_world(dir.path(), std::make_shared<FlatGenerator>());
    constexpr int kWriters = 6;
    constexpr int kWritesPerWriter = 600;
    std::vector<std::map<std::tuple<int, int, int>, std::uint16_t>> expected(kWriters);
    std::atomic<bool> done{false};

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            std::mt19937 rng(static_cast<unsigned>(w) * 7919u + 1);
            for (int i = 0; i < kWritesPerWriter; ++i) {
                // Column x = w inside each chunk keeps writers apart.
                const int cx = static_cast<int>(rng() % kArea),
                          cz = static_cast<int>(rng() % kArea);
                const int x = cx * 16 + w, z = cz * 16 + static_cast<int>(rng() % 16);
                const int y = 10 + static_cast<int>(rng() % 40);
                const auto state = static_cast<std::uint16_t>((1 + rng() % 5) << 4);
                world->set_block(BlockPos{x, y, z}, state);
                expected[static_cast<std::size_t>(w)][{x, y, z}] = state;
            }
        });
    }
    auto background = [&](auto&& step) {
        threads.emplace_back([&, step] {
            std::mt19937 rng(12345);
            while (!done.load()) step(rng);
        });
    };
    background([&](std::mt19937& rng) {
        (void)world->unload_chunk(static_cast<int>(rng() % kArea), static_cast<int>(rng() % kArea));
    });
    background([&](std::mt19937&) { (void)world->save_all_dirty(); });
    background([&](std::mt19937& rng) {
        const int x = static_cast<int>(rng() % (kArea * 16)),
                  z = static_cast<int>(rng() % (kArea * 16));
        (void)world->get_block(BlockPos{x, static_cast<int>(rng() % 64), z});
        (void)world->get_light_levels(BlockPos{x, 30, z});
    });
    background([&](std::mt19937& rng) {
        (void)world->get_or_load_chunk_payload_1_8_9(static_cast<int>(rng() % kArea),
                                                     static_cast<int>(rng() % kArea), true);
    });
    // A player's view edge: chunks touched and their revisions read, as unloads drop them.
    background([&](std::mt19937& rng) {
        const int x = static_cast<int>(rng() % kArea), z = static_cast<int>(rng() % kArea);
        world->touch_chunk(x, z);
        (void)world->get_chunk_revision(x, z);
    });

    for (int w = 0; w < kWriters; ++w) threads[static_cast<std::size_t>(w)].join();
    done = true;
    for (std::size_t i = kWriters; i < threads.size(); ++i) threads[i].join();

    for (const auto& owned : expected)
        for (const auto& [p, state] : owned)
            ASSERT_EQ(world->get_block(BlockPos{std::get<0>(p), std::get<1>(p), std::get<2>(p)}),
                      state);

    ASSERT_TRUE(world->save_all_dirty().has_value());
    auto reopened = make_world(dir.path(), std::make_shared<FlatGenerator>());
    for (const auto& owned : expected)
        for (const auto& [p, state] : owned)
            ASSERT_EQ(reopened->get_block(BlockPos{std::get<0>(p), std::get<1>(p), std::get<2>(p)}),
                      state);
}

// Readers that take no lock race writers that toggle blocks (one in a section
// of its own, so the section is made and dropped at every toggle), a writer
// that moves two blocks of one chunk on together in batches, and an unloader.
// A reader sees one of the values written, never a torn or freed one, and the
// two batched blocks never run backwards against each other (nor apart in one
// box read).
TEST(WorldStress, UnlockedReadsSeeWholeBlocksThroughWritesUnloadsAndSectionSwaps) {
    testkit::TempDir dir;
    auto world = make_world(dir.path(), std::make_shared<FlatGenerator>());
    constexpr std::uint16_t kStone = 1 << 4, kGlass = 20 << 4, kGold = 41 << 4;
    constexpr int kToggles = 1500, kVersions = 1500;
    const BlockPos lone{5, 200, 9};                        // alone in its section
    const BlockPos shared{21, 100, 3};                     // its section stays
    const BlockPos first{40, 60, 40}, second{47, 61, 33};  // one chunk, one batch
    for (const auto& p : {lone, shared, first, second})
        ASSERT_TRUE(world->try_ensure_chunk_loaded(p.x >> 4, p.z >> 4).has_value());
    auto version = [](std::uint16_t state) { return state == 0 ? 0 : (state >> 4) - 256; };

    std::atomic<int> writers_left{3};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kToggles; ++i) world->set_block(lone, i % 2 == 0 ? kStone : 0);
        --writers_left;
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kToggles; ++i) world->set_block(shared, i % 2 == 0 ? kGlass : kGold);
        --writers_left;
    });
    threads.emplace_back([&] {
        for (int v = 1; v <= kVersions; ++v) {
            const auto state = static_cast<std::uint16_t>((256 + v) << 4);
            world->set_blocks_batch({{first, state}, {second, state}});
        }
        --writers_left;
    });
    threads.emplace_back([&] {
        std::mt19937 rng(7);
        while (writers_left.load() > 0) {
            const BlockPos p = std::array{lone, shared, first}[rng() % 3];
            (void)world->unload_chunk(p.x >> 4, p.z >> 4);
        }
    });
    for (int r = 0; r < 4; ++r) {
        threads.emplace_back([&, r] {
            while (writers_left.load() > 0 && !failed.load()) {
                const std::uint16_t a = world->get_block(lone);
                const std::uint16_t b = r % 2 == 0
                                            ? world->get_block(shared)
                                            : world->get_block_if_loaded(shared).value_or(kGlass);
                const int v1 = version(world->get_block(first));
                const int v2 = version(world->get_block_if_loaded(second).value_or(
                    static_cast<std::uint16_t>((256 + kVersions) << 4)));
                if ((a != 0 && a != kStone) || (b != 0 && b != kGlass && b != kGold) || v2 < v1 ||
                    v1 < 0 || v2 > kVersions) {
                    ADD_FAILURE() << "read " << a << " " << b << " versions " << v1 << " " << v2;
                    failed = true;
                }
            }
        });
    }
    // A box read without the lock sees both batched blocks from one write.
    threads.emplace_back([&] {
        std::array<std::uint16_t, 8 * 2 * 8> box{};
        while (writers_left.load() > 0 && !failed.load()) {
            world->sample_block_box(40, 60, 33, 8, 2, 8, box.data(), box.size());
            const int v1 = version(box[7 * 8]), v2 = version(box[(8 + 0) * 8 + 7]);
            if (v1 != v2 || v1 < 0 || v1 > kVersions) {
                ADD_FAILURE() << "box read versions " << v1 << " " << v2;
                failed = true;
            }
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(world->get_block(lone), 0);
    EXPECT_EQ(world->get_block(shared), kGold);
    EXPECT_EQ(world->get_block(first), (256 + kVersions) << 4);
    EXPECT_EQ(world->get_block(second), (256 + kVersions) << 4);
}

// Lookups of the chunk table race inserts, overwrites and removals over more
// keys than an index holds, so indexes are replaced all the time: a lookup
// finds a whole value of its own key or nothing, never another key's or a
// freed one.
TEST(WorldStress, TableLookupsRaceChurnAndIndexRebuilds) {
    for (const std::size_t shards : {std::size_t{1}, std::size_t{8}}) {
        detail::ShardedTable<types::ChunkPos, std::string> table(shards);
        constexpr int kKeys = 200, kSteps = 20000;
        auto text = [](const types::ChunkPos& p, int n) {
            return "Orvane chunk " + std::to_string(p.x) + "," + std::to_string(p.z) + " #" +
                   std::to_string(n);
        };
        auto key = [](std::uint32_t r) {
            return types::ChunkPos{static_cast<int>(r % kKeys) - 100, static_cast<int>(r % 7)};
        };
        std::atomic<int> writers_left{2};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (int w = 0; w < 2; ++w) {
            threads.emplace_back([&, w] {
                std::mt19937 rng(static_cast<unsigned>(w) + 11);
                for (int i = 0; i < kSteps; ++i) {
                    const types::ChunkPos p = key(rng());
                    if (rng() % 3 == 0)
                        table.erase_if(p, [](const std::string&) { return true; });
                    else
                        table.insert_or_assign(p, text(p, i));
                }
                --writers_left;
            });
        }
        for (int r = 0; r < 3; ++r) {
            threads.emplace_back([&, r] {
                std::mt19937 rng(static_cast<unsigned>(r) + 101);
                while (writers_left.load() > 0 && !failed.load()) {
                    const types::ChunkPos p = key(rng());
                    const std::string prefix = text(p, 0).substr(0, text(p, 0).size() - 1);
                    auto check = [&](const std::string& v) {
                        if (v.compare(0, prefix.size(), prefix) != 0) {
                            ADD_FAILURE() << "looked up " << prefix << ", found " << v;
                            failed = true;
                        }
                    };
                    table.visit(p, check);
                    if (auto v = table.get(p)) check(*v);
                }
            });
        }
        for (auto& t : threads) t.join();
    }
}

}  // namespace
}  // namespace orvane::world
