// Movement and visual-state broadcast: one movement update per tick, relative
// or absolute, and swing, metadata and equipment at once then coalesced.
#include <gtest/gtest.h>

#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/players.hpp"
#include "tracking_fixture.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;
using testing::all_of;
using testing::TestViewer;
using types::Location;

class Movement : public testing::TrackingFixture {
protected:
    void SetUp() override {
        mover = add_player("Mover", 1, {0.5, 64, 0.5, 0, 0, true});
        viewer = add_player("Viewer", 2, {2.5, 64, 2.5, 0, 0, true});
        viewer.load_chunk(0, 0);
        sync_viewer_tracking(ctx, viewer.player);
        ASSERT_TRUE(viewer.player->is_tracking_player(mover.player->uuid()));
        mover.player->mark_movement_synced("world", {0.5, 64, 0.5, 0, 0, true});
        viewer.take();
        snapshot = {mover.player, viewer.player};
    }
    std::vector<PlayClientbound> step(const Location& to, std::size_t* low = nullptr) {
        mover.move_to(to);
        mover.player->movement_dirty = true;
        flush_dirty_player_movements_with_snapshot(ctx, snapshot);
        return viewer.take_all(low);
    }
    TestViewer mover, viewer;
    std::vector<std::shared_ptr<ConnectedPlayer>> snapshot;
};

TEST_F(Movement, LooksRelativeMovesAndTeleports) {
    auto head = step({0.5, 64, 0.5, 90, 0, true});
    ASSERT_EQ(head.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<cb::EntityLook>(head[0]));
    EXPECT_TRUE(std::holds_alternative<cb::EntityHeadLook>(head[1]));
    auto pitch = step({0.5, 64, 0.5, 90, 30, true});
    ASSERT_EQ(pitch.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<cb::EntityLook>(pitch[0]));
    std::size_t low = 0;
    auto rel = step({0.5 + 127.0 / 32, 64, 0.5, 90, 30, true}, &low);
    ASSERT_EQ(rel.size(), 1U);
    EXPECT_EQ(std::get<cb::EntityRelMove>(rel[0]).dx, 127);
    EXPECT_EQ(low, 1U);
    low = 0;
    auto far = step({0.5 + 127.0 / 32 + 4, 64, 0.5, 90, 30, true}, &low);
    ASSERT_EQ(far.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<cb::EntityTeleport>(far[0]));
    EXPECT_EQ(low, 0U);
    EXPECT_TRUE(step({0.5 + 127.0 / 32 + 4 + 0.001, 64, 0.5, 90.1F, 30, true}).empty());
    EXPECT_FALSE(mover.player->movement_dirty.load());
}

TEST_F(Movement, EveryTwoHundredthUpdateIsATeleport) {
    double x = 0.5;
    for (int i = 1; i <= 200; ++i) {
        x += 1.0 / 32;
        auto out = step({x, 64, 0.5, 0, 0, true});
        ASSERT_EQ(out.size(), 1U);
        EXPECT_EQ(std::holds_alternative<cb::EntityTeleport>(out[0]), i == 200) << i;
    }
}

TEST_F(Movement, NewViewerForcesTeleportWithHeadLook) {
    auto late = add_player("Late", 3, {3, 64, 3, 0, 0, true});
    late.load_chunk(0, 0);
    mover.move_to({1.0, 64, 0.5, 0, 0, true});
    mover.player->movement_dirty = true;
    sync_viewer_tracking(ctx, late.player);  // spawned while a movement is unflushed
    late.take();
    viewer.take();
    snapshot.push_back(late.player);
    flush_dirty_player_movements_with_snapshot(ctx, snapshot);
    auto out = late.take_all();
    ASSERT_EQ(out.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<cb::EntityTeleport>(out[0]));
    EXPECT_TRUE(std::holds_alternative<cb::EntityHeadLook>(out[1]));
}

