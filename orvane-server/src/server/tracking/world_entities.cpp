// World-entity tracking per viewer: resync, spawn, move and despawn broadcasts.
#include "orvane/server/tracking/world_entities.hpp"

#include <cmath>
#include <unordered_set>
#include <utility>

#include "chunk_lookup.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/npc_view.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

double distance_sq(const types::Location& a, const types::Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

bool has_loaded_chunk(const ConnectedPlayer& player, types::ChunkPos chunk) {
    auto lock = player.state.read();
    return lock->loaded_chunks.contains(chunk);
}

// Inserts the id; true when it was not tracked before.
bool track_entity(ConnectedPlayer& player, types::EntityId id) {
    auto lock = player.tracked_world_entities.lock();
    return lock->insert(id).second;
}

bool untrack_entity(ConnectedPlayer& player, types::EntityId id) {
    auto lock = player.tracked_world_entities.lock();
    return lock->erase(id) != 0;
}

void send_copies(ConnectedPlayer& player, std::span<const PlayClientbound> packets) {
    for (const auto& p : packets) player.send(p);
}

template <class Map, class Chunks, class Fn>
void collect_new(const Map& registry, const std::string& world, const Chunks& chunks,
                 const std::unordered_set<types::EntityId>& previous,
                 std::unordered_set<types::EntityId>& desired, std::vector<PlayClientbound>& out,
                 Fn&& spawn) {
    registry.for_each([&](const types::EntityId& id, const auto& entry) {
        if (entry.world != world || !chunks.contains(entities::chunk_of(entry.location))) return;
        desired.insert(id);
        if (!previous.contains(id)) spawn(entry, out);
    });
}

template <class Chunks>
void sync_world_entities_impl(const TrackingContext& ctx, ConnectedPlayer& viewer,
                              const std::string& world, const Chunks& loaded_chunks,
                              const types::Location& position) {
    // A closed viewer's sets were cleared (under the caller's tracking_lock) for good.
    if (viewer.is_closing()) return;
    std::unordered_set<types::EntityId> previous;
    {
        auto lock = viewer.tracked_world_entities.lock();
        previous = *lock;
    }

    std::unordered_set<types::EntityId> desired;
    std::vector<entities::NpcEntry> new_npcs;
    ctx.entities.npcs.for_each([&](const types::EntityId& id, const entities::NpcEntry& npc) {
        if (npc.spec.world != world ||
            !loaded_chunks.contains(entities::chunk_of(npc.spec.location)))
            return;
        const double d2 = distance_sq(position, npc.spec.location);
        if (!std::isfinite(d2)) return;
        const bool tracked = previous.contains(id);
        if (d2 > (tracked ? kNpcKeepRadiusSq : kNpcSpawnRadiusSq)) return;
        desired.insert(id);
        if (!tracked) new_npcs.push_back(npc);
    });
    std::vector<PlayClientbound> spawns;
    collect_new(
        ctx.entities.holograms, world, loaded_chunks, previous, desired, spawns,
        [](const entities::HologramLineEntry& e, auto& out) { out.push_back(e.spawn_packet()); });
    auto append_all = [](const auto& e, auto& out) {
        for (auto& p : e.spawn_packets()) out.push_back(std::move(p));
    };
    collect_new(ctx.entities.dropped_items, world, loaded_chunks, previous, desired, spawns,
                append_all);
    collect_new(ctx.entities.mobs, world, loaded_chunks, previous, desired, spawns,
                [](const entities::MobEntry& e, auto& out) { out.push_back(e.spawn_packet()); });
    collect_new(ctx.entities.objects, world, loaded_chunks, previous, desired, spawns, append_all);
    collect_new(ctx.entities.arrows, world, loaded_chunks, previous, desired, spawns, append_all);

    std::vector<std::int32_t> removed;
    {
        auto lock = viewer.tracked_world_entities.lock();
        auto& set = *lock;
        for (auto it = set.begin(); it != set.end();) {
            if (!desired.contains(*it)) {
                removed.push_back(it->raw());
                it = set.erase(it);
            } else {
                ++it;
            }
        }
        set.insert(desired.begin(), desired.end());
    }

    if (!removed.empty()) {
        std::vector<common::Uuid> npc_uuids;
        std::vector<std::string> npc_names;
        {
            auto lock = viewer.tracked_npcs.lock();
            for (auto raw : removed) {
                auto it = lock->find(types::EntityId(raw));
                if (it == lock->end()) continue;
                npc_uuids.push_back(it->second.first);
                npc_names.push_back(std::move(it->second.second));
                lock->erase(it);
            }
        }
        viewer.send(cb::DestroyEntities{std::move(removed)});
        if (!npc_uuids.empty()) {
            cancel_legacy_npc_tab_removals(ctx, viewer, npc_uuids);
            viewer.send(cb::PlayerListItem{cb::player_list::RemovePlayer{npc_uuids}});
        }
        for (const auto& name : npc_names) send_npc_team_remove(viewer, name);
    }

    if (!new_npcs.empty()) {
        const bool legacy = viewer.protocol_version <= kLegacyNpcTabProtocol;
        std::shared_ptr<world::World> world_ref;
        if (legacy && ctx.server.worlds) world_ref = ctx.server.worlds->get_world(world);
        {
            auto lock = viewer.tracked_npcs.lock();
            for (const auto& npc : new_npcs) (*lock)[npc.entity_id] = {npc.uuid, npc.profile_name};
        }
        std::vector<std::string> names;
        std::vector<std::pair<common::Uuid, bool>> pairs;
        for (const auto& npc : new_npcs) {
            names.push_back(npc.profile_name);
            if (legacy)
                pairs.emplace_back(npc.uuid, is_npc_in_legacy_skin_view(position, npc.spec.location,
                                                                        world_ref.get()));
            for (auto& p : npc.spawn_packets()) viewer.send(std::move(p));
        }
        send_npc_team_add(viewer, names);
        schedule_legacy_npc_tab_removals_checked(ctx, viewer, pairs);
    }

    for (auto& p : spawns) viewer.send(std::move(p));
}

}  // namespace

