// Teleports and game-mode changes on a wired server: what the player, the
// players who see him and the anticheat are told, and in which order.
#include <gtest/gtest.h>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/sim/containers.hpp"
#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Drives teleports and game-mode changes through the server API, then reads back the packets
// queued for each client and the calls the anticheat double recorded. The tests join their
// clients, empty the queues with drain_all, make a change and drain again, so the packets they
// inspect belong to that change. Order is checked by comparing first positions within one drained
// batch, which is why a batch is kept in a variable before it is filtered by type.
class Teleport : public WiredServer {};

// Counts chunk unloads. The protocol has no separate packet for them: a full chunk with an empty
// section mask tells the client to drop the column, so a partial update with mask 0 is not
// counted.
std::size_t unloads(const std::vector<PlayClientbound>& got) {
    std::size_t n = 0;
    for (const auto& c : only<cb::ChunkData>(got)) n += c.full_chunk && c.primary_bit_mask == 0;
    return n;
}

TEST_F(Teleport, InsideOneChunkOnlyResyncsTrackingAndMovesTheViewersCopy) {
    auto& a = join("Alice", {1.0, 4, 0.5, 0, 0, true});
    auto& b = join("Bob", {3.5, 4, 3.5, 0, 0, true});
    drain_all();
    // Read before the teleport because joining may already have moved the epoch; only the step of
    // one matters.
    const auto epoch = a.player->teleport_epoch.load();
    ASSERT_TRUE(api->teleport_player(a.uuid(), {14.9, 4, 0.5, 90, 0, true}));
    const auto got = a.drain();
    EXPECT_EQ(unloads(got), 0U);
    const auto pos = only<cb::PlayerPosLook>(got);
    ASSERT_EQ(pos.size(), 1U);
    EXPECT_EQ(pos[0].x, 14.9);
    EXPECT_EQ(pos[0].flags, 0);
    EXPECT_EQ(a.player->teleport_epoch.load(), epoch + 1);
    // Only the queued position is in flight until the connection writes it.
    EXPECT_EQ(a.player->pending_teleports.load(), 1);
    const auto seen = b.drain();
    const auto tp = only<cb::EntityTeleport>(seen);
    ASSERT_EQ(tp.size(), 1U);
    EXPECT_EQ(tp[0].entity_id, a.eid());
    // Entity positions travel as fixed point with 32 steps to a block: 14.9 * 32 = 476.8, which
    // the cast truncates to 476.
    EXPECT_EQ(tp[0].x, static_cast<std::int32_t>(14.9 * 32));
    EXPECT_LT(first_index<cb::EntityTeleport>(seen), first_index<cb::EntityHeadLook>(seen));
    EXPECT_EQ(ac->count("on_player_teleport"), 2U);
    EXPECT_EQ(ac->calls("on_player_teleport")[0].world, "world");
}

TEST_F(Teleport, AcrossAChunkBorderRecentresTheView) {
    auto& a = join("Alice", {15.9, 4, 0.5, 0, 0, true});
    drain_all();
    // x = 216.1 lies in chunk 13 while 15.9 lies in chunk 0, so the old and new views are far
    // apart and old columns have to be dropped.
    ASSERT_TRUE(api->teleport_player(a.uuid(), {16.1 + 200, 4, 0.5, 0, 0, true}));
    EXPECT_GT(unloads(a.drain()), 0U);
}

// Guards the rounding of negative coordinates. -0.5 / 16 has to be floored to chunk -1; truncating
// towards zero would give chunk 0, the view would not move and no unload would be sent.
TEST_F(Teleport, HalfABlockBelowZeroIsAnotherChunk) {
    // With chunks -2..2 loaded, a view centred on chunk -1 no longer holds column 2.
    const auto load_column_two = [](Client& c) {
        // The guard lasts until the lambda returns, so the state lock is free again before the
        // teleports start.
        auto l = c.player->state.lock();
        for (int cz = -2; cz <= 2; ++cz) l->loaded_chunks.insert({2, cz});
    };
    auto& a = join("Alice", {0.5, 4, 0.5, 0, 0, true});
    load_column_two(a);
    drain_all();
    ASSERT_TRUE(api->teleport_player(a.uuid(), {14.5, 4, 0.5, 0, 0, true}));
    // 0.5 to 14.5 stays inside chunk 0, so even a long step leaves column 2 loaded.
    EXPECT_EQ(unloads(a.drain()), 0U);
    ASSERT_TRUE(api->teleport_player(a.uuid(), {0.5, 4, 0.5, 0, 0, true}));
    ASSERT_TRUE(api->teleport_player(a.uuid(), {-0.5, 4, 0.5, 0, 0, true}));
    // One unload for each cz from -2 to 2 in column 2. The drain also covers the step back to 0.5,
    // which adds none.
    EXPECT_EQ(unloads(a.drain()), 5U);
}

