// World transfer: old-world teardown, rebinding to the destination, the
// client re-sync, the destination's chunks, players and passenger links.
#include "orvane/server/sim/transfer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "orvane/common/saturate.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server {

using namespace types::versions;

namespace cb = protocol::packets::play::clientbound;

namespace {

// Moves an online player to a location in a named world and brings the client into line with it.
// What ties the player to the old place is ended first: links, digging, item use and open windows.
// Then, with the player's chunk_sync_lock held, world, location and chunk set are rebound under
// the registry lock, and the client gets either a full respawn sequence or a short update.
// Immediate chunks follow, the rest are queued, and the position packet goes out after them.
// Visibility and the world change event come last, once that lock is released.
constexpr std::uint32_t kTeleportExemptTicks = 25;

// Lowers the counter by one but stops at 0, where a plain subtraction would wrap to the largest
// value. A failed exchange reloads cur, so the test for 0 is repeated on each attempt.
void lower_saturating(std::atomic<std::uint64_t>& counter) {
    std::uint64_t cur = counter.load(std::memory_order_acquire);
    while (cur > 0 && !counter.compare_exchange_weak(cur, cur - 1, std::memory_order_acq_rel)) {
    }
}

// Falls back to Overworld when no world of that name is found.
types::Dimension dimension_of(const world::WorldManager& worlds, const std::string& name) {
    auto w = worlds.get_world(name);
    return w ? w->dimension() : types::Dimension::Overworld;
}

// Values taken under the state lock at the moment of rebinding, so that the respawn packets can be
// built after the lock is gone.
struct Copied {
    types::GameMode game_mode;
    types::PlayerAbilities abilities;
    float health = 0;
    std::int32_t food = 0;
    float saturation = 0;
    std::uint8_t held = 0;
    world::InventorySlots slots;
};

}  // namespace

