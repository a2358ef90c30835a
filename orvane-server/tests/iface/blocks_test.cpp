// Single block changes and batches on a wired server: who is sent what, how
// chunk groups are packed, what the anticheat records, and chest eviction.
#include <gtest/gtest.h>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/sim/containers.hpp"
#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Changes blocks through the interface, then reads what a joined player was sent and what the
// anticheat recorded. Most checks depend on draining the player first, so that the next drain
// holds just the packets the change caused. Several changes in one chunk travel as one packet, but
// a chest among them, or a single valid change, switches to one packet per block. A chest also has
// contents behind the block, so replacing it affects open windows and stored items too.
class Blocks : public WiredServer {};

constexpr types::BlockState kStone = types::BlockState::from_id_meta(1);
constexpr types::BlockState kChest = types::BlockState::from_id_meta(54);
constexpr types::BlockState kWater = types::BlockState::from_id_meta(9);

// 100 changes inside chunk (0, 0), above the flat ground.
std::vector<plugin::BlockChange> hundred_in_one_chunk(types::BlockState state) {
    std::vector<plugin::BlockChange> out;
    // Each index gets its own position, with x from 0 to 9 and y from 10 to 19: index 47 is x 7, y
    // 14, z 3. The tests rely on this to name a block by its index.
    for (int i = 0; i < 100; ++i) out.push_back({{i % 10, 10 + i / 10, 3}, state});
    return out;
}

TEST_F(Blocks, HundredBlocksInOneChunkArriveAsOneMultiBlockChange) {
    auto& a = join("Alice");
    a.drain();
    EXPECT_EQ(api->set_blocks_batch("world", hundred_in_one_chunk(kStone)), 100U);
    const auto got = a.drain();
    const auto multi = only<cb::MultiBlockChange>(got);
    ASSERT_EQ(multi.size(), 1U);
    EXPECT_EQ(multi[0].records.size(), 100U);
    // Record 1 is the block at x 1, z 3. The x goes in the upper four bits and z in the lower,
    // giving 19; swapped, it would be 49.
    EXPECT_EQ(multi[0].records[1].horizontal, (1 << 4) | 3);
    EXPECT_TRUE(only<cb::BlockChange>(got).empty());
    // The whole batch reaches the anticheat in the first recorded call, not block by block. If
    // there were no call, at would throw and fail the test.
    EXPECT_EQ(ac->calls("record_recent_block_places").at(0).blocks.size(), 100U);
}

TEST_F(Blocks, AChestAmongThemGoesBlockByBlockInTheOrderApplied) {
    auto& a = join("Alice");
    a.drain();
    auto changes = hundred_in_one_chunk(kStone);
    // One chest is enough to send the whole chunk group singly, including the 99 stone blocks
    // around it.
    changes[40].state = kChest;
    EXPECT_EQ(api->set_blocks_batch("world", changes), 100U);
    const auto got = a.drain();
    EXPECT_TRUE(only<cb::MultiBlockChange>(got).empty());
    const auto singles = only<cb::BlockChange>(got);
    ASSERT_EQ(singles.size(), 100U);
    EXPECT_EQ(singles[40].block_state, kChest);
    // Index 99 gives x 9 and y 10 + 9 = 19, so the last packet is the last change and the order
    // was kept.
    EXPECT_EQ(singles[99].position, (types::BlockPos{9, 19, 3}));
}

TEST_F(Blocks, OneChangeIsABlockChangeAndBadHeightsAreSkipped) {
    auto& a = join("Alice");
    a.drain();
    const std::vector<plugin::BlockChange> changes{
        {{1, 300, 1}, kStone}, {{1, -1, 1}, kStone}, {{2, 20, 2}, kStone}};
    // The result counts changes applied, not changes asked for. The two bad heights drop out
    // before packing, and the single one left goes as a plain block change.
    EXPECT_EQ(api->set_blocks_batch("world", changes), 1U);
    const auto got = a.drain();
    EXPECT_TRUE(only<cb::MultiBlockChange>(got).empty());
    const auto singles = only<cb::BlockChange>(got);
    ASSERT_EQ(singles.size(), 1U);
    EXPECT_EQ(singles[0].position, (types::BlockPos{2, 20, 2}));
    // The list still holds one valid change, so this 0 is due to the world name.
    EXPECT_EQ(api->set_blocks_batch("nowhere", changes), 0U);
}