TEST_F(Teleport, ARiderIsDismountedAndACarriedPassengerLandsAboveTheTarget) {
    auto& horse = join("Horse", {0.5, 4, 0.5, 0, 0, true});
    auto& rider = join("Rider", {0.5, 5.5, 0.5, 30, 10, false});
    auto& links = game().passengers;
    // The link is kept in two maps, one for each direction, and both must be filled or the pair is
    // only half mounted.
    links.passenger_by_vehicle.insert(horse.uuid(), rider.uuid());
    links.vehicle_by_passenger.insert(rider.uuid(), horse.uuid());
    drain_all();

    ASSERT_TRUE(api->teleport_player(horse.uuid(), {5.5, 4, 5.5, 0, 0, true}));
    const auto carried = rider.location();
    EXPECT_EQ(carried.x, 5.5);
    // The target is y = 4 and the rider lands at 5.5, so he is set 1.5 above his vehicle. He keeps
    // his own yaw of 30 and does not take the 0 given for the vehicle.
    EXPECT_EQ(carried.y, 5.5);
    EXPECT_FALSE(carried.on_ground);
    EXPECT_EQ(carried.yaw, 30.0F);
    EXPECT_EQ(ac->count("sync_passenger_position"), 1U);

    // Teleporting the passenger himself breaks the link, and both directions must go, or one map
    // would still name a pair the other has forgotten.
    ASSERT_TRUE(api->teleport_player(rider.uuid(), {1.5, 4, 1.5, 0, 0, true}));
    EXPECT_FALSE(links.passenger_by_vehicle.contains(horse.uuid()));
    EXPECT_FALSE(links.vehicle_by_passenger.contains(rider.uuid()));
}

TEST_F(Teleport, SpectatorClosesTheChestFirstAndReturnsTheCursorItem) {
    auto& a = join("Alice");
    ASSERT_TRUE(api->open_world_chest(a.uuid(), "world", {2, 4, 2}));
    a.set_cursor(item(264, 3));
    drain_all();
    ASSERT_TRUE(api->set_gamemode(a.uuid(), types::GameMode::Spectator));
    const auto got = a.drain();
    const auto closes = only<cb::CloseWindow>(got);
    ASSERT_EQ(closes.size(), 1U);
    EXPECT_EQ(closes[0].window_id, containers::kWorldChestWindowId);
    // Positions are compared within one batch: the window closes and the game state changes before
    // the new abilities arrive.
    EXPECT_LT(first_index<cb::CloseWindow>(got), first_index<cb::PlayerAbilities>(got));
    EXPECT_LT(first_index<cb::ChangeGameState>(got), first_index<cb::PlayerAbilities>(got));
    EXPECT_EQ(a.player->open_window_id.load(), 0);
    EXPECT_FALSE(open_container_of(*a.player));
    // The three items held on the cursor move to slot 36, the first hotbar slot, so closing the
    // window loses nothing.
    EXPECT_EQ(a.slot(36), item(264, 3));
    const auto abilities = only<cb::PlayerAbilities>(got);
    ASSERT_EQ(abilities.size(), 1U);
    EXPECT_TRUE(abilities[0].flying && abilities[0].allow_flying && abilities[0].invulnerable);
    EXPECT_FALSE(abilities[0].creative_mode);
    EXPECT_EQ(ac->calls("set_player_flight").at(0).values, (std::vector<double>{1, 1}));
    // 3 is the protocol number of spectator mode.
    EXPECT_EQ(ac->calls("on_player_gamemode_change").at(0).values, (std::vector<double>{3}));
}

TEST_F(Teleport, GameModeChangeResetsTheFallOnlyAroundCreativeAndSpectator) {
    auto& a = join("Alice");
    const auto fall = [&] {
        auto g = a.player->fall_distance.lock();
        return *g;
    };
    const auto set_fall = [&] {
        auto g = a.player->fall_distance.lock();
        *g = 5.0;
    };
    set_fall();
    ASSERT_TRUE(api->set_gamemode(a.uuid(), types::GameMode::Adventure));
    EXPECT_EQ(fall(), 5.0);
    ASSERT_TRUE(api->set_gamemode(a.uuid(), types::GameMode::Creative));
    // Set again after entering creative, so the zero below can only come from leaving it and not
    // from the change before.
    set_fall();
    ASSERT_TRUE(api->set_gamemode(a.uuid(), types::GameMode::Survival));
    EXPECT_EQ(fall(), 0.0);
    auto& b = join("Bob");
    b.drain();
    // Alice is already in survival, yet Bob is still sent one list update: setting the same mode
    // again is not skipped.
    ASSERT_TRUE(api->set_gamemode(a.uuid(), types::GameMode::Survival));
    const auto list = only<cb::PlayerListItem>(b.drain());
    ASSERT_EQ(list.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<cb::player_list::UpdateGameMode>(list[0].action));
}

}  // namespace
}  // namespace orvane::server::ifacetest
