// Recent world changes: places, breaks, caps, pruning and refused placements.
#include "engine_fixture.hpp"

namespace {

using namespace orvane::anticheat;
using namespace orvane::anticheat::testing;
using orvane::types::BlockPos;

std::size_t entries(const RecentWorldPlaces& store, std::string_view world) {
    auto shard = store.world_shard(world);
    if (!shard) return 0;
    std::shared_lock lock(shard->mutex);
    return shard->entries.size();
}

TEST(RecentChanges, LaterPlaceReplacesAndPruneRetiresTheShard) {
    RecentWorldPlaces places;
    const BlockPos pos{1, 64, 1};
    record_places(places, "dz_arena", std::span(&pos, 1), 1000);
    record_places(places, "dz_arena", std::span(&pos, 1), 2000);
    {
        auto shard = places.world_shard("dz_arena");
        ASSERT_TRUE(shard);
        std::shared_lock lock(shard->mutex);
        EXPECT_EQ(shard->entries.at(pos), 2000U);
    }
    places.maybe_prune(3600);
    EXPECT_FALSE(places.world_shard("dz_arena"));
    EXPECT_EQ(places.total_entries(), 0U);
}

TEST(RecentChanges, BatchesAndShardsAreCapped) {
    RecentWorldPlaces places;
    std::vector<BlockPos> batch;
    for (int i = 0; i < 600; ++i) batch.push_back({i, 64, 0});
    record_places(places, "dz_arena", batch, 1000);
    EXPECT_EQ(entries(places, "dz_arena"), 512U);

    RecentWorldPlaces full;
    std::vector<BlockPos> old;
    for (int i = 0; i < 4090; ++i) old.push_back({i, 10, 0});
    for (std::size_t i = 0; i < old.size(); i += 512)
        record_places(full, "w",
                      std::span(old).subspan(i, std::min<std::size_t>(512, old.size() - i)), 100);
    std::vector<BlockPos> fresh;
    for (int i = 0; i < 6; ++i) fresh.push_back({i, 20, 0});
    record_places(full, "w", fresh, 1000);
    EXPECT_EQ(entries(full, "w"), 4096U);
    const BlockPos extra{0, 30, 0};
    record_places(full, "w", std::span(&extra, 1), 1000);
    EXPECT_EQ(entries(full, "w"), 4096U);  // full: a new position is ignored
    std::vector<BlockPos> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({i, 40, 0});
    record_places(full, "w", ten, 1700);  // the 4090 old ones are past 1500 ms
    EXPECT_EQ(entries(full, "w"), 16U);
}

TEST(RecentChanges, AirBreaksRecordNothingAndBreakersAreKept) {
    RecentWorldBreaks breaks;
    std::vector<std::pair<BlockPos, std::uint16_t>> air(512, {BlockPos{0, 64, 0}, 0});
    air.push_back({BlockPos{1, 64, 0}, 1 << 4});
    record_breaks(breaks, "w", air, 1000, std::nullopt);
    EXPECT_EQ(breaks.total_entries(), 0U);
    EXPECT_FALSE(breaks.world_shard("w"));
    const std::pair<BlockPos, std::uint16_t> stone{BlockPos{2, 64, 0}, 1 << 4};
    record_breaks(breaks, "w", std::span(&stone, 1), 1000, player_id(3));
    auto shard = breaks.world_shard("w");
    ASSERT_TRUE(shard);
    std::shared_lock lock(shard->mutex);
    EXPECT_EQ(shard->entries.at(stone.first).breaker, player_id(3));
    EXPECT_EQ(shard->entries.at(stone.first).state, 16);
}

TEST(RecentChanges, PrunesAtMostTwiceASecond) {
    RecentWorldPlaces places;
    const BlockPos a{1, 1, 1};
    const BlockPos b{2, 2, 2};
    record_places(places, "w", std::span(&a, 1), 1000);
    places.maybe_prune(2000);
    record_places(places, "w", std::span(&b, 1), 2100);
    places.maybe_prune(3400);  // 1400 ms after the last prune but a is 2400 ms old
    EXPECT_EQ(entries(places, "w"), 1U);
    record_places(places, "w", std::span(&a, 1), 3450);
    places.maybe_prune(3800);  // within 500 ms of the last prune: nothing
    EXPECT_EQ(entries(places, "w"), 2U);
}

class RefusedPlaces : public EngineTest {};

TEST_F(RefusedPlaces, RepeatsKeepTheFirstTimeAndSixteenAreKept) {
    engine->on_cancelled_block_place(steve, BlockPos{0, 0, 0}, 2000);
    engine->on_cancelled_block_place(steve, BlockPos{0, 0, 0}, 3499);
    state_do([](PlayerCheckData& p) {
        ASSERT_EQ(p.cancelled_places.size(), 1U);
        EXPECT_EQ(p.cancelled_places[0].second, 2000U);
        EXPECT_EQ(p.last_packet_ms, 3499U);
    });
    for (int i = 1; i <= 16; ++i) engine->on_cancelled_block_place(steve, BlockPos{i, 0, 0}, 4000);
    state_do([](PlayerCheckData& p) {
        EXPECT_EQ(p.cancelled_places.size(), 16U);
        EXPECT_EQ(p.cancelled_places.front().first.x, 1);
    });
}

}  // namespace
