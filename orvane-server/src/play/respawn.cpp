// The respawn request: the body and windows reset, plug-ins choose where the
// player comes back, then a move to another world or a rebuilt view of the
// same one (respawn packets, the chunks around the spawn, the players there).
#include "orvane/server/play/respawn.hpp"

#include <algorithm>
#include <mutex>

#include "orvane/anticheat/engine.hpp"
#include "orvane/common/saturate.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/chunks/view.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/transfer.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server::play::handler {

using namespace types::versions;

namespace {

namespace cb = protocol::packets::play::clientbound;
using protocol::packets::play::serverbound::ClientStatusAction;

// Whichever way the request ends, the death is no longer being handled.
struct ClearDeathGuard {
    // Held by reference, so the guard must not outlive the player pointer it was made from.
    ConnectedPlayer& player;
    ~ClearDeathGuard() { player.dying.store(false, std::memory_order_release); }
};

// A failed exchange reloads v, so the loop retries with the current value. It stops at 0, where a
// plain decrement would wrap to the largest number.
void lower_saturating(std::atomic<std::uint64_t>& counter) {
    std::uint64_t v = counter.load(std::memory_order_acquire);
    while (v > 0 && !counter.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel)) {
    }
}

void broadcast_metadata(ServerInner& server, ConnectedPlayer& player, const std::string& world) {
    broadcast_world(server, world,
                    cb::EntityMetadataPacket{player.entity_id.raw(), player.current_metadata()});
}

// Runs before the respawn event, so plug-ins already see a player with full health and no open
// window. It does not touch the dead flag, which is cleared later, once the player has been
// placed.
void reset_body_and_windows(ServerInner& server, SimContext& sim, const PlayerPtr& player) {
    player->digging.store(false, std::memory_order_release);
    player->reset_fall();
    *player->absorption.lock() = 0.0F;
    *player->last_air_dy.lock() = 0.0;
    player->regen_ticks.store(0, std::memory_order_release);
    player->active_item_use.lock()->reset();
    if (sim.hooks.detach_all_links) sim.hooks.detach_all_links(player->uuid());

    // The exchange reads and clears the id in one step, so two threads cannot both close the same
    // window; 0 means that none was open.
    if (const std::uint8_t old = player->open_window_id.exchange(0, std::memory_order_acq_rel);
        old != 0) {
        player->send(cb::CloseWindow{old});
    }
    set_player_open_container(sim, player, std::nullopt);
    player->chest_gui_items.lock()->reset();
    // handle_window_click compares this counter before and after its event to learn whether the
    // window was replaced in between.
    player->window_epoch.fetch_add(1, std::memory_order_acq_rel);
    player->cursor_item.lock()->reset();
    // Window -1 and slot -1 address the cursor, which the client has to empty as well.
    player->send(cb::SetSlot{-1, -1, std::nullopt});

    {
        // The block ends before the calls below, so they do not run under the state lock.
        auto lock = player->state.lock();
        lock->health = 20.0F;
        lock->food = 20;
        lock->saturation = 5.0F;
        lock->sneaking = false;
        lock->sprinting = false;
    }
    if (player->invisible.load(std::memory_order_acquire))
        api::set_invisible(server, player, false);
    api::clear_potion_effects(server, *player);
    if (server.anticheat) server.anticheat->on_player_respawn(player->uuid());
}

// Each position in the view radius ends up in exactly one of the two lists: ready frames in
// immediate, the others in deferred.
struct ChunkSelection {
    types::ChunkPos centre;
    std::int32_t radius = 2;
    ChunkBatch immediate;
    std::vector<types::ChunkPos> deferred;
};

// The centre chunk is encoded now; others go along only while cached and
// within the tick's budget, the rest is streamed afterwards.
ChunkSelection select_chunks(ServerInner& server, const ConnectedPlayer& player,
                             world::World& world, const types::Location& at) {
    ChunkSelection out;
    // Rounding down before the shift keeps negative positions right: x = -0.5 becomes -1 and then
    // chunk -1, where truncation would give chunk 0.
    out.centre = {common::saturating_floor_i32(at.x) >> 4, common::saturating_floor_i32(at.z) >> 4};
    std::uint8_t view = 10;
    {
        auto lock = player.state.read();
        view = lock->view_distance;
    }
    // The radius stays within 2 to 16 whatever view distance the client asked for.
    out.radius = std::clamp<std::int32_t>(view, 2, 16);
    const auto positions = chunks_in_radius(out.centre.x, out.centre.z, out.radius);
    std::uint64_t budget = 0;
    {
        auto cfg = server.live_config.read();
        budget = cfg->performance.max_chunks_per_tick;
    }
    const auto& cache = server.chunk_wire_cache;
    const std::int32_t protocol = player.protocol_version;
    const std::int32_t threshold = player.compression_threshold;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const types::ChunkPos p = positions[i];
        // Without a cache nothing is encoded here, and even the centre chunk is left to the
        // stream.
        if (!cache) {
            out.deferred.push_back(p);
            continue;
        }
        // Index 0 is taken for the centre, so this depends on chunks_in_radius listing it first.
        // It is the only chunk encoded on a cache miss, and the budget does not apply to it.
        if (i == 0) {
            auto frames = encode_chunk_wire_frames_impl(world.name(), world, *cache, p.x, p.z,
                                                        protocol, threshold);
            // The result may be missing, hold no frames pointer or hold an empty list; in each
            // case the chunk is deferred rather than lost.
            if (frames && *frames && !(*frames)->empty()) {
                out.immediate.emplace_back(p, std::move(*frames));
            } else {
                out.deferred.push_back(p);
            }
            continue;
        }
        // A budget of 0 means no limit. Otherwise the centre counts too: with a budget of 4 and an
        // encoded centre, three cached chunks can join it.
        if (budget == 0 || out.immediate.size() < budget) {
            auto hit = try_get_cached_chunk_wire_frames(*cache, world.name(), world, p.x, p.z,
                                                        protocol, threshold);
            if (hit && *hit && !(*hit)->empty()) {
                out.immediate.emplace_back(p, std::move(*hit));
                continue;
            }
        }
        out.deferred.push_back(p);
    }
    return out;
}

