// World-entity tracking per viewer: resync, spawn, move and despawn broadcasts.
#include "orvane/server/tracking/world_entities.hpp"

#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>

#include "chunk_lookup.hpp"
#include "orvane/server/entities/registry.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/npc_view.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// Stays in squared units so that callers compare with squared radii and need no square root. From
// (0, 0, 0) to (3, 4, 12) it gives 9 + 16 + 144 = 169, a distance of 13. A NaN or infinite
// coordinate carries through to the result, which is why the NPC scan tests it with isfinite.
double distance_sq(const types::Location& a, const types::Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Holds the state read lock for this one lookup only, so it is released before the caller goes on
// to the tracked set's own lock.
bool has_loaded_chunk(const ConnectedPlayer& player, types::ChunkPos chunk) {
    auto lock = player.state.read();
    return lock->loaded_chunks.contains(chunk);
}

// Inserts the id; true when it was not tracked before.
bool track_entity(ConnectedPlayer& player, types::EntityId id) {
    auto lock = player.tracked_world_entities.lock();
    return lock->insert(id).second;
}

// True only when the id was in the set. Callers use that to send a destroy just to viewers who
// were shown the entity.
bool untrack_entity(ConnectedPlayer& player, types::EntityId id) {
    auto lock = player.tracked_world_entities.lock();
    return lock->erase(id) != 0;
}

// The same packets serve every viewer of a broadcast, so they are passed on without being moved
// from. The id goes along so that a packet that gets lost is noted against its entity.
void send_copies(ServerInner& server, ConnectedPlayer& player, types::EntityId id,
                 std::span<const PlayClientbound> packets) {
    for (const auto& p : packets) send_noting_loss(server, player, id, p);
}

using Spawn = std::pair<types::EntityId, PlayClientbound>;

// Marks every entry of this world that stands in a loaded chunk as desired, but asks for spawn
// packets only if the viewer did not track it before. The packets are merely gathered in `out`;
// they are sent after the tracked set has been brought up to date.
template <class Map, class Chunks, class Fn>
void collect_new(const Map& registry, const std::string& world, const Chunks& chunks,
                 const std::unordered_set<types::EntityId>& previous,
                 std::unordered_set<types::EntityId>& desired, std::vector<Spawn>& out,
                 Fn&& spawn) {
    registry.for_each([&](const types::EntityId& id, const auto& entry) {
        if (entry.world != world || !chunks.contains(entities::chunk_of(entry.location))) return;
        desired.insert(id);
        if (!previous.contains(id)) spawn(entry, out);
    });
}

// Brings one viewer in line with the registries: copy the tracked ids, work out the desired ones,
// store the difference, then send destroys before spawns. The caller must hold the viewer's
// tracking_lock throughout, because the tracked set's own lock is released between the first read
// and the update.
template <class Chunks>
void sync_world_entities_impl(const TrackingContext& ctx, ConnectedPlayer& viewer,
                              const std::string& world, const Chunks& loaded_chunks,
                              const types::Location& position) {
    // A closed viewer's sets were cleared (under the caller's tracking_lock) for good.
    if (viewer.is_closing()) return;
    std::unordered_set<types::EntityId> previous;
    {
        // Copied so that the set's lock is not held while the registries are walked.
        auto lock = viewer.tracked_world_entities.lock();
        previous = *lock;
    }

    // Holds ids that stay as well as new ones. An entity that is gone from its registry is never
    // visited below, so it is missing here and gets destroyed like one that went out of range.
    std::unordered_set<types::EntityId> desired;
    std::vector<entities::NpcEntry> new_npcs;
    ctx.entities.npcs.for_each([&](const types::EntityId& id, const entities::NpcEntry& npc) {
        if (npc.definition.world != world ||
            !loaded_chunks.contains(entities::chunk_of(npc.definition.location)))
            return;
        const double d2 = distance_sq(position, npc.definition.location);
        // A NaN would compare false with the radius below and so pass as in range; it has to be
        // turned away first.
        if (!std::isfinite(d2)) return;
        const bool tracked = previous.contains(id);
        // Which radius applies depends on whether the viewer already tracks the NPC, so entering
        // and leaving can have different borders and a viewer pacing along one need not make the
        // NPC flicker. A distance exactly on the limit still counts as inside.
        if (d2 > (tracked ? kNpcKeepRadiusSq : kNpcSpawnRadiusSq)) return;
        desired.insert(id);
        // Copies the entry, since its packets are built long after this walk has ended.
        if (!tracked) new_npcs.push_back(npc);
    });
    std::vector<Spawn> spawns;
    collect_new(ctx.entities.holograms, world, loaded_chunks, previous, desired, spawns,
                [](const entities::HologramLineEntry& e, auto& out) {
                    out.emplace_back(e.entity_id, e.spawn_packet());
                });
    // An entity may need several packets. They stay in order, each paired with the id so that a
    // loss can be noted for the right entity.
    auto append_all = [](const auto& e, auto& out) {
        for (auto& p : e.spawn_packets()) out.emplace_back(e.entity_id, std::move(p));
    };
    collect_new(ctx.entities.dropped_items, world, loaded_chunks, previous, desired, spawns,
                append_all);
    collect_new(ctx.entities.mobs, world, loaded_chunks, previous, desired, spawns,
                [](const entities::MobEntry& e, auto& out) {
                    out.emplace_back(e.entity_id, e.spawn_packet());
                });
    collect_new(ctx.entities.objects, world, loaded_chunks, previous, desired, spawns, append_all);
    collect_new(ctx.entities.arrows, world, loaded_chunks, previous, desired, spawns, append_all);

    std::vector<std::int32_t> removed;
    {
        auto lock = viewer.tracked_world_entities.lock();
        auto& set = *lock;
        // With {4, 7, 9} tracked and {7, 9, 12} desired, this loop takes out 4 and the insert
        // after it adds 12, leaving exactly the desired set. erase already returns the next
        // element, so the iterator is advanced only when nothing was erased.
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
            // Only NPCs have a record in tracked_npcs; other ids are skipped. The uuid and name
            // are taken out before the erase, because the tab entry and the team are removed by
            // them and not by entity id.
            for (auto raw : removed) {
                auto it = lock->find(types::EntityId(raw));
                if (it == lock->end()) continue;
                npc_uuids.push_back(it->second.first);
                npc_names.push_back(std::move(it->second.second));
                lock->erase(it);
            }
        }
        // Gives away the id list, so this must come after the loop above that reads it.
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
        // Only the legacy skin view test uses the world, so other viewers skip the lookup. The
        // shared pointer keeps the world alive while the loop below passes it on as a raw pointer,
        // which is null when no world was found.
        if (legacy && ctx.server.worlds) world_ref = ctx.server.worlds->get_world(world);
        {
            // Recorded before any spawn packet goes out, so that a later removal finds the uuid
            // and name to clean up with.
            auto lock = viewer.tracked_npcs.lock();
            for (const auto& npc : new_npcs) (*lock)[npc.entity_id] = {npc.uuid, npc.profile_name};
        }
        std::vector<NpcTag> tags;
        // Stays empty for viewers above the legacy protocol. For the others each NPC carries a
        // flag telling whether it is in the viewer's skin view from the given position.
        std::vector<std::pair<common::Uuid, bool>> pairs;
        for (const auto& npc : new_npcs) {
            tags.push_back({npc.entity_id, npc.profile_name});
            if (legacy)
                pairs.emplace_back(
                    npc.uuid,
                    is_npc_in_legacy_skin_view(position, npc.definition.location, world_ref.get()));
            for (auto& p : npc.spawn_packets())
                send_noting_loss(ctx.server, viewer, npc.entity_id, std::move(p));
        }
        // Team tags and tab removals follow once the spawn packets of all new NPCs have been
        // handed over, in one call each for the whole batch.
        send_npc_team_add(ctx.server, viewer, tags);
        schedule_legacy_npc_tab_removals_checked(ctx, viewer, pairs);
    }

    // Everything that is not an NPC comes last, after the destroys, in the order in which the
    // registries were walked.
    for (auto& [id, p] : spawns) send_noting_loss(ctx.server, viewer, id, std::move(p));
}

