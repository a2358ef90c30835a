// Passenger links and the push test.
#include "orvane/server/tracking/passengers.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "orvane/server/entities/units.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// True for the viewer's own id, a player it tracks or a world entity it tracks. Tracked players
// are keyed by uuid, so finding an entity id among them takes a scan.
bool knows_entity(const ConnectedPlayer& viewer, std::int32_t id) {
    if (viewer.entity_id.raw() == id) return true;
    {
        auto lock = viewer.tracked_players.lock();
        for (const auto& [_, eid] : *lock) {
            if (eid.raw() == id) return true;
        }
    }
    auto lock = viewer.tracked_world_entities.lock();
    return lock->contains(types::EntityId(id));
}

bool tracks_player(const ConnectedPlayer& viewer, const common::Uuid& uuid) {
    auto lock = viewer.tracked_players.lock();
    return lock->contains(uuid);
}

// Tests an upright cylinder around `at`: a circle of kPushRadius across and kPushHalfHeight up and
// down, edges included. A NaN coordinate fails the test.
bool pushes(const types::Location& other, const types::Location& at) {
    const double dx = other.x - at.x, dy = other.y - at.y, dz = other.z - at.z;
    return dx * dx + dz * dz <= kPushRadius * kPushRadius && std::abs(dy) <= kPushHalfHeight;
}

}  // namespace

// Clears both roles a player can have, carrying someone and riding someone. Each half takes
// passenger_lock for itself, because eject_passenger_locked expects it to be held.
void detach_all_links(const TrackingContext& ctx, const common::Uuid& player) {
    auto& links = ctx.passengers;
    // Checked without the lock to spare players who carry nobody; the removal inside the eject
    // decides, and does nothing if the link has gone by then.
    if (links.passenger_by_vehicle.contains(player)) {
        common::MutexLock lock(links.passenger_lock);
        eject_passenger_locked(ctx, player);
    }
    if (auto vehicle = links.vehicle_by_passenger.get(player)) {
        common::MutexLock lock(links.passenger_lock);
        eject_passenger_locked(ctx, *vehicle);
    }
}

// The caller must hold passenger_lock. Removes the link in both maps and returns the passenger, or
// nothing if the vehicle carried nobody.
std::optional<common::Uuid> eject_passenger_locked(const TrackingContext& ctx,
                                                   const common::Uuid& vehicle) {
    auto& links = ctx.passengers;
    auto passenger = links.passenger_by_vehicle.remove(vehicle);
    if (!passenger) return std::nullopt;
    // Every change runs under passenger_lock, so the reverse entry cannot change in between.
    if (links.vehicle_by_passenger.get(*passenger) == vehicle)
        links.vehicle_by_passenger.erase(*passenger);
    // The link is gone even if the rider is offline; only the resets, the hook and the broadcast
    // need an online player.
    if (auto rider = online_player(ctx.server, *passenger)) {
        {
            // Fall tracking starts over at the ejection, so values from before it do not count
            // towards a later fall.
            auto lock = rider->fall_peak_y.lock();
            lock->reset();
        }
        {
            auto lock = rider->fall_distance.lock();
            *lock = 0.0;
        }
        rider->teleport_epoch.fetch_add(1, std::memory_order_acq_rel);
        const std::string world = rider->current_world();
        types::Location location;
        {
            auto lock = rider->state.read();
            // Copied out so that the state lock is released before the hook runs. The hook and the
            // broadcast still run under the caller's passenger_lock.
            location = lock->location;
        }
        if (ctx.hooks.on_passenger_eject) ctx.hooks.on_passenger_eject(*passenger, world, location);
        // A vehicle id of -1 means no vehicle and tells clients to detach the rider.
        broadcast_attach_to_world(ctx, world, rider->entity_id.raw(), -1);
    }
    return passenger;
}