// Values taken together under the state lock, so that send_respawn_packets can send them without
// holding it.
struct Copied {
    types::GameMode mode = types::GameMode::Survival;
    types::PlayerAbilities abilities;
    float health = 20.0F, saturation = 5.0F;
    std::int32_t food = 20;
    std::uint8_t held = 0;
    world::InventorySlots slots;
};

// The respawn packet has to come first, because the client discards its old world and player state
// on it. What follows restores difficulty, spawn, abilities, health, time and inventory from the
// copy.
void send_respawn_packets(ConnectedPlayer& player, const world::World& world, const Copied& c) {
    player.send(cb::Respawn{world.dimension(), world.difficulty(), c.mode,
                            std::string(world.level_type())});
    if (player.protocol_version >= v1_20_3) player.send(cb::ChangeGameState{13, 0.0F});
    player.send(cb::ServerDifficulty{world.difficulty()});
    const types::Location spawn = world.spawn_location();
    player.send(cb::SpawnPosition{types::BlockPos{common::saturating_floor_i32(spawn.x),
                                                  common::saturating_floor_i32(spawn.y),
                                                  common::saturating_floor_i32(spawn.z)}});
    const auto& a = c.abilities;
    player.send(cb::PlayerAbilities{a.invulnerable, a.flying, a.allow_flying, a.creative_mode,
                                    a.fly_speed, a.walk_speed});
    player.send(cb::UpdateHealth{c.health, c.food, c.saturation});
    player.send(cb::HeldItemChange{static_cast<std::int8_t>(c.held)});
    player.send(cb::TimeUpdate{world.world_age(), world.time_of_day()});
    player.send(cb::WindowItems{0, {c.slots.begin(), c.slots.end()}});
}