TEST_F(Movement, ATicksMoversReachAViewerAsOneEntry) {
    auto walker = add_player("Walker", 3, {1.5, 64, 1.5, 0, 0, true});
    walker.player->mark_movement_synced("world", {1.5, 64, 1.5, 0, 0, true});
    sync_viewer_tracking(ctx, viewer.player);
    ASSERT_TRUE(viewer.player->is_tracking_player(walker.player->uuid()));
    viewer.take();
    snapshot.push_back(walker.player);
    const auto flush_both = [&](const Location& a, const Location& b) {
        mover.move_to(a);
        walker.move_to(b);
        mover.player->movement_dirty = true;
        walker.player->movement_dirty = true;
        flush_dirty_player_movements_with_snapshot(ctx, snapshot);
        std::vector<OutboundPacket> entries;
        viewer.rx.try_recv_many(entries, 16);
        return entries;
    };
    // Two relative moves: one low-priority entry that counts as two updates.
    auto moves =
        flush_both({0.5 + 1.0 / 32, 64, 0.5, 0, 0, true}, {1.5, 64, 1.5 + 1.0 / 32, 0, 0, true});
    ASSERT_EQ(moves.size(), 1U);
    EXPECT_EQ(moves[0].kind(), OutboundPacket::Kind::PreframedLowPriority);
    EXPECT_EQ(moves[0].updates(), 2U);
    // A teleport among them: the entry is not to wait for the flush deadline.
    auto far = flush_both({20, 64, 0.5, 0, 0, true}, {1.5, 64, 1.5 + 2.0 / 32, 0, 0, true});
    ASSERT_EQ(far.size(), 1U);
    EXPECT_EQ(far[0].kind(), OutboundPacket::Kind::Preframed);
    EXPECT_EQ(far[0].updates(), 2U);
    // The bytes are both movers' frames in turn.
    mover.move_to({20 + 1.0 / 32, 64, 0.5, 0, 0, true});
    walker.move_to({1.5, 64, 1.5 + 3.0 / 32, 0, 0, true});
    mover.player->movement_dirty = true;
    walker.player->movement_dirty = true;
    flush_dirty_player_movements_with_snapshot(ctx, snapshot);
    auto out = viewer.take_all();
    ASSERT_EQ(out.size(), 2U);
    EXPECT_EQ(std::get<cb::EntityRelMove>(out[0]).entity_id, 1);
    EXPECT_EQ(std::get<cb::EntityRelMove>(out[1]).entity_id, 3);
}

TEST_F(Movement, NoMovementAfterWorldChangeUntilResynced) {
    {
        auto lock = mover.player->world.lock();
        *lock = "nether";
    }
    EXPECT_TRUE(step({5, 64, 5, 0, 0, true}).empty());
}

TEST_F(Movement, SwingsAtOnceThenCoalesced) {
    server.current_tick_value = 10;
    for (int i = 0; i < 3; ++i) record_player_swing(ctx, *mover.player, "world");
    EXPECT_EQ(all_of<cb::Animation>(viewer.take()).size(), 1U);
    EXPECT_EQ(server.pending_visual_marks.load(), 1);
    flush_dirty_player_visuals_with_snapshot(ctx, snapshot);
    EXPECT_EQ(all_of<cb::Animation>(viewer.take()).size(), 1U);
    EXPECT_EQ(server.pending_visual_marks.load(), 0);
    flush_dirty_player_visuals_with_snapshot(ctx, snapshot);
    EXPECT_TRUE(viewer.take().empty());
}

TEST_F(Movement, InvisibleArmourIsNeverSent) {
    mover.player->invisible = true;
    record_player_equipment_change(ctx, *mover.player, "world", 4,
                                   types::ItemStack{310, 1, 0, std::nullopt});
    EXPECT_TRUE(viewer.take().empty());
    record_player_equipment_change(ctx, *mover.player, "world", 0,
                                   types::ItemStack{276, 1, 0, std::nullopt});
    const auto out = viewer.take();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(std::get<cb::EntityEquipment>(out[0]).slot, 0);
}

TEST_F(Movement, ItemUseStartsOnceAndClearingTellsTheAnticheat) {
    int told = 0;
    ctx.hooks.on_item_use_end = [&](const common::Uuid&) { ++told; };
    EXPECT_FALSE(clear_active_item_use(ctx, *mover.player).has_value());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(mover.take().empty());
    ActiveItemUse use;
    use.kind = 1;
    use.item = types::ItemStack{260, 1, 0, std::nullopt};
    server.current_tick_value = 5;
    start_active_item_use(ctx, *mover.player, use);
    server.current_tick_value = 6;
    start_active_item_use(ctx, *mover.player, use);
    EXPECT_EQ(all_of<cb::EntityMetadataPacket>(viewer.take()).size(), 1U);
    EXPECT_TRUE(clear_active_item_use(ctx, *mover.player).has_value());
    EXPECT_EQ(all_of<cb::EntityMetadataPacket>(mover.take()).size(), 1U);
    EXPECT_EQ(all_of<cb::EntityMetadataPacket>(viewer.take()).size(), 1U);
}

}  // namespace
}  // namespace orvane::server