// Puts the passenger at its vehicle's new place, raised by kPassengerHeight, and reports the move
// through the hooks. Does nothing if the vehicle has no passenger or the passenger is offline.
void sync_carried_passenger(const TrackingContext& ctx, const common::Uuid& vehicle,
                            const std::string& world, const types::Location& vehicle_location) {
    const auto passenger_uuid = ctx.passengers.passenger_by_vehicle.get(vehicle);
    if (!passenger_uuid) return;
    const auto passenger = online_player(ctx.server, *passenger_uuid);
    if (!passenger) return;
    {
        // Cleared on each call, so being carried up or down does not build up a fall for the
        // passenger.
        auto lock = passenger->fall_peak_y.lock();
        lock->reset();
    }
    {
        auto lock = passenger->fall_distance.lock();
        *lock = 0.0;
    }
    {
        auto lock = passenger->last_air_dy.lock();
        *lock = 0.0;
    }
    std::int32_t old_x = 0, old_z = 0;
    types::Location moved;
    {
        auto lock = passenger->state.lock();
        auto& loc = lock->location;
        // The old block position must be read before the location is overwritten, as the chunk
        // check below compares against it.
        old_x = entities::floor_to_i32(loc.x);
        old_z = entities::floor_to_i32(loc.z);
        // Only the position and the ground flag change; the passenger's own look direction is
        // kept.
        loc.x = vehicle_location.x;
        loc.y = vehicle_location.y + kPassengerHeight;
        loc.z = vehicle_location.z;
        loc.on_ground = false;
        moved = loc;
    }
    if (ctx.hooks.sync_passenger_position)
        ctx.hooks.sync_passenger_position(*passenger_uuid, world, moved);
    const std::int32_t new_x = entities::floor_to_i32(moved.x);
    const std::int32_t new_z = entities::floor_to_i32(moved.z);
    // Shifting by 4 turns block coordinates into chunk coordinates: moving from x 15 to 16 goes
    // from chunk 0 to 1, and block -1 lies in chunk -1. Moves within one chunk skip both hooks.
    if ((old_x >> 4) != (new_x >> 4) || (old_z >> 4) != (new_z >> 4)) {
        if (ctx.hooks.sync_chunks_around) ctx.hooks.sync_chunks_around(passenger);
        if (ctx.hooks.sync_player_visibility_for_target)
            ctx.hooks.sync_player_visibility_for_target(passenger);
    }
}

// Tells those in the world who know the entities involved that the rider is now on vehicle_id, or
// on nothing when it is negative.
void broadcast_attach_to_world(const TrackingContext& ctx, const std::string& world,
                               std::int32_t rider_id, std::int32_t vehicle_id) {
    const auto rider = player_by_entity_id(ctx.server, types::EntityId(rider_id));
    for (const auto& viewer : players_in_world(ctx.server, world)) {
        if (!knows_entity(*viewer, rider_id)) continue;
        // A detach has no vehicle to know, so a negative id skips this check and knowing the rider
        // is enough.
        if (vehicle_id >= 0 && !knows_entity(*viewer, vehicle_id)) continue;
        const cb::AttachEntity attach{rider_id, vehicle_id, false};
        // A lost packet is noted against the rider, which needs the rider's player object; if no
        // player has that id, the packet is sent plainly.
        if (rider)
            send_noting_loss(ctx.server, *viewer, *rider, attach);
        else
            viewer->send(attach);
    }
}

// Goes through all links and sends the viewer those with both ends online, in the given world and
// visible to it.
void send_world_passenger_links_to(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                   const std::string& world) {
    // The viewer always sees itself. Others must be tracked and not be hidden from this viewer;
    // the pair is ordered, viewer first.
    const auto sees = [&](const ConnectedPlayer& p) {
        if (p.uuid() == viewer.uuid()) return true;
        return tracks_player(viewer, p.uuid()) &&
               !ctx.server.hidden_players.contains({viewer.uuid(), p.uuid()});
    };
    // Works on a snapshot, so the link map is not being iterated while players are looked up and
    // packets sent.
    for (const auto& [vehicle_uuid, passenger_uuid] :
         ctx.passengers.passenger_by_vehicle.snapshot()) {
        const auto vehicle = online_player(ctx.server, vehicle_uuid);
        const auto passenger = online_player(ctx.server, passenger_uuid);
        if (!vehicle || !passenger) continue;
        if (vehicle->current_world() != world || passenger->current_world() != world) continue;
        if (!sees(*vehicle) || !sees(*passenger)) continue;
        send_noting_loss(
            ctx.server, viewer, *passenger,
            cb::AttachEntity{passenger->entity_id.raw(), vehicle->entity_id.raw(), false});
    }
}

