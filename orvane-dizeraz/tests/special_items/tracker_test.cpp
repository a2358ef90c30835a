// The block tracker: first states win, player-placed marks, one-batch
// rollback into a real world, dropped changes reported, storage given back.
#include <gtest/gtest.h>

#include "orvane/dizeraz/special_items/tracker.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace orvane::dizeraz {
namespace {

using types::BlockPos;
using types::BlockState;

// The fake server with its block operations on a real world.
class WorldServer : public testkit::FakeServer {
public:
    // Shares the world with the test, which changes and reads it directly. Such writes do not go
    // through the server, so the batches hold only what the rollback sends.
    explicit WorldServer(std::shared_ptr<world::World> w) : world_(std::move(w)) {}
    // The world name is ignored because there is just one world behind this server.
    BlockState get_block_in(std::string_view, BlockPos pos) const override {
        return BlockState(world_->get_block(pos));
    }
    std::size_t set_blocks_batch(std::string_view name,
                                 std::span<const plugin::BlockChange> changes) override {
        FakeServer::set_blocks_batch(name, changes);  // recorded
        std::vector<world::BlockChange> list;
        for (const auto& c : changes) list.push_back({c.pos, c.state.raw()});
        // The answer is the real world's, so the rollback learns what that world did with the
        // batch and not what the fake would report.
        return world_->set_blocks_batch(list);
    }

private:
    std::shared_ptr<world::World> world_;
};

// The flat floor is solid at y = 3, while y = 70 is open air. The tests use the one for mined and
// the other for placed blocks.
std::shared_ptr<world::World> flat_world() {
    return world::World::create("dz_orvane", std::make_shared<world::FlatGenerator>(), std::nullopt,
                                types::Difficulty::Normal, types::Dimension::Overworld);
}

const BlockState kStone = BlockState::from_id_meta(1);
const BlockState kWool = BlockState::from_id_meta(35, 14);
const BlockState kGlass = BlockState::from_id_meta(95, 3);

// The tracker keeps two things for a position: the first state ever recorded, which later records
// must not replace, and the mark of a player's block, which follows the latest record.
TEST(BlockTrackerTest, FirstStateWinsAndPlacedMarks) {
    ArenaBlockTracker t;
    const BlockPos p{1, 70, 1};
    t.record_change(p, types::AIR, true);
    EXPECT_TRUE(t.is_player_placed(p));
    // Breaking takes the mark away but leaves the saved air in place.
    t.record_break(p, kWool);
    EXPECT_FALSE(t.is_player_placed(p));
    t.record_change(p, types::AIR, true);
    t.record_change(p, kGlass, false);  // no longer a player's block
    EXPECT_FALSE(t.is_player_placed(p));
    // Four records at one position still make one saved state.
    EXPECT_EQ(t.saved_count(), 1U);
}

TEST(BlockTrackerTest, RollbackRestoresFirstStatesIntoARealWorldInOneBatch) {
    auto world = flat_world();
    WorldServer server(world);
    ArenaBlockTracker t;
    const BlockPos placed{3, 70, 3};
    const BlockPos mined{4, 3, 4};  // a block of the flat floor
    // Read before the block is mined, since both the record and the final check need the original
    // state.
    const BlockState floor(world->get_block(mined));
    ASSERT_FALSE(floor.is_air());

    // The record comes before the write: it takes the state as it was, which is gone from the
    // world afterwards.
    t.record_change(placed, BlockState(world->get_block(placed)), true);
    world->set_block(placed, kWool.raw());
    // The wool is passed as the old state here, but air was recorded first and has to win at the
    // rollback.
    t.record_break(placed, kWool);
    world->set_block(placed, 0);
    t.record_change(placed, types::AIR, true);
    world->set_block(placed, kGlass.raw());
    t.record_break(mined, floor);
    world->set_block(mined, 0);

    const auto restored = t.rollback("dz_orvane", server);
    ASSERT_TRUE(restored.has_value()) << restored.error().message();
    // Air, not wool: the position went from air to wool, air and glass, and only the first state
    // counts.
    EXPECT_EQ(world->get_block(placed), 0);
    EXPECT_EQ(BlockState(world->get_block(mined)), floor);
    ASSERT_EQ(server.batches().size(), 1U);
    // Four records over two positions, so two changes.
    EXPECT_EQ(server.batches()[0].changes.size(), 2U);
    EXPECT_EQ(t.saved_count(), 0U);
    EXPECT_FALSE(t.is_player_placed(placed));

    // Nothing left: no call at all.
    EXPECT_EQ(t.rollback("dz_orvane", server).value(), 0U);
    EXPECT_EQ(server.batches().size(), 1U);
}

TEST(BlockTrackerTest, ADroppedChangeIsReported) {
    auto world = flat_world();
    WorldServer server(world);
    ArenaBlockTracker t;
    t.record_change({0, 70, 0}, types::AIR, true);
    world->set_block({0, 70, 0}, kWool.raw());
    // This state is recorded without any write to the world, so the rollback is the first to try
    // this height.
    t.record_break({0, 300, 0}, kStone);  // above the world: the write cannot land
    const auto r = t.rollback("dz_orvane", server);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "rollback of world 'dz_orvane' dropped 1 of 2 block changes");
    // The change that can land is still made; one bad position does not hold back the rest.
    EXPECT_EQ(world->get_block({0, 70, 0}), 0);
    // The table is emptied even when the rollback fails, so the next match does not inherit the
    // bad record.
    EXPECT_EQ(t.saved_count(), 0U);
}

// Putting air where there is already air alters nothing. The rollback must not take that for a
// dropped change.
TEST(BlockTrackerTest, AChangeThatLeftTheBlockAsItWasIsNoFault) {
    auto world = flat_world();
    WorldServer server(world);
    ArenaBlockTracker t;
    t.record_change({5, 70, 5}, types::AIR, false);  // recorded, never really changed
    EXPECT_TRUE(t.rollback("dz_orvane", server).has_value());
}

TEST(BlockTrackerTest, LargeTablesGiveTheirStorageBack) {
    testkit::FakeServer server;
    server.add_world("dz_orvane");
    ArenaBlockTracker big;
    // 300 entries push the table past the 256 that it may keep, whereas the ten below stay well
    // under it.
    for (int i = 0; i < 300; ++i) big.record_change({i, 70, 0}, types::AIR, true);
    ArenaBlockTracker small;
    for (int i = 0; i < 10; ++i) small.record_change({i, 70, 0}, types::AIR, true);
    // Taken before the rollback, as the value to compare with afterwards.
    const std::size_t small_room = small.capacity();
    ASSERT_TRUE(big.rollback("dz_orvane", server).has_value());
    ASSERT_TRUE(small.rollback("dz_orvane", server).has_value());
    EXPECT_LE(big.capacity(), 256U);
    // A small table keeps its room, so the next match can fill it without growing it again.
    EXPECT_EQ(small.capacity(), small_room);
    small.shrink_to_zero();
    EXPECT_LE(small.capacity(), 1U);
}

}  // namespace
}  // namespace orvane::dizeraz
