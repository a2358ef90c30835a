// Passenger links: ejects, following the vehicle, attach broadcasts and the push test.
#include <limits>

#include <gtest/gtest.h>

#include "orvane/server/tracking/passengers.hpp"
#include "tracking_fixture.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;
using testing::all_of;
using types::EntityId;
using types::Location;

// The helpers write the link maps and the tracked set directly, so a test starts from a chosen
// state without a mount or a visibility sync having run.
class Passengers : public testing::TrackingFixture {
protected:
    // The two maps mirror each other, one entry per direction; a test that wants them to disagree
    // fills them by hand instead.
    void link(const ConnectedPlayer& vehicle, const ConnectedPlayer& passenger) {
        passengers.passenger_by_vehicle.insert_or_assign(vehicle.uuid(), passenger.uuid());
        passengers.vehicle_by_passenger.insert_or_assign(passenger.uuid(), vehicle.uuid());
    }
    // One-way: the viewer comes to know the target, but the target's player_trackers is left alone
    // and no spawn is queued, so a later take() holds just what the test triggers.
    static void see(testing::TestViewer& viewer, const ConnectedPlayer& target) {
        auto lock = viewer.player->tracked_players.lock();
        (*lock)[target.uuid()] = target.entity_id;
    }
};

TEST_F(Passengers, EjectWithoutPassengerDoesNothing) {
    auto v = add_player("Vehicle", 1);
    // The eject function takes no lock of its own by its name, so the caller holds passenger_lock
    // around the call.
    common::MutexLock lock(passengers.passenger_lock);
    EXPECT_EQ(eject_passenger_locked(ctx, v.player->uuid()), std::nullopt);
    EXPECT_TRUE(v.take().empty());
}

TEST_F(Passengers, EjectOfflinePassengerStillReturnsIt) {
    auto v = add_player("Vehicle", 1);
    // A uuid with no player registered under it: there is no record to reset, yet the link must
    // still be dropped and the uuid returned.
    const auto ghost = types::offline_uuid("Ghost");
    passengers.passenger_by_vehicle.insert(v.player->uuid(), ghost);
    passengers.vehicle_by_passenger.insert(ghost, v.player->uuid());
    common::MutexLock lock(passengers.passenger_lock);
    EXPECT_EQ(eject_passenger_locked(ctx, v.player->uuid()), ghost);
    EXPECT_FALSE(passengers.vehicle_by_passenger.contains(ghost));
    EXPECT_TRUE(v.take().empty());
}

TEST_F(Passengers, EjectLeavesReverseEntryNamingAnotherVehicle) {
    auto v = add_player("Vehicle", 1);
    const auto rider = types::offline_uuid("Rider");
    const auto other = types::offline_uuid("Other");
    passengers.passenger_by_vehicle.insert(v.player->uuid(), rider);
    // The maps disagree here: the vehicle names the rider, while the rider names another vehicle.
    // Ejecting erases the reverse entry only if it names the ejecting vehicle; otherwise the rider
    // would lose its link to the other one.
    passengers.vehicle_by_passenger.insert(rider, other);
    common::MutexLock lock(passengers.passenger_lock);
    EXPECT_EQ(eject_passenger_locked(ctx, v.player->uuid()), rider);
    EXPECT_EQ(passengers.vehicle_by_passenger.get(rider), other);
}