// Sends the link above the player and the link below it. Both can exist at once, when the player
// rides one player and carries another. Only the other end of each link is tested, so `player`
// must be one the viewer is shown.
void send_passenger_links_for_player(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                     const ConnectedPlayer& player) {
    const std::string world = viewer.current_world();
    const auto sees = [&](const ConnectedPlayer& p) {
        return p.uuid() == viewer.uuid() || tracks_player(viewer, p.uuid());
    };
    if (auto vehicle_uuid = ctx.passengers.vehicle_by_passenger.get(player.uuid())) {
        const auto vehicle = online_player(ctx.server, *vehicle_uuid);
        if (vehicle && vehicle->current_world() == world && sees(*vehicle)) {
            send_noting_loss(
                ctx.server, viewer, player,
                cb::AttachEntity{player.entity_id.raw(), vehicle->entity_id.raw(), false});
        }
    }
    if (auto passenger_uuid = ctx.passengers.passenger_by_vehicle.get(player.uuid())) {
        const auto passenger = online_player(ctx.server, *passenger_uuid);
        if (passenger && passenger->current_world() == world && sees(*passenger)) {
            send_noting_loss(
                ctx.server, viewer, *passenger,
                cb::AttachEntity{passenger->entity_id.raw(), player.entity_id.raw(), false});
        }
    }
}

// Sends the rider's present link, or a detach, and returns the missed_kind bit still owed, or 0
// when done.
std::uint16_t resend_passenger_link(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                    const ConnectedPlayer& rider) {
    // The vehicle as the viewer is to be told it: none unless it sees it.
    const auto vehicle_now = [&]() -> std::int32_t {
        const auto uuid = ctx.passengers.vehicle_by_passenger.get(rider.uuid());
        if (!uuid) return -1;
        const auto vehicle = online_player(ctx.server, *uuid);
        if (!vehicle || !knows_entity(viewer, vehicle->entity_id.raw())) return -1;
        return vehicle->entity_id.raw();
    };
    const std::int32_t vehicle = vehicle_now();
    const cb::AttachEntity attach{rider.entity_id.raw(), vehicle, false};
    // A link changed as it went goes again: its own packet may have been queued first.
    if (viewer.try_send(attach) != SendResult::sent || vehicle_now() != vehicle)
        return missed_kind::passenger;
    return 0;
}

// Checks players first, then NPCs, then mobs, and stops after the first group with a match. The
// asking player does not count, nor do dead players, spectators or players hidden from it.
bool has_nearby_push_entity(const TrackingContext& ctx, const std::string& world,
                            const common::Uuid& player, const types::Location& position) {
    if (auto index = ctx.server.players_by_world.get(world)) {
        // 16 inline slots before spilling to the heap.
        std::array<std::shared_ptr<ConnectedPlayer>, 16> inline_slots;
        std::size_t inline_count = 0;
        std::vector<std::shared_ptr<ConnectedPlayer>> spill;
        {
            auto players = (*index)->players.read();
            // With fewer than two players in the world there is normally nobody but the asking
            // player, so the copying is skipped.
            if (players->size() >= 2) {
                for (const auto& [uuid, other] : *players) {
                    if (uuid == player || other->dead.load(std::memory_order_acquire)) continue;
                    if (ctx.server.hidden_players.contains({player, uuid})) continue;
                    // The shared pointers are copied so that each player's state is locked only
                    // after the world's player list is released; they also keep the players alive
                    // until they are tested.
                    if (inline_count < inline_slots.size())
                        inline_slots[inline_count++] = other;
                    else
                        spill.push_back(other);
                }
            }
        }
        auto test = [&](const std::shared_ptr<ConnectedPlayer>& other) {
            auto lock = other->state.read();
            return lock->gamemode != types::GameMode::Spectator && pushes(lock->location, position);
        };
        for (std::size_t i = 0; i < inline_count; ++i) {
            if (test(inline_slots[i])) return true;
        }
        for (const auto& other : spill) {
            if (test(other)) return true;
        }
    }
    bool found = false;
    // The walk itself is not stopped by a match; `found` only spares the remaining entries the
    // comparison.
    ctx.entities.npcs.for_each([&](const types::EntityId&, const entities::NpcEntry& npc) {
        if (!found && npc.definition.world == world && pushes(npc.definition.location, position))
            found = true;
    });
    if (found) return true;
    // Reached only when no player and no NPC was near enough.
    ctx.entities.mobs.for_each([&](const types::EntityId&, const entities::MobEntry& mob) {
        if (!found && mob.world == world && pushes(mob.location, position)) found = true;
    });
    return found;
}

}  // namespace orvane::server
