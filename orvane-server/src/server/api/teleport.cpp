// Teleports inside a world and game-mode changes: the player's state changes
// in a fixed order and everything that depends on it is re-synced.
#include <array>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "orvane/anticheat/engine.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// Block coordinates whose XOR reaches 16 lie in different chunks; the XOR is
// taken unsigned, so a step from block 0 to block -1 counts.
bool chunk_changed(std::int32_t old_x, std::int32_t old_z, std::int32_t new_x, std::int32_t new_z) {
    const auto x = static_cast<std::uint32_t>(old_x ^ new_x);
    // OR-ing the axes keeps a high bit from either one. From x 15 to 16 gives 31, a new chunk;
    // from 16 to 31 gives 15, the same one.
    const auto z = static_cast<std::uint32_t>(old_z ^ new_z);
    return (x | z) >= 16;
}

// A chunk change calls for a full re-centre; a shorter move needs only the viewer's tracking
// refreshed. Without a chunk service, a chunk change also takes the tracking path, provided that
// hook is set.
void recentre_or_track(SimContext& ctx, const PlayerPtr& player, bool moved_chunk, bool options) {
    if (moved_chunk && ctx.server.chunks) {
        play::handler::sync_chunks_around_current_state_ext(*ctx.server.chunks, player, options,
                                                            options);
    } else if (ctx.hooks.sync_viewer_tracking) {
        ctx.hooks.sync_viewer_tracking(player);
    }
}

// The passenger a teleported vehicle carries lands 1.5 blocks above the target.
void carry_passenger(SimContext& ctx, GameState& game, const common::Uuid& vehicle,
                     const std::string& world, const types::Location& target) {
    // A vehicle without a rider, or with one who is no longer online, needs nothing more.
    const auto passenger_id = game.passengers.passenger_by_vehicle.get(vehicle);
    if (!passenger_id) return;
    const auto rider = online_player(ctx.server, *passenger_id);
    if (!rider) return;
    rider->reset_fall();
    std::int32_t old_x = 0, old_z = 0;
    types::Location moved;
    {
        auto lock = rider->state.lock();
        auto& loc = lock->location;
        // The old block position is read under the same lock that writes the new one, so the chunk
        // test compares exactly the position being replaced.
        old_x = entities::floor_to_i32(loc.x);
        old_z = entities::floor_to_i32(loc.z);
        loc.x = target.x;
        loc.y = target.y + kPassengerHeight;
        loc.z = target.z;
        loc.on_ground = false;
        moved = loc;
        // Marks this as a newer move of the rider, so a teleport of that rider still in progress
        // finds it is no longer the newest and stops.
        rider->teleport_epoch.fetch_add(1, std::memory_order_acq_rel);
    }
    if (ctx.server.anticheat)
        ctx.server.anticheat->sync_passenger_position(*passenger_id, world, moved,
                                                      ctx.server.engine_ms());
    if (chunk_changed(old_x, old_z, entities::floor_to_i32(moved.x),
                      entities::floor_to_i32(moved.z))) {
        // Passes false for the chunk options, whereas the teleported player's own re-centre passes
        // true.
        recentre_or_track(ctx, rider, true, false);
        if (ctx.hooks.sync_player_visibility_for_target)
            ctx.hooks.sync_player_visibility_for_target(rider);
    }
}

// Orders the final sends of teleports racing for one player; striped by
// entity id. Taken last, around queuing only.
common::RankedMutex& send_order_lock(const ConnectedPlayer& player) {
    // Ids 64 apart share a stripe, such as 5 and 69; their sends then wait for each other, which
    // costs time but not correctness. The unsigned cast keeps the index in range for a negative
    // id.
    struct Stripe {
        common::RankedMutex mutex{ranks::teleport_send_order};
    };
    static std::array<Stripe, 64> stripes;
    return stripes[static_cast<std::uint32_t>(player.entity_id.raw()) % stripes.size()].mutex;
}

bool creative_or_spectator(types::GameMode m) {
    return m == types::GameMode::Creative || m == types::GameMode::Spectator;
}

}  // namespace

