// Player-shaped NPCs and floating text lines: registered in the world-entity
// tables and announced once to whoever sees them now; the periodic tracking
// keeps each viewer's picture right afterwards.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/tracking/npc_view.hpp"
#include "orvane/server/tracking/world_entities.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

constexpr double kHologramLineGap = 0.28;

// Left squared to avoid a root; compare it with squared radii only.
double distance_sq(const types::Location& a, const types::Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Under the viewer's tracking_lock: sends the NPC when the viewer should see it now.
void announce_npc_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                         const entities::NpcEntry& npc, std::span<const PlayClientbound> packets,
                         types::ChunkPos chunk, const world::World* world) {
    if (viewer.is_closing() || viewer.current_world() != npc.definition.world) return;
    // Position and chunk check come from one hold of the state lock, so both describe the same
    // moment. A viewer without the chunk is skipped here.
    types::Location at;
    {
        auto lock = viewer.state.read();
        if (!lock->loaded_chunks.contains(chunk)) return;
        at = lock->location;
    }
    const double d2 = distance_sq(at, npc.definition.location);
    // The finite test is needed because a NaN distance would fail the comparison and pass as being
    // in range.
    if (!std::isfinite(d2) || d2 > kNpcSpawnRadiusSq) return;
    {
        // The insert doubles as the check for an NPC already tracked, so a viewer who has it isn't
        // sent a second spawn.
        auto lock = viewer.tracked_world_entities.lock();
        if (!lock->insert(npc.entity_id).second) return;
    }
    {
        auto lock = viewer.tracked_npcs.lock();
        (*lock)[npc.entity_id] = {npc.uuid, npc.profile_name};
    }
    for (const auto& p : packets) send_noting_loss(ctx.server, viewer, npc.entity_id, p);
    const NpcTag tag{npc.entity_id, npc.profile_name};
    send_npc_team_add(ctx.server, viewer, std::span(&tag, 1));
    // Viewers at or below this protocol get their tab entry removal scheduled, with a flag saying
    // whether the NPC is in their skin view now.
    if (viewer.protocol() <= kLegacyNpcTabProtocol) {
        const std::pair<common::Uuid, bool> pair{
            npc.uuid, is_npc_in_legacy_skin_view(at, npc.definition.location, world)};
        schedule_legacy_npc_tab_removals_checked(ctx, viewer, std::span(&pair, 1));
    }
}

}  // namespace