// A world entity as a viewer is to be shown it now.
struct EntityNow {
    types::Location location;
    std::optional<std::uint8_t> yaw, pitch;  // angle bytes where the record keeps them
    std::optional<std::uint8_t> head_yaw;    // NPCs and mobs turn their heads
    // Empty for NPCs, for objects and for arrows whose spawn has no metadata packet; a resend then
    // has nothing to tell and drops that kind.
    std::optional<protocol::EntityMetadata> metadata;
    std::vector<PlayClientbound> spawn;  // none for an NPC: its spawn is never lost unseen
    entities::MoveCount moves{};         // a plug-in's moves; none for the others

    // Prefers the angle bytes kept in the record and otherwise derives them from the location. The
    // cast keeps the bits and only changes the sign: an angle byte of 200 is sent as -56.
    cb::EntityTeleport teleport(std::int32_t id) const {
        return {id,
                entities::fixed_point(location.x),
                entities::fixed_point(location.y),
                entities::fixed_point(location.z),
                static_cast<std::int8_t>(yaw.value_or(entities::angle_byte(location.yaw))),
                static_cast<std::int8_t>(pitch.value_or(entities::angle_byte(location.pitch))),
                location.on_ground};
    }
};

// Compares what the client would be told rather than the raw doubles, so a shift too small to
// change the fixed-point value is no move. The id only serves to build the two packets and does
// not affect the result.
bool same_place(const EntityNow& a, const EntityNow& b, std::int32_t id) {
    const cb::EntityTeleport x = a.teleport(id), y = b.teleport(id);
    return x.x == y.x && x.y == y.y && x.z == y.z && x.yaw == y.yaw && x.pitch == y.pitch &&
           x.on_ground == y.on_ground && a.head_yaw == b.head_yaw;
}

