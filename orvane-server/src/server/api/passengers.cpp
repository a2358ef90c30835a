// One player riding on another's head: mounting, ejecting and reading the
// links. Checks, ejects, links, the seat position, the anticheat and the
// attach packets run under the passenger-link mutex; the chunk re-centre and
// visibility of a seat in another chunk follow after it, since they take
// chunk-sync and tracking locks that rank above it.
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/anticheat/engine.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/tracking/players.hpp"

namespace orvane::server {

namespace api {

// Every check runs before the first eject, so a refused call leaves the existing links alone. It
// is refused when the two ids match, either player is offline, their worlds differ, or the vehicle
// is itself riding someone.
bool set_passenger(ServerInner& server, GameState& game, const common::Uuid& vehicle_id,
                   const common::Uuid& passenger_id) {
    if (vehicle_id == passenger_id) return false;
    const TrackingContext& ctx = game.tracking;
    auto& links = game.passengers;
    PlayerPtr passenger;
    bool changed_chunk = false;
    std::uint64_t seated_epoch = 0;
    {
        common::MutexLock lock(links.passenger_lock);
        auto vehicle = online_player(server, vehicle_id);
        passenger = online_player(server, passenger_id);
        if (!vehicle || !passenger) return false;
        const std::string world = vehicle->current_world();
        if (passenger->current_world() != world) return false;
        // A rider is never made a vehicle: no chain of three.
        if (links.vehicle_by_passenger.contains(vehicle_id)) return false;
        // Three old links may stand in the way: the passenger's former vehicle, the vehicle's
        // former rider, and a rider the passenger carries. Overwriting only one map would leave a
        // stale entry in the other, so each is ejected before the new pair goes into both. The
        // third eject also keeps a chain of three from forming from the other end.
        if (auto old = links.vehicle_by_passenger.get(passenger_id))
            eject_passenger_locked(ctx, *old);
        if (links.passenger_by_vehicle.contains(vehicle_id))
            eject_passenger_locked(ctx, vehicle_id);
        if (links.passenger_by_vehicle.contains(passenger_id))
            eject_passenger_locked(ctx, passenger_id);
        links.passenger_by_vehicle.insert_or_assign(vehicle_id, passenger_id);
        links.vehicle_by_passenger.insert_or_assign(passenger_id, vehicle_id);

        types::Location base;
        {
            // Copied under the vehicle's own lock, which is released before the passenger's is
            // taken, so the two state locks are not held together.
            auto l = vehicle->state.read();
            base = l->location;
        }
        passenger->reset_fall();
        types::Location seat;
        {
            auto l = passenger->state.lock();
            auto& loc = l->location;
            const auto old_x = entities::floor_to_i32(loc.x);
            const auto old_z = entities::floor_to_i32(loc.z);
            loc.x = base.x;
            loc.y = base.y + kPassengerHeight;
            loc.z = base.z;
            loc.on_ground = false;
            seat = loc;
            // The epoch rises under the same lock as the position write. fetch_add returns the old
            // value, hence the + 1: a counter at 7 makes this seating 8.
            seated_epoch = passenger->teleport_epoch.fetch_add(1, std::memory_order_acq_rel) + 1;
            // Bits from 16 up differ only when the block lies in another chunk. Going from x 15 to
            // 16 gives 31, a change; 17 to 30 gives 15, the same chunk.
            const auto bits = static_cast<std::uint32_t>(old_x ^ entities::floor_to_i32(seat.x)) |
                              static_cast<std::uint32_t>(old_z ^ entities::floor_to_i32(seat.z));
            changed_chunk = bits >= 16;
        }
        if (server.anticheat)
            server.anticheat->sync_passenger_position(passenger_id, world, seat,
                                                      server.engine_ms());
        // Queued before the mutex is released, so attach packets leave in the order the links
        // changed.
        broadcast_attach_to_world(ctx, world, passenger->entity_id.raw(), vehicle->entity_id.raw());
    }
    // A teleport or eject that moved the passenger since has re-synced it itself.
    if (changed_chunk &&
        passenger->teleport_epoch.load(std::memory_order_acquire) == seated_epoch) {
        if (server.chunks)
            play::handler::sync_chunks_around_current_state_ext(*server.chunks, passenger, false,
                                                                false);
        // Runs even when there is no chunk service, since visibility also depends on the new
        // position.
        sync_player_visibility_for_target(ctx, passenger);
    }
    return true;
}

// Takes the mutex for callers that do not hold it. set_passenger already does, and so calls the
// locked form directly.
std::optional<common::Uuid> eject_passenger(GameState& game, const common::Uuid& vehicle) {
    common::MutexLock lock(game.passengers.passenger_lock);
    return eject_passenger_locked(game.tracking, vehicle);
}

}  // namespace api

bool ServerApi::set_passenger(const Uuid& vehicle, const Uuid& passenger) {
    if (vehicle == passenger) return false;
    auto s = lock();
    // The chain stops at the first null, so a server that is gone or has no game reads as a
    // refusal.
    return s && s->game && api::set_passenger(*s, *s->game, vehicle, passenger);
}

std::optional<Uuid> ServerApi::eject_passenger(const Uuid& vehicle) {
    auto s = lock();
    if (!s || !s->game) return std::nullopt;
    return api::eject_passenger(*s->game, vehicle);
}

// Reads the map without the passenger-link mutex, so the answer is a momentary one that a
// concurrent mount or eject can outdate. An empty result may mean no rider, no game or no server.
std::optional<Uuid> ServerApi::get_passenger(const Uuid& vehicle) const {
    auto s = lock();
    if (!s || !s->game) return std::nullopt;
    return s->game->passengers.passenger_by_vehicle.get(vehicle);
}

// The reverse lookup of get_passenger, from rider to vehicle, with the same limits.
std::optional<Uuid> ServerApi::get_vehicle(const Uuid& passenger) const {
    auto s = lock();
    if (!s || !s->game) return std::nullopt;
    return s->game->passengers.vehicle_by_passenger.get(passenger);
}

}  // namespace orvane::server