// Returns false for an unknown player or world before anything is changed. A false from a later
// point leaves the teardown done, and after a congestion kick the player is already bound to the
// new world.
bool transfer_player_world_internal(SimContext& ctx, const common::Uuid& uuid,
                                    const std::string& name, const types::Location& dest,
                                    bool force_respawn) {
    ServerInner& server = ctx.server;
    PlayerPtr player = online_player(server, uuid);
    if (!player) return false;
    auto destination = server.worlds->get_world(name);
    if (!destination) return false;

    const std::string world_left = player->current_world();
    types::Dimension old_dim = dimension_of(*server.worlds, world_left);
    const types::Dimension new_dim = destination->dimension();

    if (ctx.hooks.detach_all_links) ctx.hooks.detach_all_links(uuid);
    player->digging.store(false, std::memory_order_release);
    player->reset_fall();
    {
        auto g = player->last_air_dy.lock();
        *g = 0.0;
    }
    // Remembered because the use is cleared here, while the short update further down sends
    // metadata only if there was one to end.
    bool had_item_use = false;
    {
        auto g = player->active_item_use.lock();
        had_item_use = g->has_value();
        g->reset();
    }
    // The exchange takes the id and zeroes it in one step, so the close packet for a window is
    // sent once. An id of 0 means there is nothing to close.
    if (const std::uint8_t old = player->open_window_id.exchange(0, std::memory_order_acq_rel);
        old != 0) {
        player->send(cb::CloseWindow{old});
    }
    set_player_open_container(ctx, player, std::nullopt);
    {
        auto g = player->chest_gui_items.lock();
        g->reset();
    }
    player->window_epoch.fetch_add(1, std::memory_order_acq_rel);
    return_cursor_item(ctx, player);

    const auto view_distance = [&] {
        auto lock = player->state.read();
        return lock->view_distance;
    };
    // Sampled before the locks are taken and compared with a second reading after the rebind,
    // since it can change in between.
    const std::uint8_t vd_before = view_distance();
    // Flooring and then shifting right rounds toward negative infinity: x = -0.5 gives block -1
    // and chunk -1, and x = 35.7 gives block 35 and chunk 2. Truncation would put -0.5 in chunk 0.
    const types::ChunkPos dest_chunk{common::saturating_floor_i32(dest.x) >> 4,
                                     common::saturating_floor_i32(dest.z) >> 4};
    const std::int32_t protocol = player->protocol_version;
    // Prepared ahead of the sync and registry locks, so neither is held during this work.
    ImmediateChunks batch =
        ctx.hooks.prepare_immediate_chunks(destination, dest_chunk.x, dest_chunk.z, vd_before,
                                           protocol, player->compression_threshold);

    std::unique_lock sync_lock(player->chunk_sync_lock);
    std::vector<types::ChunkPos> old_chunks;
    Copied copied;
    {
        common::MutexLock registry(server.registry_lock);
        // The player may have left, or rejoined under the same uuid, since the first lookup.
        // Comparing entity ids tells a new session from the one this call began with.
        auto current = online_player(server, uuid);
        if (!current || current->entity_id != player->entity_id || player->is_closing() ||
            !server.worlds->get_world(name)) {
            return false;
        }
        // Raised only after the checks above, so their early return leaves the count balanced.
        player->pending_teleports.fetch_add(1, std::memory_order_acq_rel);
        if (ctx.hooks.on_player_teleport) ctx.hooks.on_player_teleport(uuid, name, dest);
        if (ctx.hooks.exempt_player_ticks)
            ctx.hooks.exempt_player_ticks(uuid, kTeleportExemptTicks);

        std::string old_name;
        {
            // World name and state are locked together, world first, so whoever holds both locks
            // cannot see the new world paired with the old location.
            auto world_lock = player->world.lock();
            auto state_lock = player->state.lock();
            old_name = std::exchange(*world_lock, name);
            auto& state = *state_lock;
            // Kept because a client that is not wiped has to be told to unload each of these
            // chunks.
            old_chunks.assign(state.loaded_chunks.begin(), state.loaded_chunks.end());
            state.loaded_chunks.clear();
            state.location = dest;
            copied = Copied{state.gamemode,       state.abilities,  state.health,
                            state.food,           state.saturation, state.inventory.held_slot,
                            state.inventory.slots};
        }
        // The index moves while the registry lock is still held. A transfer within the same world
        // has nothing to move.
        if (old_name != name) move_player_world_index_locked(server, player, old_name, name);
        player->teleport_epoch.fetch_add(1, std::memory_order_acq_rel);
    }

    {
        auto lock = player->loaded_chunks.lock();
        lock->clear();
    }
    player->mark_movement_synced(name, dest);
    ctx.hooks.clear_chunk_stream(*player);
    bool resync_pending = false;
    {
        auto g = player->chunk_resync_due_at.lock();
        resync_pending = g->has_value();
        g->reset();
    }
    // The dropped resync was counted server-wide, so its share is given back here.
    if (resync_pending) lower_saturating(server.pending_chunk_resyncs);

    const std::uint8_t vd = view_distance();
    const bool vd_changed = vd != vd_before;
    if (vd_changed) {
        // The first batch was cut for the old view distance and is replaced as a whole.
        batch = ctx.hooks.prepare_immediate_chunks(destination, dest_chunk.x, dest_chunk.z, vd,
                                                   protocol, player->compression_threshold);
    }
    // Read again, as the old world may have changed since the start. If it is gone, the earlier
    // dimension stands.
    if (auto w = server.worlds->get_world(world_left)) old_dim = w->dimension();

    if (ctx.hooks.despawn_player_from_all_trackers)
        ctx.hooks.despawn_player_from_all_trackers(player);
    // True when the client drops its chunks and entities by itself. A forced respawn within one
    // dimension on a protocol below 1.16 sends Respawn yet counts as no wipe, so the old chunks
    // are still unloaded one by one.
    const bool client_wipe = (protocol >= v1_16 && force_respawn) || old_dim != new_dim;
    if (ctx.hooks.clear_viewer_tracking)
        ctx.hooks.clear_viewer_tracking(player, world_left, !client_wipe);

    const types::Location spawn = destination->spawn_location();
    const types::BlockPos spawn_pos{common::saturating_floor_i32(spawn.x),
                                    common::saturating_floor_i32(spawn.y),
                                    common::saturating_floor_i32(spawn.z)};
    const auto eid = player->entity_id.raw();
    if (force_respawn || old_dim != new_dim) {
        player->send(cb::Respawn{new_dim, destination->difficulty(), copied.game_mode,
                                 std::string(destination->level_type())});
        if (protocol > v1_20_2) player->send(cb::ChangeGameState{13, 0.0F});
        player->send(cb::ServerDifficulty{destination->difficulty()});
        player->send(cb::SpawnPosition{spawn_pos});
        const auto& a = copied.abilities;
        player->send(cb::PlayerAbilities{a.invulnerable, a.flying, a.allow_flying, a.creative_mode,
                                         a.fly_speed, a.walk_speed});
        player->send(cb::UpdateHealth{copied.health, copied.food, copied.saturation});
        player->send(cb::HeldItemChange{static_cast<std::int8_t>(copied.held)});
        player->send(cb::TimeUpdate{destination->world_age(), destination->time_of_day()});
        player->send(cb::WindowItems{0, {copied.slots.begin(), copied.slots.end()}});
        // Copied out so that no packet is sent with the effects locked.
        PotionEffects effects;
        {
            auto g = player->potion_effects.lock();
            effects = *g;
        }
        const std::uint64_t tick = server.current_tick();
        for (const auto& [id, value] : effects) {
            const auto& [amplifier, expiry] = value;
            if (expiry <= tick) continue;
            // The skip above guarantees that expiry exceeds tick, so the subtraction cannot wrap.
            // The cap keeps a very distant expiry within the packet's 32-bit field.
            const auto duration = static_cast<std::int32_t>(std::min<std::uint64_t>(
                expiry - tick,
                static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
            player->send(
                cb::EntityEffect{eid, id, std::max<std::int8_t>(amplifier, 0), duration, true});
        }
        if (std::ranges::any_of(effects, [&](const auto& e) {
                return api::changes_movement_speed(e.first) && e.second.second > tick;
            }))
            api::send_movement_speed(*player, tick);
        player->send(cb::EntityMetadataPacket{eid, player->current_metadata()});
    } else {
        player->send(cb::ServerDifficulty{destination->difficulty()});
        player->send(cb::SpawnPosition{spawn_pos});
        player->send(cb::TimeUpdate{destination->world_age(), destination->time_of_day()});
        if (had_item_use) player->send(cb::EntityMetadataPacket{eid, player->current_metadata()});
    }

    if (!client_wipe) {
        std::unordered_set<types::ChunkPos> immediate;
        // From 1.14 on, chunks about to be sent are not unloaded first, since the new data takes
        // their place.
        if (protocol >= v1_14) {
            for (const auto& [pos, _] : batch.immediate) immediate.insert(pos);
        }
        for (const auto& pos : old_chunks) {
            if (immediate.contains(pos)) continue;
            if (player->try_send(cb::ChunkData{pos.x, pos.z, true, 0, {}}) == SendResult::full) {
                kick_for_chunk_congestion(*player, server.english(), "world change");
                // No position packet will follow for this transfer, so the count raised at the
                // rebind is taken back.
                player->pending_teleports.fetch_sub(1, std::memory_order_acq_rel);
                return false;
            }
        }
    }
    if (protocol >= v1_14 && (vd_changed || resync_pending)) {
        player->send(cb::SetChunkCacheRadius{std::clamp<std::int32_t>(vd, 2, 16)});
    }

    const auto sent = ctx.hooks.send_chunk_batch(*player, dest_chunk, batch.immediate);
    {
        auto lock = player->state.lock();
        // Only chunks that were really sent are recorded, not the whole batch.
        for (const auto& pos : sent) lock->loaded_chunks.insert(pos);
    }
    record_loaded_chunks_sent(*player, sent, ctx.hooks.elapsed_ms());
    if (ctx.hooks.resend_changed_chunks)
        ctx.hooks.resend_changed_chunks(*player, name, *destination, batch.immediate, sent);
    if (!batch.deferred.empty() && !player->is_closing()) {
        ctx.hooks.queue_chunk_stream(player, name, destination, batch.deferred);
    }

    if (ctx.hooks.on_player_teleport) ctx.hooks.on_player_teleport(uuid, name, dest);
    // Sent after the immediate chunks, so the client has terrain around the destination when its
    // position changes.
    player->send_held_teleport(cb::PlayerPosLook{dest.x, dest.y, dest.z, dest.yaw, dest.pitch, 0});

    if (ctx.hooks.sync_viewer_tracking) ctx.hooks.sync_viewer_tracking(player);
    if (ctx.hooks.send_world_passenger_links_to)
        ctx.hooks.send_world_passenger_links_to(player, name);
    // Released before the visibility hook and the event, so event handlers do not run under this
    // lock.
    sync_lock.unlock();

    if (ctx.hooks.sync_player_visibility_for_target)
        ctx.hooks.sync_player_visibility_for_target(player);

    // Fired even when both names are equal, so handlers can see a move within one world.
    plugin::PlayerWorldChangeEvent event{world_left, name, uuid};
    server.event_bus->fire(event);
    return true;
}

}  // namespace orvane::server