// Rebuilds the view within the same world under the chunk lock: old stream and tracking go, the
// new position is stored, and then the packets, chunks and final position are sent. A player found
// in another world is transferred instead.
void respawn_in_world(ServerInner& server, SimContext& sim, const PlayerPtr& player,
                      const std::shared_ptr<world::World>& world, const types::Location& at) {
    const std::string name = world->name();
    // Encoding can be slow and is done before the chunk lock is taken. The player may close or
    // change world meanwhile, which is why both are tested right after locking.
    ChunkSelection chunks = select_chunks(server, *player, *world, at);

    std::unique_lock sync(player->chunk_sync_lock);
    if (player->is_closing()) return;
    if (player->current_world() != name) {
        // Moved elsewhere meanwhile: bring the player back by a transfer.
        const types::Location current = player->state.read()->location;
        // Given up by hand so that the transfer does not run while this function still holds the
        // player's chunk lock.
        sync.unlock();
        if (transfer_player_world_internal(sim, player->uuid(), name, current, true)) {
            player->reset_hurt_frames();
            player->dead.store(false, std::memory_order_release);
            if (sim.hooks.force_respawn_player_to_trackers)
                sim.hooks.force_respawn_player_to_trackers(player);
            broadcast_metadata(server, *player, name);
        }
        return;
    }
    // The full rebuild replaces a resync that was still due. Its time is taken out under the lock,
    // and the server's counter goes down only if there was one.
    bool resync_pending = false;
    {
        auto g = player->chunk_resync_due_at.lock();
        resync_pending = g->has_value();
        g->reset();
    }
    if (resync_pending) lower_saturating(server.pending_chunk_resyncs);
    // The old stream has to be cleared before the new chunks are queued further down, or the two
    // would mix.
    sim.hooks.clear_chunk_stream(*player);
    if (sim.hooks.clear_viewer_tracking)
        sim.hooks.clear_viewer_tracking(player, name, player->protocol_version < v1_16);

    std::vector<types::ChunkPos> old_chunks;
    Copied c;
    {
        auto lock = player->state.lock();
        auto& s = *lock;
        // The old positions are saved before the set is cleared, because clients before 1.16 are
        // told about each of them below.
        old_chunks.assign(s.loaded_chunks.begin(), s.loaded_chunks.end());
        s.loaded_chunks.clear();
        s.location = at;
        // Raised under the same lock that stores the new position, so a reader holding the state
        // lock sees both together.
        player->teleport_epoch.fetch_add(1, std::memory_order_acq_rel);
        c = Copied{s.gamemode, s.abilities,           s.health,         s.saturation,
                   s.food,     s.inventory.held_slot, s.inventory.slots};
    }
    for (const auto& [pos, _] : chunks.immediate) world->touch_chunk(pos.x, pos.z);
    clear_loaded_chunks_sent(*player);
    if (server.anticheat) server.anticheat->on_player_teleport(player->uuid(), name, at);
    player->mark_movement_synced(name, at);
    player->reset_hurt_frames();
    // Cleared only after the new position is stored and both the anticheat and the movement state
    // know of it, so the player does not come alive at the place of death.
    player->dead.store(false, std::memory_order_release);

    send_respawn_packets(*player, *world, c);
    // For these clients an empty full chunk means unload, so each chunk of the old view is removed
    // before the new ones arrive.
    if (player->protocol_version < v1_16) {
        for (const auto& pos : old_chunks) {
            // A full send queue ends in a kick instead of waiting. Returning early is fine for the
            // lock, which its owner releases.
            if (player->try_send(cb::ChunkData{pos.x, pos.z, true, 0, {}}) == SendResult::full) {
                kick_for_chunk_congestion(*player, server.english(), "respawn");
                return;
            }
        }
    }
    if (resync_pending && player->protocol_version >= v1_14)
        player->send(cb::SetChunkCacheRadius{chunks.radius});

    // The hook returns the positions that were really sent, and only these are recorded as loaded,
    // so the record does not claim chunks the client never got.
    const auto sent = sim.hooks.send_chunk_batch(*player, chunks.centre, chunks.immediate);
    {
        auto lock = player->state.lock();
        for (const auto& pos : sent) lock->loaded_chunks.insert(pos);
    }
    record_loaded_chunks_sent(*player, sent, server.engine_ms());
    // The frames were made before the lock was taken, so blocks may have changed since; the hook
    // gets both the selection and what was sent.
    if (sim.hooks.resend_changed_chunks)
        sim.hooks.resend_changed_chunks(*player, name, *world, chunks.immediate, sent);
    if (player->is_closing()) return;
    if (!chunks.deferred.empty())
        sim.hooks.queue_chunk_stream(player, name, world, chunks.deferred);

    // Sent after the first batch, so that the ground around the spawn is normally there before the
    // client is placed on it. The flags of 0 make all values absolute.
    player->send(cb::PlayerPosLook{at.x, at.y, at.z, at.yaw, at.pitch, 0});
    player->mark_movement_synced(name, at);
    if (sim.hooks.sync_viewer_tracking) sim.hooks.sync_viewer_tracking(player);
    if (sim.hooks.send_world_passenger_links_to)
        sim.hooks.send_world_passenger_links_to(player, name);
    sync.unlock();

    // The other players are told after the chunk lock is released, and the metadata follows once
    // the player has been shown to them again.
    if (sim.hooks.force_respawn_player_to_trackers)
        sim.hooks.force_respawn_player_to_trackers(player);
    broadcast_metadata(server, *player, name);
}

}  // namespace

void handle_client_status(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                          ClientStatusAction action) {
    if (action != ClientStatusAction::PerformRespawn || !server.game) return;
    // The exchange lets one request through per death: a repeated packet finds false and returns.
    if (!player->awaiting_respawn.exchange(false, std::memory_order_acq_rel)) return;
    // Both flags are set for the length of the handling. The guard clears only dying; dead is
    // cleared where the player has actually been placed.
    player->dead.store(true, std::memory_order_release);
    player->dying.store(true, std::memory_order_release);
    const ClearDeathGuard guard{*player};
    SimContext& sim = server.game->sim;
    reset_body_and_windows(server, sim, player);

    const std::string current = player->current_world();
    std::shared_ptr<world::World> world = server.worlds->get_world(current);
    // If the player's world no longer exists, the default world takes over. When its name differs
    // from the player's, respawn_in_world takes its transfer branch.
    if (!world) world = server.default_world();
    if (!world) return;
    const types::Location spawn = world->spawn_location();
    plugin::PlayerRespawnEvent event{current, spawn, player->uuid()};
    server.event_bus->fire(event);

    // Plug-ins may have changed the world or position in the event. Another world needs a
    // transfer, which replaces the rebuild below.
    if (event.world != current) {
        if (transfer_player_world_internal(sim, player->uuid(), event.world, event.position,
                                           true)) {
            player->reset_hurt_frames();
            player->dead.store(false, std::memory_order_release);
            return;
        }
        // The transfer failed. A player still connected goes on to respawn in the world found
        // above.
        if (player->is_closing()) return;
    }
    respawn_in_world(server, sim, player, world, event.position);
}

}  // namespace orvane::server::play::handler