TEST_F(Blocks, APlayerWithoutTheChunkGetsNothing) {
    auto& a = join("Alice");
    a.drain();
    // Block 100 lies in chunk 6 on both axes (100 / 16), away from the player near the origin. The
    // world is still changed, as the read below shows; only the packet is withheld.
    ASSERT_TRUE(api->set_block_in("world", {100, 10, 100}, kStone));
    EXPECT_TRUE(only<cb::BlockChange>(a.drain()).empty());
    EXPECT_EQ(api->get_block_in("world", {100, 10, 100}), kStone);
    // An unknown world reads as air, so a caller cannot tell it from an empty block by this
    // result.
    EXPECT_EQ(api->get_block_in("nowhere", {100, 10, 100}), types::AIR);
}

TEST_F(Blocks, ReplacingAChestClosesItsViewersAndEmptiesIt) {
    auto& a = join("Alice");
    ASSERT_TRUE(api->set_block_in("world", {2, 10, 2}, kChest));
    // The deposit returns what did not fit, so false means that all five items went in.
    ASSERT_FALSE(api->deposit_to_chest("world", {2, 10, 2}, item(1, 5)));
    ASSERT_TRUE(api->open_world_chest(a.uuid(), "world", {2, 10, 2}));
    a.drain();
    ASSERT_TRUE(api->set_block_in("world", {2, 10, 2}, types::AIR));
    const auto closes = only<cb::CloseWindow>(a.drain());
    ASSERT_EQ(closes.size(), 1U);
    EXPECT_EQ(a.player->open_window_id.load(), 0);
    // Placing and opening a chest at the same position again shows that the old contents went with
    // the block; otherwise the five items would reappear.
    ASSERT_TRUE(api->set_block_in("world", {2, 10, 2}, kChest));
    ASSERT_TRUE(api->open_world_chest(a.uuid(), "world", {2, 10, 2}));
    const auto items = only<cb::WindowItems>(a.drain());
    ASSERT_FALSE(items.empty());
    for (const auto& i : items.back().items) EXPECT_FALSE(i);
}

TEST_F(Blocks, WaterIsNoPlacementButRemovingItIsABreak) {
    ASSERT_TRUE(api->set_block_in("world", {3, 12, 3}, kWater));
    EXPECT_EQ(ac->count("record_recent_block_places"), 0U);
    EXPECT_EQ(ac->count("record_recent_block_breaks"), 0U);
    ASSERT_TRUE(api->set_block_in("world", {3, 12, 3}, types::AIR));
    const auto breaks = ac->calls("record_recent_block_breaks");
    ASSERT_EQ(breaks.size(), 1U);
    // The recorded value is the state that was removed, water, not the air that replaced it.
    EXPECT_EQ(breaks[0].values, (std::vector<double>{kWater.raw()}));
}

TEST_F(Blocks, SetBlockOutsideTheHeightsGivesTheHeightError) {
    const auto r = api->set_block({0, 256, 0}, kStone);
    // Must stop the test on success, because the next line reads the error, which exists only
    // after a failure.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Block Y coordinate 256 is out of valid range (0..256)");
    EXPECT_FALSE(api->set_block({0, -1, 0}, kStone));
    EXPECT_FALSE(api->set_block_in("world", {0, -1, 0}, kStone));
    // The upper bound 256 is exclusive, so 255 is the highest block that can be set.
    ASSERT_TRUE(api->set_block({0, 255, 0}, kStone));
    EXPECT_EQ(*api->get_block({0, 255, 0}), kStone);
}

}  // namespace
}  // namespace orvane::server::ifacetest