// Asks the registries one after the other and returns a snapshot from the first that holds the id,
// or nothing when none does. Callers can therefore take two snapshots and compare them to see what
// changed in between.
std::optional<EntityNow> entity_now(const entities::WorldEntities& e, types::EntityId id) {
    if (auto n = e.npcs.with_value_shared(id, [](const entities::NpcEntry& npc) {
            EntityNow now;
            now.location = npc.definition.location;
            now.location.on_ground = true;
            // Body and head take the same yaw byte, so an NPC always looks the way it stands.
            now.yaw = npc.yaw_byte;
            now.pitch = npc.pitch_byte;
            now.head_yaw = npc.yaw_byte;
            return now;
        }))
        return n;
    if (auto h = e.holograms.with_value_shared(id, [](const entities::HologramLineEntry& line) {
            return EntityNow{line.location, {}, {}, {}, line.metadata(), {line.spawn_packet()}};
        }))
        return h;
    if (auto i = e.dropped_items.with_value_shared(id, [](const entities::DroppedItemEntry& item) {
            return EntityNow{item.location,
                             {},
                             {},
                             {},
                             protocol::EntityMetadata{}.with_item_slot(item.item),
                             item.spawn_packets()};
        }))
        return i;
    if (auto m = e.mobs.with_value_shared(id, [](const entities::MobEntry& mob) {
            // As a rename tells it: no name clears the one shown.
            const std::string name = mob.custom_name.value_or(std::string());
            // A mob named "Rex" gives that name with the visible flag set; one without a name
            // gives an empty name and a cleared flag. Both fields are always present, so a resend
            // also undoes an older name.
            return EntityNow{
                mob.location,
                {},
                {},
                entities::angle_byte(mob.location.yaw),
                protocol::EntityMetadata{}.with_custom_name(name).with_custom_name_visible(
                    mob.custom_name.has_value()),
                {mob.spawn_packet()},
                mob.moves};
        }))
        return m;
    if (auto o = e.objects.with_value_shared(id, [](const entities::ObjectEntityEntry& object) {
            return EntityNow{object.location, {}, {}, {}, {}, object.spawn_packets(), object.moves};
        }))
        return o;
    return e.arrows.with_value_shared(id, [](const entities::ArrowEntry& arrow) {
        EntityNow now{arrow.location, {}, {}, {}, {}, arrow.spawn_packets(), arrow.moves};
        // An arrow's metadata is read back out of its own spawn packets. If there were several
        // metadata packets, the last would count.
        for (const auto& p : now.spawn)
            if (const auto* m = std::get_if<cb::EntityMetadataPacket>(&p))
                now.metadata = m->metadata;
        return now;
    });
}

}  // namespace