TEST_F(Passengers, EjectResetsFallAndTellsAnticheatAndViewers) {
    auto vehicle = add_player("Vehicle", 1);
    auto rider = add_player("Rider", 2, {0, 65.5, 0, 0, 0, false});
    auto viewer = add_player("Viewer", 3);
    see(viewer, *rider.player);  // knows the rider, not the vehicle
    link(*vehicle.player, *rider.player);
    {
        // The inner block releases the fall_distance lock before detach_all_links, which has to
        // write the same value.
        auto lock = rider.player->fall_distance.lock();
        *lock = 4.0;
    }
    int ejects = 0;
    ctx.hooks.on_passenger_eject = [&](const common::Uuid& u, const std::string& w,
                                       const Location&) {
        EXPECT_EQ(u, rider.player->uuid());
        EXPECT_EQ(w, "world");
        ++ejects;
    };
    // Called with the rider's uuid, so the link is found from the passenger's side, and without
    // passenger_lock held, unlike the direct eject calls above.
    detach_all_links(ctx, rider.player->uuid());
    EXPECT_EQ(ejects, 1);
    EXPECT_EQ(rider.player->teleport_epoch.load(), 1U);
    EXPECT_EQ(*rider.player->fall_distance.lock(), 0.0);
    EXPECT_TRUE(passengers.passenger_by_vehicle.empty());
    EXPECT_TRUE(passengers.vehicle_by_passenger.empty());
    const auto seen = viewer.take();
    const auto detach = all_of<cb::AttachEntity>(seen);
    ASSERT_EQ(detach.size(), 1U);
    EXPECT_EQ(detach[0]->entity_id, 2);
    // A vehicle id of -1 means detached. The viewer gets it without knowing the vehicle, since a
    // detach names no vehicle entity; an attach is stricter, as the next test shows.
    EXPECT_EQ(detach[0]->vehicle_id, -1);
    EXPECT_EQ(all_of<cb::AttachEntity>(rider.take()).size(), 1U);  // the rider knows itself
}

TEST_F(Passengers, AttachNeedsBothEntitiesKnown) {
    auto vehicle = add_player("Vehicle", 1);
    auto rider = add_player("Rider", 2);
    auto partial = add_player("Partial", 3);
    auto full = add_player("Full", 4);
    see(partial, *rider.player);
    see(full, *rider.player);
    see(full, *vehicle.player);
    // The passenger's entity id comes first, then the vehicle's: rider 2 on vehicle 1.
    broadcast_attach_to_world(ctx, "world", 2, 1);
    EXPECT_TRUE(partial.take().empty());
    EXPECT_EQ(all_of<cb::AttachEntity>(full.take()).size(), 1U);
    EXPECT_EQ(all_of<cb::AttachEntity>(vehicle.take()).size(), 0U);  // does not track the rider
}

TEST_F(Passengers, PassengerFollowsAndResyncsOnlyOnChunkChange) {
    // Chunks are 16 blocks wide, so x = 15.9 and 15.95 lie in chunk 0 and 16.1 in chunk 1: of the
    // two moves below, only the second crosses an edge.
    auto vehicle = add_player("Vehicle", 1, {15.9, 64, 0, 0, 0, true});
    auto rider = add_player("Rider", 2, {15.9, 65.5, 0, 30, 10, false});
    link(*vehicle.player, *rider.player);
    int resyncs = 0, visibility = 0, anticheat = 0;
    ctx.hooks.sync_chunks_around = [&](const auto&) { ++resyncs; };
    ctx.hooks.sync_player_visibility_for_target = [&](const auto&) { ++visibility; };
    ctx.hooks.sync_passenger_position = [&](const auto&, const auto&, const Location& l) {
        // The rider keeps its own yaw of 30; the vehicle's location carries 0.
        EXPECT_EQ(l.yaw, 30);
        ++anticheat;
    };
    sync_carried_passenger(ctx, vehicle.player->uuid(), "world", {15.95, 64, 0, 0, 0, true});
    EXPECT_EQ(resyncs, 0);
    sync_carried_passenger(ctx, vehicle.player->uuid(), "world", {16.1, 64, 0, 0, 0, true});
    EXPECT_EQ(resyncs, 1);
    EXPECT_EQ(visibility, 1);
    // The position hook runs on both moves, while the chunk and visibility hooks run just on the
    // crossing.
    EXPECT_EQ(anticheat, 2);
    auto lock = rider.player->state.read();
    EXPECT_EQ(lock->location.x, 16.1);
    // This is 1.5 above the vehicle's 64. The rider also stays off the ground although the
    // vehicle's location says on_ground.
    EXPECT_EQ(lock->location.y, 65.5);
    EXPECT_FALSE(lock->location.on_ground);
    EXPECT_EQ(lock->location.pitch, 10);
}

