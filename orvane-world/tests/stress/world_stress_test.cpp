// Many threads reading, writing, loading, unloading and saving the same
// chunks at once. Run under ThreadSanitizer too (the "stress" label).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/anvil.hpp"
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
// each wrote is known; unloaders and savers race them. No write may be lost,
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

}  // namespace
}  // namespace orvane::world