// Sends again what the viewer missed of one entity and returns the kinds still owed, 0 when
// nothing is. It goes through name tag, spawn, place and metadata in turn, then takes a second
// snapshot to catch changes made while it was sending.
std::uint16_t resend_world_entity_state(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                        types::EntityId id, std::uint16_t kinds) {
    constexpr std::uint16_t kPlace = missed_kind::position | missed_kind::head_look;
    const auto now = entity_now(ctx.entities, id);
    if (!now) return 0;  // removed: its destroy went, or goes, to the viewer
    // A move of this entity written but not yet told: a place or spawn sent
    // now would meet its relative move after it, and the client would count
    // it twice. Other entities' moves hold nothing back.
    const bool moving = now->moves.in_flight != 0;
    const std::int32_t raw = id.raw();
    const auto sent = [&](PlayClientbound packet) {
        return viewer.try_send(std::move(packet)) == SendResult::sent;
    };
    // `told` collects the kinds that got out and must be checked against the second snapshot;
    // `left` collects those the caller has to try again.
    std::uint16_t told = 0, left = 0;
    if ((kinds & missed_kind::name_tag) != 0) {
        if (!resend_npc_name_tag(viewer, id)) left |= missed_kind::name_tag;
        kinds = static_cast<std::uint16_t>(kinds & ~missed_kind::name_tag);
    }
    if ((kinds & missed_kind::spawn) != 0 && !now->spawn.empty()) {
        // The first packet decides. While it cannot go, the mask is returned with the spawn bit
        // still set and nothing that depends on the entity being there is sent.
        if (moving || !sent(now->spawn.front())) return kinds;
        // The client holds the entity from here: what of the rest meets a
        // full queue is noted as for any spawn, and the spawn never goes
        // twice, which would give the client the same id again.
        for (std::size_t i = 1; i < now->spawn.size(); ++i)
            send_noting_loss(ctx.server, viewer, id, now->spawn[i]);
        // A spawn also tells place and metadata, so both are marked for the check at the end even
        // if they were not asked for. If only the metadata changes meanwhile, only metadata is
        // returned and not another spawn.
        told = kPlace | missed_kind::metadata;
        kinds = 0;
    }
    // Reached with the spawn bit set only when there is no spawn to send, as for an NPC; the bit
    // is then dropped.
    kinds = static_cast<std::uint16_t>(kinds & ~missed_kind::spawn);
    if ((kinds & kPlace) != 0) {
        if (moving) {
            left |= kinds & kPlace;
        } else {
            // Starts out true when no position was asked for, so that a head look can go alone.
            // Position and head look succeed or fail together: if the teleport goes but the head
            // look does not, the requested bits stay and the next try sends the teleport again.
            bool ok = (kinds & missed_kind::position) == 0 || sent(now->teleport(raw));
            if (ok && now->head_yaw)
                ok = sent(cb::EntityHeadLook{raw, static_cast<std::int8_t>(*now->head_yaw)});
            (ok ? told : left) |= kinds & kPlace;
        }
    }
    if ((kinds & missed_kind::metadata) != 0 && now->metadata)
        (sent(cb::EntityMetadataPacket{raw, *now->metadata}) ? told : left) |=
            missed_kind::metadata;
    // Nothing went out, so there is nothing that could have become outdated on the way.
    if (told == 0) return left;
    // What changed as it went goes again: a newer broadcast may have been queued before it.
    const auto after = entity_now(ctx.entities, id);
    if (!after) return 0;
    // The written count reveals a move that began and ended between the snapshots. With 7 before
    // and 8 after, the place is told again even if nothing is in flight and the entity is back
    // where it was.
    const bool moved = after->moves.in_flight != 0 || after->moves.written != now->moves.written;
    if ((told & kPlace) != 0 && (moved || !same_place(*now, *after, raw))) left |= told & kPlace;
    if ((told & missed_kind::metadata) != 0 && after->metadata != now->metadata)
        left |= missed_kind::metadata;
    return left;
}

