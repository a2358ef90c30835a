// Skin change: the new profile property, re-announcing the player to every
// other client, and the player's own respawn in the same world.
#include "orvane/server/tracking/skin.hpp"

#include <algorithm>
#include <limits>

#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/chunks/view.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/player_links.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// One Respawn, no chunk unloads.
constexpr std::int32_t kRespawnOnlyProtocol = types::versions::v1_16;
// Respawn is followed by game event 13.
constexpr std::int32_t kGameStateProtocol = types::versions::v1_20_3;
// Handed to the exempt_player_ticks hook once the respawn packets and first chunks are out, just
// before the final position packet.
constexpr std::uint32_t kSkinRespawnExemptTicks = 20;

// Lowers the counter by one but never below zero. A failed exchange reloads v, so the zero test
// runs again on the fresh value: with the counter at 1 and two callers, one takes it to 0 and the
// other then sees 0 and stops, where a plain decrement would wrap to the largest 64-bit value.
void lower_saturating(std::atomic<std::uint64_t>& counter) {
    std::uint64_t v = counter.load(std::memory_order_acquire);
    while (v > 0 && !counter.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel)) {
    }
}

// What the respawn resets on the client, copied under one hold of the state lock.
struct SelfCopy {
    cb::PlayerListAddEntry entry;
    std::string world;
    types::Location location;
    types::GameMode game_mode = types::GameMode::Survival;
    types::PlayerAbilities abilities;
    float health = 20, saturation = 5, xp_bar = 0;
    std::int32_t food = 20, xp_level = 0, xp_total = 0;
    std::uint8_t held = 0;
    std::uint8_t view_distance = 10;
    world::InventorySlots slots;
};

// Falls back to the default world when the named one is not found. The result can still be null,
// so callers test it before use.
std::shared_ptr<world::World> world_or_default(const ServerInner& server, const std::string& name) {
    if (auto w = server.worlds->get_world(name)) return w;
    return server.worlds->get_world(server.default_world_name);
}

// Gives an empty batch when there is no chunk service or no world, which leaves the later chunk
// steps with nothing to send. The batch depends on the player's protocol version and compression
// threshold as well as on world, chunk and view distance.
ImmediateChunks prepare(const ServerInner& server, const std::shared_ptr<world::World>& world,
                        types::ChunkPos chunk, std::uint8_t view_distance,
                        const ConnectedPlayer& p) {
    if (!server.chunks || !world) return {};
    return prepare_immediate_chunks_for_transition(*server.chunks, world, chunk.x, chunk.z,
                                                   view_distance, p.protocol_version,
                                                   p.compression_threshold);
}

// Rounds down instead of toward zero, so x = -0.5 lands in block -1, not block 0.
types::BlockPos floor_block(const types::Location& l) {
    return {entities::floor_to_i32(l.x), entities::floor_to_i32(l.y), entities::floor_to_i32(l.z)};
}

// Every other client gets the new tab entry; the player's trackers a destroy and re-spawn.
bool reannounce_to_viewers(const TrackingContext& ctx, const PlayerPtr& p,
                           const cb::PlayerListAddEntry& entry, const std::string& world,
                           types::ChunkPos chunk, const protocol::EntityMetadata& metadata) {
    ServerInner& server = ctx.server;
    // Each viewer is handled completely under its own tracking lock, so its tab set, its link to
    // the player and the packets it gets stay in step. A false return stops midway: viewers
    // already passed keep what they were sent.
    for (const auto& v : server.all_players()) {
        if (v->uuid() == p->uuid()) continue;
        common::MutexLock tracking(v->tracking_lock);
        if (server.hidden_players.contains({v->uuid(), p->uuid()})) continue;
        // Compares the pointer and not just the uuid, so a newer login under the same uuid also
        // ends the loop before stale data is sent. It is asked again for each viewer because the
        // player can leave while the loop runs.
        if (online_player(server, p->uuid()) != p) return false;
        bool had_entry = false;
        {
            auto lock = v->tab_entries_sent.lock();
            had_entry = lock->erase(p->uuid()) != 0;
        }
        // The removal goes only to a viewer recorded as having the entry, while the add below goes
        // out either way. The tab set's lock is released before each send.
        if (had_entry) v->send(cb::PlayerListItem{cb::player_list::RemovePlayer{{p->uuid()}}});
        {
            auto lock = v->tab_entries_sent.lock();
            lock->insert(p->uuid());
        }
        v->send(cb::PlayerListItem{cb::player_list::AddPlayer{{entry}}});
        const auto [removed, id] = untrack_player_link(ctx, *v, p->uuid(), p.get());
        // A viewer that had no link to the player needs only the new tab entry. One that had a
        // link loses the entity here, and gets it back below only if it is in the same world and
        // has the player's chunk loaded.
        if (!removed) continue;
        v->send(cb::DestroyEntities{{id.raw()}});
        if (v->current_world() != world) continue;
        bool loaded = false;
        {
            auto lock = v->state.read();
            loaded = lock->loaded_chunks.contains(chunk);
        }
        if (loaded && link_and_spawn_player_locked(ctx, v, *p)) {
            // Metadata and passenger links refer to the entity, so they follow the spawn and are
            // skipped when no spawn took place.
            send_noting_loss(server, *v, *p,
                             cb::EntityMetadataPacket{p->entity_id.raw(), metadata});
            send_passenger_links_for_player(ctx, *v, *p);
        }
    }
    return true;
}