namespace api {

// One NaN or infinity in any of the five fields is enough to fail, the two angles included.
bool is_finite_location(const types::Location& l) {
    return std::isfinite(l.x) && std::isfinite(l.y) && std::isfinite(l.z) && std::isfinite(l.yaw) &&
           std::isfinite(l.pitch);
}

// Stores the target first, re-syncs chunks and tracking, then sends the position. Other moves can
// overtake it between these steps, so it checks the epoch after the slow ones and gives up if it
// has lost. The target must be finite: that is tested in ServerApi::teleport_player, not here, so
// direct callers must test it themselves.
void teleport_player(SimContext& ctx, const PlayerPtr& player, const types::Location& target) {
    ServerInner& server = ctx.server;
    GameState* game = server.game.get();
    const common::Uuid uuid = player->uuid();
    if (game) {
        // A rider is taken off the vehicle first, as the link would otherwise tie the player to a
        // place just left.
        if (auto vehicle = game->passengers.vehicle_by_passenger.get(uuid)) {
            common::MutexLock lock(game->passengers.passenger_lock);
            eject_passenger_locked(game->tracking, *vehicle);
        }
    }
    const std::string world = player->current_world();
    player->reset_fall();
    {
        auto g = player->last_air_dy.lock();
        *g = 0.0;
    }
    // Raised before the position changes. The two exits that give up before sending lower it
    // again; once the position has been sent, it stays raised here.
    player->pending_teleports.fetch_add(1, std::memory_order_acq_rel);
    if (server.anticheat) server.anticheat->on_player_teleport(uuid, world, target);

    std::int32_t old_x = 0, old_z = 0;
    std::uint64_t epoch = 0;
    {
        auto lock = player->state.lock();
        old_x = entities::floor_to_i32(lock->location.x);
        old_z = entities::floor_to_i32(lock->location.z);
        lock->location = target;
        // Holds the value before the increment, so this teleport owns epoch + 1. With the counter
        // at 7, epoch is 7 and the counter 8; a further move makes it 9, and newest() turns false.
        epoch = player->teleport_epoch.fetch_add(1, std::memory_order_acq_rel);
    }
    player->mark_movement_synced(world, target);
    recentre_or_track(ctx, player,
                      chunk_changed(old_x, old_z, entities::floor_to_i32(target.x),
                                    entities::floor_to_i32(target.z)),
                      true);

    const auto newest = [&] {
        return player->teleport_epoch.load(std::memory_order_acquire) == epoch + 1;
    };
    // Re-centring takes time, and a newer move may have come in meanwhile. That one does its own
    // syncing, so this one withdraws its pending count and stops.
    if (!newest()) {
        player->pending_teleports.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    // Told a second time, now that this target is known to be the newest after the chunk work. The
    // rider is carried only past this point too, so an overtaken teleport does not drag the rider
    // along.
    if (server.anticheat) server.anticheat->on_player_teleport(uuid, world, target);
    if (game) carry_passenger(ctx, *game, uuid, world, target);

    // Check and send under one lock, so a newer move of the player cannot
    // send its position first and then be overtaken by this older one.
    {
        common::MutexLock order(send_order_lock(*player));
        if (!newest()) {
            player->pending_teleports.fetch_sub(1, std::memory_order_acq_rel);
            return;
        }
        player->send_held_teleport(
            cb::PlayerPosLook{target.x, target.y, target.z, target.yaw, target.pitch, 0});
        player->mark_movement_synced(world, target);
    }
    // Runs between the two holds of the send-order lock, not inside one, because that lock may
    // cover queuing only.
    if (ctx.hooks.sync_player_visibility_for_target)
        ctx.hooks.sync_player_visibility_for_target(player);
    const auto eid = player->entity_id.raw();
    const auto yaw = static_cast<std::int8_t>(entities::angle_byte(target.yaw));
    common::MutexLock order(send_order_lock(*player));
    // The lock was released during the visibility sync, so the check is repeated before others are
    // told. The pending count is not lowered here, since the player has already been sent the
    // position.
    if (!newest()) return;
    // The player is left out, having received PlayerPosLook instead. The head has its own packet
    // because the teleport's yaw turns only the body.
    broadcast_world_except(
        server, world, uuid,
        cb::EntityTeleport{eid, entities::fixed_point(target.x), entities::fixed_point(target.y),
                           entities::fixed_point(target.z), yaw,
                           static_cast<std::int8_t>(entities::angle_byte(target.pitch)),
                           target.on_ground});
    broadcast_world_except(server, world, uuid, cb::EntityHeadLook{eid, yaw});
}

// Changes the stored mode and abilities under one lock, then works from the local copy, so no
// packet is sent while the state is held.
void set_gamemode(SimContext& ctx, const PlayerPtr& player, types::GameMode mode) {
    const bool creative = mode == types::GameMode::Creative;
    const bool spectator = mode == types::GameMode::Spectator;
    types::GameMode old;
    types::PlayerAbilities a;
    {
        auto lock = player->state.lock();
        old = lock->gamemode;
        lock->gamemode = mode;
        a = lock->abilities;
        a.fly_speed = 0.05F;
        a.walk_speed = 0.1F;
        // Creative may fly but starts on foot, spectator is already flying, and the remaining
        // modes can do neither.
        a.invulnerable = creative || spectator;
        a.flying = spectator;
        a.allow_flying = creative || spectator;
        a.creative_mode = creative;
        lock->abilities = a;
    }
    if (mode != types::GameMode::Survival) player->digging.store(false, std::memory_order_release);
    // The old mode counts as well: height gathered while flying must not become fall damage after
    // a switch to survival.
    if (creative_or_spectator(mode) || creative_or_spectator(old)) player->reset_fall();
    if (creative_or_spectator(mode)) ctx.hooks.clear_active_item_use(player);
    if (spectator) {
        // The exchange reads and clears the id in one step, so of two racing callers only one sees
        // it and sends the close packet. Zero means there is no window to close.
        if (const std::uint8_t id = player->open_window_id.exchange(0, std::memory_order_acq_rel);
            id != 0) {
            player->send(cb::CloseWindow{id});
        }
        set_player_open_container(ctx, player, std::nullopt);
        {
            auto g = player->chest_gui_items.lock();
            g->reset();
        }
        // The bump comes after the window, container and chest items are cleared, so a changed
        // epoch shows that the old window is gone. The item on the cursor is then returned, as no
        // window is left to hold it.
        player->window_epoch.fetch_add(1, std::memory_order_acq_rel);
        return_cursor_item(ctx, player);
    }
    if (auto& ac = ctx.server.anticheat) {
        // The anticheat learns of the new flight rights before the client does, so it already
        // knows them when the first movement under the new mode arrives.
        ac->set_player_flight(player->uuid(), creative || spectator, spectator);
        ac->on_player_gamemode_change(player->uuid(), mode);
    }
    player->send(cb::ChangeGameState{3, static_cast<float>(mode.to_u8())});
    player->send(cb::PlayerAbilities{a.invulnerable, a.flying, a.allow_flying, a.creative_mode,
                                     a.fly_speed, a.walk_speed});
    // Goes to everyone, the player included, because each client keeps the game mode in its own
    // player list.
    broadcast_packet(
        ctx.server,
        cb::PlayerListItem{protocol::packets::play::clientbound::player_list::UpdateGameMode{
            {{player->uuid(), mode}}}});
}

}  // namespace api

common::Result<void> ServerApi::teleport_player(const Uuid& player, const types::Location& target) {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    // A player found implies a server, so reading s->game is sound here. A server without a game
    // gives the same offline error.
    if (!p || !s->game) return not_online(player);
    // A position the client could not hold would corrupt the player's record.
    if (!api::is_finite_location(target)) {
        const auto& t = target;
        return std::unexpected(
            common::Error(texts::text("api.teleport_target_not_finite")
                              .format(s->config.language, t.x, t.y, t.z, t.yaw, t.pitch)));
    }
    api::teleport_player(s->game->sim, p, target);
    return {};
}

// Needs the game for its simulation context, so a missing one is reported as for an offline
// player.
common::Result<void> ServerApi::set_gamemode(const Uuid& player, types::GameMode mode) {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    if (!p || !s->game) return not_online(player);
    api::set_gamemode(s->game->sim, p, mode);
    return {};
}

}  // namespace orvane::server