void sync_viewer_world_entities_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                       const std::string& world, const ChunkSet& loaded_chunks,
                                       const types::Location& position) {
    sync_world_entities_impl(ctx, viewer, world, loaded_chunks, position);
}

void tracking_detail::sync_viewer_world_entities_locked(const TrackingContext& ctx,
                                                        ConnectedPlayer& viewer,
                                                        const std::string& world,
                                                        const ChunkLookup& loaded_chunks,
                                                        const types::Location& position) {
    sync_world_entities_impl(ctx, viewer, world, loaded_chunks, position);
}

void send_world_entities_to(const TrackingContext& ctx, ConnectedPlayer& viewer,
                            const std::string& world) {
    common::MutexLock tracking(viewer.tracking_lock);
    ChunkLookup chunks;
    types::Location position;
    {
        auto lock = viewer.state.read();
        chunks = ChunkLookup(lock->loaded_chunks);
        position = lock->location;
    }
    sync_world_entities_impl(ctx, viewer, world, chunks, position);
}

void broadcast_spawn_world_entity(const TrackingContext& ctx, const std::string& world,
                                  types::EntityId id, std::int32_t chunk_x, std::int32_t chunk_z,
                                  std::span<const PlayClientbound> packets) {
    for (const auto& player : players_in_world(ctx.server, world)) {
        common::MutexLock tracking(player->tracking_lock);
        if (player->is_closing() || player->current_world() != world) continue;
        if (!has_loaded_chunk(*player, {chunk_x, chunk_z})) continue;
        if (track_entity(*player, id)) send_copies(*player, packets);
    }
}

void sync_world_entity_trackers_on_move(const TrackingContext& ctx, const std::string& world,
                                        types::EntityId id, std::int32_t chunk_x,
                                        std::int32_t chunk_z,
                                        std::span<const PlayClientbound> packets) {
    for (const auto& player : players_in_world(ctx.server, world)) {
        common::MutexLock tracking(player->tracking_lock);
        if (player->current_world() != world) continue;
        if (has_loaded_chunk(*player, {chunk_x, chunk_z})) {
            if (!player->is_closing() && track_entity(*player, id)) send_copies(*player, packets);
        } else if (untrack_entity(*player, id)) {
            player->send(cb::DestroyEntities{{id.raw()}});
        }
    }
}

void broadcast_despawn_world_entities(const TrackingContext& ctx, const std::string& world,
                                      std::span<const types::EntityId> ids) {
    if (ids.empty()) return;
    for (const auto& player : players_in_world(ctx.server, world)) {
        common::MutexLock tracking(player->tracking_lock);
        std::vector<std::int32_t> present;
        {
            auto lock = player->tracked_world_entities.lock();
            for (auto id : ids) {
                if (lock->erase(id) != 0) present.push_back(id.raw());
            }
        }
        if (!present.empty()) player->send(cb::DestroyEntities{std::move(present)});
    }
}

}  // namespace orvane::server