TEST_F(Passengers, WorldLinksSkipHiddenVehicle) {
    auto vehicle = add_player("Vehicle", 1);
    auto rider = add_player("Rider", 2);
    auto viewer = add_player("Viewer", 3);
    see(viewer, *vehicle.player);
    see(viewer, *rider.player);
    link(*vehicle.player, *rider.player);
    send_world_passenger_links_to(ctx, *viewer.player, "world");
    EXPECT_EQ(all_of<cb::AttachEntity>(viewer.take()).size(), 1U);
    // The pair is ordered: the viewer first, then the player hidden from it. The viewer's tracked
    // set still holds both entities, so the hidden pair alone stops the link.
    server.hidden_players.insert({viewer.player->uuid(), vehicle.player->uuid()});
    send_world_passenger_links_to(ctx, *viewer.player, "world");
    EXPECT_TRUE(viewer.take().empty());
    send_passenger_links_for_player(ctx, *viewer.player, *rider.player);  // ignores the hidden set
    const auto got = viewer.take();
    const auto links = all_of<cb::AttachEntity>(got);
    ASSERT_EQ(links.size(), 1U);
    EXPECT_EQ(links[0]->entity_id, 2);
    EXPECT_EQ(links[0]->vehicle_id, 1);
}

TEST_F(Passengers, PushTest) {
    auto mover = add_player("Mover", 1, {0, 64, 0, 0, 0, true});
    auto other = add_player("Other", 2);
    struct Case {
        Location at;
        bool pushes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row sits on one side of a limit. Along x, 1.85 pushes and 1.86 does not; in height, a
    // difference of 1.9 (65.9 - 64) pushes and 2.0 does not. A NaN coordinate must count as no
    // push.
    const Case cases[] = {{{1.85, 64, 0, 0, 0, true}, true},
                          {{1.86, 64, 0, 0, 0, true}, false},
                          {{1.0, 65.9, 0, 0, 0, true}, true},
                          {{1.0, 66.0, 0, 0, 0, true}, false},
                          {{nan, 64, 0, 0, 0, true}, false}};
    const Location here{0, 64, 0, 0, 0, true};
    for (const auto& c : cases) {
        other.move_to(c.at);
        EXPECT_EQ(has_nearby_push_entity(ctx, "world", mover.player->uuid(), here), c.pushes)
            << c.at.x << "," << c.at.y;
    }
    // The loop left the other player at NaN, where nothing pushes. Back at 1.0 it would push, so
    // each false below comes from the one condition being tested.
    other.move_to({1.0, 64, 0, 0, 0, true});
    other.player->dead = true;
    EXPECT_FALSE(has_nearby_push_entity(ctx, "world", mover.player->uuid(), here));
    // Each condition is undone before the next is set, or an earlier one could hide a failure of
    // the later check.
    other.player->dead = false;
    server.hidden_players.insert({mover.player->uuid(), other.player->uuid()});
    EXPECT_FALSE(has_nearby_push_entity(ctx, "world", mover.player->uuid(), here));
    server.hidden_players.erase({mover.player->uuid(), other.player->uuid()});
    {
        // The state lock ends with this block, because has_nearby_push_entity needs the same
        // player's state to see the game mode.
        auto lock = other.player->state.lock();
        lock->gamemode = types::GameMode::Spectator;
    }
    EXPECT_FALSE(has_nearby_push_entity(ctx, "world", mover.player->uuid(), here));
    // NPCs and mobs push too, even with no other player in the world.
    entities.mobs.insert(
        EntityId(9),
        entities::MobEntry{"world", std::nullopt, {0.5, 64, 0.5, 0, 0, true}, EntityId(9), 54});
    // The other player is still a spectator, so this result can only come from the mob, half a
    // block away on x and z.
    EXPECT_TRUE(has_nearby_push_entity(ctx, "world", mover.player->uuid(), here));
    // Same mover and same spot, but the mob is listed in "world": candidates are matched against
    // the world name passed in.
    EXPECT_FALSE(has_nearby_push_entity(ctx, "nether", mover.player->uuid(), here));
}

}  // namespace
}  // namespace orvane::server