// The caller must already hold viewer.tracking_lock and passes in the chunks and position to go
// by; neither is read from the viewer here.
void sync_viewer_world_entities_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                       const std::string& world, const ChunkSet& loaded_chunks,
                                       const types::Location& position) {
    sync_world_entities_impl(ctx, viewer, world, loaded_chunks, position);
}

// The same sync under the same lock rule, for callers that hold a ChunkLookup instead of a
// ChunkSet.
void tracking_detail::sync_viewer_world_entities_locked(const TrackingContext& ctx,
                                                        ConnectedPlayer& viewer,
                                                        const std::string& world,
                                                        const ChunkLookup& loaded_chunks,
                                                        const types::Location& position) {
    sync_world_entities_impl(ctx, viewer, world, loaded_chunks, position);
}

// Takes tracking_lock itself, unlike the _locked functions, which leave that to the caller.
void send_world_entities_to(const TrackingContext& ctx, ConnectedPlayer& viewer,
                            const std::string& world) {
    common::MutexLock tracking(viewer.tracking_lock);
    ChunkLookup chunks;
    types::Location position;
    {
        // Chunks and position are copied under one read lock so that they belong to the same
        // moment. The lock is released before the sync starts.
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
        // Checked again under tracking_lock, as the player may have changed worlds or begun to
        // close since the list was made.
        if (player->is_closing() || player->current_world() != world) continue;
        if (!has_loaded_chunk(*player, {chunk_x, chunk_z})) continue;
        // The id is tracked before anything is sent, and only a new id leads to packets. A viewer
        // who already got the entity through a sync is not sent it twice.
        if (track_entity(*player, id)) send_copies(ctx.server, *player, id, packets);
    }
}

// Takes the chunk the entity is in now and settles each viewer: loaded and untracked gets the
// spawn, not loaded but tracked gets a destroy, and the other two cases send nothing.
void sync_world_entity_trackers_on_move(const TrackingContext& ctx, const std::string& world,
                                        types::EntityId id, std::int32_t chunk_x,
                                        std::int32_t chunk_z,
                                        std::span<const PlayClientbound> packets) {
    for (const auto& player : players_in_world(ctx.server, world)) {
        common::MutexLock tracking(player->tracking_lock);
        if (player->current_world() != world) continue;
        if (has_loaded_chunk(*player, {chunk_x, chunk_z})) {
            // Closing is tested only where an id would be added, so a closing viewer gains no
            // entity but can still lose one below.
            if (!player->is_closing() && track_entity(*player, id))
                send_copies(ctx.server, *player, id, packets);
        } else if (untrack_entity(*player, id)) {
            player->send(cb::DestroyEntities{{id.raw()}});
        }
    }
}

// The tracked sets decide who is told. For ids {5, 6, 7} and a viewer tracking {6, 9}, the packet
// names only 6, and 9 stays tracked. Each viewer gets at most one packet, and none if nothing
// matched.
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