namespace api {

// Registers the NPC and shows it to the viewers in range. A non-finite location yields a default
// id, and nothing is allocated or registered.
types::EntityId spawn_npc(ServerInner& server, GameState& game, types::NpcSpec npc) {
    if (!is_finite_location(npc.location)) return types::EntityId{};
    const types::EntityId id = server.allocate_entity_id();
    auto entry = entities::NpcEntry::create(std::move(npc), id);
    // Built once and shared by all viewers.
    const auto packets = entry.spawn_packets();
    // Registered before it is announced, so each viewer who is told of the id has a matching table
    // entry behind it.
    game.entities.npcs.insert_or_assign(id, entry);
    const auto chunk = entities::chunk_of(entry.definition.location);
    std::shared_ptr<world::World> world;
    // The world pointer may stay null; it is used only for the legacy skin view check.
    if (server.worlds) world = server.worlds->get_world(entry.definition.world);
    for (const auto& viewer : players_in_world(server, entry.definition.world)) {
        common::MutexLock tracking(viewer->tracking_lock);
        announce_npc_locked(game.tracking, *viewer, entry, packets, chunk, world.get());
    }
    return id;
}

// Removes the table entry first, so a repeated call finds nothing and returns. It then cleans up
// each player in the NPC's world.
void despawn_npc(ServerInner& server, GameState& game, types::EntityId id) {
    auto entry = game.entities.npcs.remove(id);
    if (!entry) return;
    const common::Uuid uuid = entry->uuid;
    for (const auto& viewer : players_in_world(server, entry->definition.world)) {
        common::MutexLock tracking(viewer->tracking_lock);
        bool known = false;
        {
            auto lock = viewer->tracked_world_entities.lock();
            known = lock->erase(id) != 0;
        }
        {
            auto lock = viewer->tracked_npcs.lock();
            // The erase stands left of the || so that it runs even when known is already true;
            // swapped, a stale entry would stay in tracked_npcs.
            known = lock->erase(id) != 0 || known;
        }
        // Done before the known check, so pending tab removals are cancelled for viewers whose
        // tracking no longer lists the NPC as well.
        cancel_legacy_npc_tab_removals(game.tracking, *viewer, std::span(&uuid, 1));
        if (!known) continue;
        viewer->send(cb::DestroyEntities{{id.raw()}});
        viewer->send(cb::PlayerListItem{cb::player_list::RemovePlayer{{uuid}}});
        send_npc_team_remove(*viewer, entry->profile_name);
    }
}

// Stores the new angles and sends packets only if their byte form changed, so tiny turns cost no
// traffic.
void update_npc_look(ServerInner& server, GameState& game, types::EntityId id, float yaw,
                     float pitch) {
    if (!std::isfinite(yaw) || !std::isfinite(pitch)) return;
    struct Change {
        std::string world;
        std::uint8_t yaw = 0, pitch = 0;
        bool yaw_changed = false;
    };
    auto change =
        game.entities.npcs.with_value(id, [&](entities::NpcEntry& npc) -> std::optional<Change> {
            // The exact angles are stored even when nothing is sent, so small turns still add up
            // in the definition.
            npc.definition.location.yaw = yaw;
            npc.definition.location.pitch = pitch;
            const auto y = entities::angle_byte(yaw), p = entities::angle_byte(pitch);
            if (y == npc.yaw_byte && p == npc.pitch_byte) return std::nullopt;
            // The yaw comparison has to come before yaw_byte is overwritten below, or it would
            // always report no change.
            Change c{npc.definition.world, y, p, y != npc.yaw_byte};
            npc.yaw_byte = y;
            npc.pitch_byte = p;
            return c;
        });
    // The outer optional covers the lookup, the inner one the case where neither byte changed.
    if (!change || !*change) return;
    const auto& c = **change;
    const auto y = static_cast<std::int8_t>(c.yaw), p = static_cast<std::int8_t>(c.pitch);
    broadcast_world(server, c.world, cb::EntityLook{id.raw(), y, p, true});
    // The head packet carries yaw only, so a pure pitch change doesn't need it.
    if (c.yaw_changed) broadcast_world(server, c.world, cb::EntityHeadLook{id.raw(), y});
}

// Makes one entity for each text line and returns their ids from top to bottom, the order
// update_hologram expects for its texts. A non-finite location gives an empty list.
std::vector<types::EntityId> spawn_hologram(ServerInner& server, GameState& game,
                                            types::HologramSpec hologram) {
    std::vector<types::EntityId> ids;
    if (!is_finite_location(hologram.location)) return ids;
    const std::size_t n = hologram.lines.size();
    ids.reserve(n);
    // One chunk serves all lines, as they differ in height only.
    const auto chunk = entities::chunk_of(hologram.location);
    for (std::size_t i = 1; i <= n; ++i) {
        entities::HologramLineEntry line;
        line.entity_id = server.allocate_entity_id();
        line.world = hologram.world;
        line.text = std::move(hologram.lines[i - 1]);
        line.location = hologram.location;
        // Counting from 1 puts the last line at the given height. Three lines at y = 64 stand at
        // 64.56, 64.28 and 64.
        line.location.y = hologram.location.y + static_cast<double>(n - i) * kHologramLineGap;
        const PlayClientbound packet = line.spawn_packet();
        // Id and packet are taken before the line is moved into the table, after which it must not
        // be read.
        const auto id = line.entity_id;
        game.entities.holograms.insert_or_assign(id, std::move(line));
        broadcast_spawn_world_entity(game.tracking, hologram.world, id, chunk.x, chunk.z,
                                     std::span(&packet, 1));
        ids.push_back(id);
    }
    return ids;
}

void update_hologram(ServerInner& server, GameState& game, std::span<const types::EntityId> ids,
                     std::span<const std::string> texts) {
    // Surplus ids or texts are ignored, so a shorter text list leaves the remaining lines as they
    // are.
    const std::size_t n = std::min(ids.size(), texts.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto changed = game.entities.holograms.with_value(
            ids[i],
            [&](entities::HologramLineEntry& line)
                -> std::optional<std::pair<std::string, protocol::EntityMetadata>> {
                // An unchanged text sends nothing. Otherwise the world and metadata are copied out
                // of the table, and the broadcast happens after with_value returns.
                if (line.text == texts[i]) return std::nullopt;
                line.text = texts[i];
                return std::pair{line.world, line.metadata()};
            });
        if (!changed || !*changed) continue;
        auto& [world, metadata] = **changed;
        broadcast_world(server, world, cb::EntityMetadataPacket{ids[i].raw(), std::move(metadata)});
    }
}

// Groups the removed lines by world, so each world gets a single despawn call. Unknown ids are
// skipped, and so is a repeated id, because its second removal finds nothing.
void despawn_hologram(GameState& game, std::span<const types::EntityId> ids) {
    std::map<std::string, std::vector<types::EntityId>> by_world;
    for (const auto id : ids) {
        if (auto line = game.entities.holograms.remove(id)) by_world[line->world].push_back(id);
    }
    for (const auto& [world, removed] : by_world)
        broadcast_despawn_world_entities(game.tracking, world, removed);
}

}  // namespace api

// Without a server or a running game this returns a default id, the same result as for a location
// that was refused.
types::EntityId ServerApi::spawn_npc(types::NpcSpec npc) {
    auto s = lock();
    if (!s || !s->game) return {};
    return api::spawn_npc(*s, *s->game, std::move(npc));
}

void ServerApi::despawn_npc(types::EntityId npc) {
    if (auto s = lock(); s && s->game) api::despawn_npc(*s, *s->game, npc);
}

void ServerApi::update_npc_look(types::EntityId npc, float yaw, float pitch) {
    if (auto s = lock(); s && s->game) api::update_npc_look(*s, *s->game, npc, yaw, pitch);
}

std::vector<types::EntityId> ServerApi::spawn_hologram(types::HologramSpec hologram) {
    auto s = lock();
    if (!s || !s->game) return {};
    return api::spawn_hologram(*s, *s->game, std::move(hologram));
}

void ServerApi::update_hologram(std::span<const types::EntityId> lines,
                                std::span<const std::string> texts) {
    if (auto s = lock(); s && s->game) api::update_hologram(*s, *s->game, lines, texts);
}

void ServerApi::despawn_hologram(std::span<const types::EntityId> lines) {
    if (auto s = lock(); s && s->game) api::despawn_hologram(*s->game, lines);
}

}  // namespace orvane::server