void send_effects(const ServerInner& server, ConnectedPlayer& p) {
    std::vector<cb::EntityEffect> effects;
    const std::uint64_t tick = server.current_tick();
    {
        // The packets are collected under the effects lock and sent after it is released.
        auto lock = p.potion_effects.lock();
        for (const auto& [id, value] : *lock) {
            const auto& [amplifier, expiry] = value;
            // Skipping expired effects also keeps the unsigned subtraction below from wrapping. An
            // effect that expires at tick 1300 is sent at tick 1000 with a duration of 300;
            // anything too long for the packet's 32-bit field is cut to its maximum.
            if (expiry <= tick) continue;
            const auto duration = static_cast<std::int32_t>(std::min<std::uint64_t>(
                expiry - tick,
                static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
            effects.push_back(cb::EntityEffect{
                p.entity_id.raw(), id, std::max<std::int8_t>(amplifier, 0), duration, true});
        }
    }
    for (auto& e : effects) p.send(std::move(e));
}

}  // namespace

// An empty value yields no property, which replace_skin_property takes as a removal of the skin.
// An empty signature leaves the field unset.
std::optional<types::ProfileProperty> make_skin_property(std::string value, std::string signature) {
    if (value.empty()) return std::nullopt;
    types::ProfileProperty prop;
    prop.name = std::string(kSkinPropertyName);
    prop.value = std::move(value);
    if (!signature.empty()) prop.signature = std::move(signature);
    return prop;
}

// Erases every property of that name before adding the new one, so the profile ends with at most
// one skin property.
void replace_skin_property(types::GameProfile& profile,
                           std::optional<types::ProfileProperty> property) {
    std::erase_if(profile.properties,
                  [](const types::ProfileProperty& p) { return p.name == kSkinPropertyName; });
    if (property) profile.properties.push_back(std::move(*property));
}

// Returns false when the player is not online or is closing, stops being the online player during
// the announcement, or is kicked for a full queue. It returns true when only the player's own
// respawn is skipped, since the profile and the other clients have been updated by then.
bool apply_player_skin_change(const TrackingContext& ctx, const common::Uuid& uuid,
                              std::optional<types::ProfileProperty> property) {
    ServerInner& server = ctx.server;
    PlayerPtr p = online_player(server, uuid);
    if (!p || p->is_closing()) return false;

    // The profile first, so every packet below carries the new skin.
    cb::PlayerListAddEntry entry;
    std::string world;
    types::ChunkPos chunk;
    {
        // The world lock is taken before the state lock, here and in the second copy below; keep
        // that order. Holding both makes the world name and the location belong to the same
        // moment.
        auto world_lock = p->world.read();
        auto state_lock = p->state.lock();
        replace_skin_property(state_lock->profile, std::move(property));
        entry.uuid = state_lock->profile.id;
        entry.name = state_lock->profile.name;
        entry.properties = state_lock->profile.properties;
        entry.game_mode = state_lock->gamemode;
        entry.ping = state_lock->ping_ms;
        world = *world_lock;
        chunk = entities::chunk_of(state_lock->location);
    }
    const auto metadata = p->current_metadata();

    // Everybody else.
    if (!reannounce_to_viewers(ctx, p, entry, world, chunk, metadata)) return false;

    // The player's own client sees itself only after a respawn.
    if (p->dead.load(std::memory_order_acquire) || p->is_closing()) return true;
    clear_active_item_use(ctx, *p);
    // The exchange hands the old id to one caller only, so a window is closed once. Zero means no
    // window was open.
    if (const std::uint8_t old = p->open_window_id.exchange(0, std::memory_order_acq_rel);
        old != 0) {
        p->send(cb::CloseWindow{old});
    }
    if (server.game) set_player_open_container(server.game->sim, p, std::nullopt);
    {
        auto lock = p->chest_gui_items.lock();
        lock->reset();
    }
    p->window_epoch.fetch_add(1, std::memory_order_acq_rel);
    if (server.game) return_cursor_item(server.game->sim, p);

    std::uint8_t view_distance = 10;
    {
        auto lock = p->state.read();
        chunk = entities::chunk_of(lock->location);
        view_distance = lock->view_distance;
    }
    world = p->current_world();
    auto target_world = world_or_default(server, world);
    // Prepared before chunk_sync_lock is taken, so the lock is not held for this work. The player
    // may move meanwhile, which is why the inputs are compared again after the second copy.
    ImmediateChunks batch = prepare(server, target_world, chunk, view_distance, *p);

    // Held until the function returns, across the reset of the chunk state and the sending of the
    // new chunks. The player's status is checked again because it may have changed during the
    // preparation.
    common::MutexLock sync_lock(p->chunk_sync_lock);
    if (p->is_closing() || p->dead.load(std::memory_order_acquire) ||
        online_player(server, uuid) != p)
        return true;

    std::vector<types::ChunkPos> old_chunks;
    SelfCopy self;
    {
        auto world_lock = p->world.read();
        auto state_lock = p->state.lock();
        auto& s = *state_lock;
        // The list is saved before the set is cleared: older clients are sent an unload for each
        // of these chunks further down.
        old_chunks.assign(s.loaded_chunks.begin(), s.loaded_chunks.end());
        s.loaded_chunks.clear();
        self.entry.uuid = s.profile.id;
        self.entry.name = s.profile.name;
        self.entry.properties = s.profile.properties;
        self.entry.game_mode = s.gamemode;
        self.entry.ping = s.ping_ms;
        self.world = *world_lock;
        self.location = s.location;
        self.game_mode = s.gamemode;
        self.abilities = s.abilities;
        self.health = s.health;
        self.food = s.food;
        self.saturation = s.saturation;
        self.xp_bar = s.experience_bar;
        self.xp_level = s.experience_level;
        self.xp_total = s.total_experience;
        self.held = s.inventory.held_slot;
        self.slots = s.inventory.slots;
        self.view_distance = s.view_distance;
    }
    const types::ChunkPos now_chunk = entities::chunk_of(self.location);
    // If the batch was prepared around chunk (3, 4) and the player has since stepped into (4, 4),
    // it is prepared again for the new place. The same goes for a changed world or view distance.
    if (self.world != world || now_chunk != chunk || self.view_distance != view_distance) {
        target_world = world_or_default(server, self.world);
        batch = prepare(server, target_world, now_chunk, self.view_distance, *p);
    }

    {
        common::MutexLock tracking(p->tracking_lock);
        bool had_entry = false;
        {
            auto lock = p->tab_entries_sent.lock();
            had_entry = lock->erase(uuid) != 0;
        }
        if (had_entry) p->send(cb::PlayerListItem{cb::player_list::RemovePlayer{{uuid}}});
        {
            auto lock = p->tab_entries_sent.lock();
            lock->insert(uuid);
        }
        p->send(cb::PlayerListItem{cb::player_list::AddPlayer{{self.entry}}});
    }

    clear_loaded_chunks_sent(*p);
    p->teleport_epoch.fetch_add(1, std::memory_order_acq_rel);
    if (server.chunks) {
        clear_player_chunk_stream(*server.chunks, *p);
    } else {
        auto lock = p->chunk_stream.lock();
        lock->reset();
    }
    {
        auto lock = p->chunk_resync_due_at.lock();
        // The shared counter drops only if this player had a resync pending, so it is not lowered
        // for a player that was not counted.
        if (*lock) {
            lock->reset();
            lower_saturating(server.pending_chunk_resyncs);
        }
    }

    const types::Dimension dimension =
        target_world ? target_world->dimension() : types::Dimension::Overworld;
    const types::Difficulty difficulty =
        target_world ? target_world->difficulty() : types::Difficulty{};
    const std::string level_type =
        target_world ? std::string(target_world->level_type()) : std::string("default");
    if (p->protocol_version >= kRespawnOnlyProtocol) {
        clear_viewer_tracking(ctx, *p, self.world, false);
        p->send(cb::Respawn{dimension, difficulty, self.game_mode, level_type});
        if (p->protocol_version >= kGameStateProtocol) p->send(cb::ChangeGameState{13, 0.0F});
    } else {
        clear_viewer_tracking(ctx, *p, self.world, true);
        for (const auto& pos : old_chunks) {
            // A full queue ends the change with a kick: the server has already forgotten these
            // chunks, so it cannot go on as if the client had unloaded them.
            if (p->try_send(cb::ChunkData{pos.x, pos.z, true, 0, {}}) == SendResult::full) {
                kick_for_chunk_congestion(*p, server.english(), "skin change");
                return false;
            }
        }
        // The client ignores a Respawn into its current dimension: go through another one first.
        const auto detour = dimension == types::Dimension::Overworld ? types::Dimension::Nether
                                                                     : types::Dimension::Overworld;
        // A player in the Overworld is sent to the Nether and back; a player in any other
        // dimension passes through the Overworld.
        p->send(cb::Respawn{detour, difficulty, self.game_mode, level_type});
        p->send(cb::Respawn{dimension, difficulty, self.game_mode, level_type});
    }

    p->send(cb::ServerDifficulty{difficulty});
    p->send(cb::SpawnPosition{target_world ? floor_block(target_world->spawn_location())
                                           : types::BlockPos{}});
    const auto& a = self.abilities;
    p->send(cb::PlayerAbilities{a.invulnerable, a.flying, a.allow_flying, a.creative_mode,
                                a.fly_speed, a.walk_speed});
    p->send(cb::UpdateHealth{self.health, self.food, self.saturation});
    p->send(cb::SetExperience{self.xp_bar, self.xp_level, self.xp_total});
    p->send(cb::HeldItemChange{static_cast<std::int8_t>(self.held)});
    p->send(cb::TimeUpdate{target_world ? target_world->world_age() : 0,
                           target_world ? target_world->time_of_day() : 0});
    p->send(cb::WindowItems{0, {self.slots.begin(), self.slots.end()}});
    send_effects(server, *p);
    // The metadata is read anew here, as the copy sent to the other viewers was taken before the
    // item use was cleared.
    send_noting_loss(server, *p, *p,
                     cb::EntityMetadataPacket{p->entity_id.raw(), p->current_metadata()});

    // Only the positions reported as sent are marked as loaded.
    const auto sent = send_preframed_chunk_batch(*p, now_chunk, batch.immediate);
    {
        auto lock = p->state.lock();
        for (const auto& pos : sent) lock->loaded_chunks.insert(pos);
    }
    const std::uint64_t stamp = server.chunks ? server.chunks->now_ms() : 0;
    record_loaded_chunks_sent(*p, sent, stamp);
    // The batch was encoded earlier, so chunks that changed between encoding and recording are
    // sent again.
    if (server.chunks && target_world)
        resend_chunks_changed_since_encoded(*server.chunks, *p, target_world->name(), *target_world,
                                            batch.immediate, sent);
    // Chunks outside the immediate part of the batch go through the player's chunk stream, which
    // was reset above.
    if (!batch.deferred.empty() && !p->is_closing() && server.chunks && target_world) {
        queue_player_chunk_stream(*server.chunks, p, self.world, target_world, batch.deferred,
                                  true);
    }

    if (server.game) {
        const auto& hooks = server.game->sim.hooks;
        if (hooks.on_player_teleport) hooks.on_player_teleport(uuid, self.world, self.location);
        if (hooks.exempt_player_ticks) hooks.exempt_player_ticks(uuid, kSkinRespawnExemptTicks);
    }
    const auto& l = self.location;
    p->send(cb::PlayerPosLook{l.x, l.y, l.z, l.yaw, l.pitch, 0});

    // Tracking was cleared before the respawn, so it is built up again now that the loaded chunks
    // are recorded. Passenger links come last because they refer to entities the client must
    // already have.
    sync_viewer_tracking(ctx, p);
    send_world_passenger_links_to(ctx, *p, self.world);
    return true;
}

}  // namespace orvane::server
