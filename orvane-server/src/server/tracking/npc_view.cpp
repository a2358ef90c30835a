// NPC resync per viewer, the NPC name-tag team and the legacy tab-removal queue.
#include "orvane/server/tracking/npc_view.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/world_entities.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

using QueueEntry = std::remove_cvref_t<
    decltype(std::declval<ConnectedPlayer&>().pending_npc_tab_removals)>::value_type::value_type;

// Squared, to be compared with squared radii; non-finite coordinates give a non-finite result,
// which the caller must filter out.
double distance_sq(const types::Location& a, const types::Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Lowers the count by n, stopping at 0.
void lower_count(std::atomic<std::uint64_t>& count, std::uint64_t n) {
    if (n == 0) return;
    std::uint64_t cur = count.load(std::memory_order_relaxed);
    // A failed exchange reloads cur, so the new value is worked out again from the latest count.
    // The comparison avoids unsigned wrap: a count of 3 lowered by 5 becomes 0.
    while (!count.compare_exchange_weak(cur, cur > n ? cur - n : 0, std::memory_order_acq_rel)) {
    }
}

// Compares before adding, so the sum never goes past kNotArmedTick; a tick too close to that value
// gives kNotArmedTick itself.
std::uint64_t due_after(std::uint64_t now) {
    return now > kNotArmedTick - kNpcTabRemovalDelayTicks ? kNotArmedTick
                                                          : now + kNpcTabRemovalDelayTicks;
}

// The settings kept on the server side for the NPC team. They must agree with the Create packet
// built in add_to_npc_team, where the colour is -1, the same byte as 255.
TrackedTeamMeta npc_team_meta() {
    TrackedTeamMeta meta{};
    meta.name_tag_visibility = "never";
    meta.friendly_flags = 0;
    meta.color = static_cast<decltype(meta.color)>(255);  // no colour
    return meta;
}

}  // namespace

// Compares the NPCs the viewer tracks with those it should be shown, then sends the removals and
// the spawns. tracking_lock is held throughout, while the narrower locks are held only for each
// read or update and released before packets go out.
void sync_viewer_npcs(const TrackingContext& ctx, ConnectedPlayer& viewer) {
    if (ctx.entities.npcs.empty()) return;
    common::MutexLock tracking(viewer.tracking_lock);
    // A closed viewer's sets were cleared (under this lock) for good.
    if (viewer.is_closing()) return;
    // Kept for the whole run and compared with the current world again before any tracking state
    // is changed, because the position and chunks are read separately from it.
    const std::string world = viewer.current_world();
    types::Location position;
    {
        auto lock = viewer.state.read();
        position = lock->location;
    }
    // A copy of the ids, so the registry walk below does not hold the tracked_npcs lock.
    std::unordered_set<types::EntityId> tracked;
    {
        auto lock = viewer.tracked_npcs.lock();
        for (const auto& [id, _] : *lock) tracked.insert(id);
    }

    // An NPC that is tracked but does not end up in `kept` is removed later. That covers NPCs gone
    // from the registry, in another world, at a non-finite distance, too far off or in a chunk
    // that is not loaded.
    std::vector<entities::NpcEntry> to_spawn;
    std::vector<std::pair<types::EntityId, types::ChunkPos>> kept;
    ctx.entities.npcs.for_each([&](const types::EntityId& id, const entities::NpcEntry& npc) {
        if (npc.definition.world != world) return;
        const double d2 = distance_sq(position, npc.definition.location);
        if (!std::isfinite(d2)) return;
        const bool is_tracked = tracked.contains(id);
        // Separate radii decide entry and exit: an untracked NPC must come within the spawn
        // radius, while a tracked one stays for as long as it is within the keep radius.
        if (!is_tracked && d2 <= kNpcSpawnRadiusSq)
            to_spawn.push_back(npc);
        else if (is_tracked && d2 <= kNpcKeepRadiusSq)
            kept.emplace_back(id, entities::chunk_of(npc.definition.location));
    });
    if (!to_spawn.empty() || !kept.empty()) {
        auto lock = viewer.state.read();
        const auto& chunks = lock->loaded_chunks;
        // An NPC in a chunk the viewer has not loaded is left out now; it stays untracked, so a
        // later run can spawn it.
        std::erase_if(to_spawn, [&](const entities::NpcEntry& n) {
            return !chunks.contains(entities::chunk_of(n.definition.location));
        });
        // A tracked NPC whose chunk is no longer loaded falls out here, so it is destroyed below
        // and can spawn afresh once the chunk is back.
        std::erase_if(kept, [&](const auto& k) { return !chunks.contains(k.second); });
    }
    if (viewer.current_world() != world) return;  // moved meanwhile: the next run catches up

    // Removal first.
    std::unordered_set<types::EntityId> keep_ids;
    for (const auto& k : kept) keep_ids.insert(k.first);
    std::vector<types::EntityId> removed;
    for (auto id : tracked) {
        if (!keep_ids.contains(id)) removed.push_back(id);
    }
    if (!removed.empty()) {
        {
            auto lock = viewer.tracked_world_entities.lock();
            for (auto id : removed) lock->erase(id);
        }
        std::vector<common::Uuid> uuids;
        std::vector<std::string> names;
        {
            auto lock = viewer.tracked_npcs.lock();
            for (auto id : removed) {
                auto it = lock->find(id);
                // Entries already gone give no uuid or name, so these lists can be shorter than
                // `removed`; the destroy packet still names each removed id.
                if (it == lock->end()) continue;
                uuids.push_back(it->second.first);
                // The name is moved out before the erase, since it is needed for the team packet
                // after the lock is released.
                names.push_back(std::move(it->second.second));
                lock->erase(it);
            }
        }
        std::vector<std::int32_t> raw;
        raw.reserve(removed.size());
        for (auto id : removed) raw.push_back(id.raw());
        viewer.send(cb::DestroyEntities{std::move(raw)});
        if (!uuids.empty()) {
            // The tab entries go right now, so queued removals for the same uuids are dropped
            // first. One left behind could fire after the NPC has spawned again and take away its
            // new tab entry.
            cancel_legacy_npc_tab_removals(ctx, viewer, uuids);
            viewer.send(cb::PlayerListItem{cb::player_list::RemovePlayer{uuids}});
        }
        for (const auto& name : names) send_npc_team_remove(viewer, name);
    }

    if (to_spawn.empty()) return;
    {
        auto lock = viewer.tracked_world_entities.lock();
        for (const auto& npc : to_spawn) lock->insert(npc.entity_id);
    }
    {
        // Keeps the uuid and name under the entity id: the removal above and resend_npc_name_tag
        // read them from here, not from the registry, so they still work after the NPC is deleted.
        auto lock = viewer.tracked_npcs.lock();
        for (const auto& npc : to_spawn) (*lock)[npc.entity_id] = {npc.uuid, npc.profile_name};
    }
    const bool legacy = viewer.protocol_version <= kLegacyNpcTabProtocol;
    // Holds the world alive while the loop passes its raw pointer to the sight test. If it stays
    // null, sight is judged by distance and facing alone.
    std::shared_ptr<world::World> world_ref;
    if (legacy && ctx.server.worlds) world_ref = ctx.server.worlds->get_world(world);
    std::vector<NpcTag> tags;
    std::vector<std::pair<common::Uuid, bool>> pairs;
    for (const auto& npc : to_spawn) {
        tags.push_back({npc.entity_id, npc.profile_name});
        // The flag tells the scheduler whether the delay can start at once or must wait until the
        // viewer sees the NPC.
        if (legacy)
            pairs.emplace_back(npc.uuid, is_npc_in_legacy_skin_view(
                                             position, npc.definition.location, world_ref.get()));
        for (auto& p : npc.spawn_packets())
            send_noting_loss(ctx.server, viewer, npc.entity_id, std::move(p));
    }
    send_npc_team_add(ctx.server, viewer, tags);
    // Passed as one batch, so the queue is locked and the server count raised once for all the
    // spawns.
    schedule_legacy_npc_tab_removals_checked(ctx, viewer, pairs);
}

namespace {

// Makes the tags' names members of the viewer's NPC team, creating it first,
// with `send`; gives the NPCs whose tag a full queue lost. Their names leave
// the team as the viewer holds it (the team too, when this created it), so
// the team is made again as the client has it and never created twice.
template <class Send>
std::vector<types::EntityId> add_to_npc_team(ConnectedPlayer& viewer, std::span<const NpcTag> tags,
                                             Send&& send) {
    std::optional<PlayClientbound> packet;
    std::vector<std::string> added;
    bool created = false;
    const std::string team_name(kNpcTeamName);
    {
        auto lock = viewer.tracked_teams.lock();
        auto it = lock->find(team_name);
        // Decided under the lock together with the insertion, so two callers cannot both find the
        // team missing and both send a Create.
        created = it == lock->end();
        if (created) {
            it = lock->emplace(team_name, TrackedTeamState{}).first;
            it->second.meta = npc_team_meta();
        }
        for (const auto& tag : tags) {
            // Only names that were not yet members are sent, and a name that occurs twice among
            // the tags is added once.
            if (it->second.members.emplace(tag.name).second) added.emplace_back(tag.name);
        }
        if (created) {
            cb::team::Create create;
            create.friendly_fire = 0;
            create.name_tag_visibility = "never";
            create.color = static_cast<std::int8_t>(-1);  // 255: no colour
            create.players = added;
            packet = cb::Teams{team_name, std::move(create)};
        } else if (!added.empty()) {
            packet = cb::Teams{team_name, cb::team::AddPlayers{added}};
        }
    }
    // No packet means all the names were members already, which counts as success. Only a full
    // queue undoes the bookkeeping; other results leave it as it is.
    if (!packet || send(std::move(*packet)) != SendResult::full) return {};
    {
        auto lock = viewer.tracked_teams.lock();
        if (created) {
            lock->erase(team_name);
        } else if (auto it = lock->find(team_name); it != lock->end()) {
            // Takes out just the names this call added. If A was a member and B is new, a full
            // queue removes B and leaves A.
            for (const auto& name : added) it->second.members.erase(name);
        }
    }
    std::vector<types::EntityId> lost;
    for (const auto& tag : tags) {
        // Tags whose names were members before this call are not reported, since this packet did
        // not carry them.
        if (std::find(added.begin(), added.end(), tag.name) != added.end())
            lost.push_back(tag.entity_id);
    }
    return lost;
}

}  // namespace

void send_npc_team_add(ServerInner& server, ConnectedPlayer& viewer, std::span<const NpcTag> tags) {
    if (tags.empty()) return;
    const auto lost = add_to_npc_team(
        viewer, tags, [&](PlayClientbound packet) { return viewer.send(std::move(packet)); });
    // Each lost tag is noted against its entity id under name_tag, the state that
    // resend_npc_name_tag can send again.
    for (const types::EntityId id : lost)
        note_missed_world_entity_state(server, viewer, id, missed_kind::name_tag);
}

// Returns true when nothing is left to do: the tag was sent, its name was already a member, or the
// NPC is no longer tracked. False means the queue was full and the name was taken out of the team
// again, so another call starts afresh.
bool resend_npc_name_tag(ConnectedPlayer& viewer, types::EntityId id) {
    std::optional<std::string> name;
    {
        auto lock = viewer.tracked_npcs.lock();
        if (auto it = lock->find(id); it != lock->end()) name = it->second.second;
    }
    if (!name) return true;  // no longer shown: its next spawn sends the tag
    const NpcTag tag{id, *name};
    return add_to_npc_team(
               viewer, std::span(&tag, 1),
               [&](PlayClientbound packet) { return viewer.try_send(std::move(packet)); })
        .empty();
}

void send_npc_team_remove(ConnectedPlayer& viewer, const std::string& name) {
    bool removed = false;
    {
        auto lock = viewer.tracked_teams.lock();
        auto it = lock->find(std::string(kNpcTeamName));
        // The packet goes out only if the name was recorded as a member. A name rolled back after
        // a full queue therefore causes no removal.
        removed = it != lock->end() && it->second.members.erase(name) != 0;
    }
    if (removed) viewer.send(cb::Teams{std::string(kNpcTeamName), cb::team::RemovePlayers{{name}}});
}

// Queues the tab removal of freshly spawned NPCs for viewers up to kLegacyNpcTabProtocol. An NPC
// in sight gets a due tick at once; one out of sight is marked kNotArmedTick and waits for a flush
// to find it in view.
void schedule_legacy_npc_tab_removals_checked(
    const TrackingContext& ctx, ConnectedPlayer& viewer,
    std::span<const std::pair<common::Uuid, bool>> pairs) {
    if (pairs.empty() || viewer.protocol_version > kLegacyNpcTabProtocol) return;
    const std::uint64_t now = ctx.server.current_tick();
    {
        auto lock = viewer.pending_npc_tab_removals.lock();
        for (const auto& [uuid, in_sight] : pairs) {
            lock->push_back(npc_tab::make<QueueEntry>(uuid, in_sight,
                                                      in_sight ? due_after(now) : kNotArmedTick));
        }
    }
    // The server-wide count follows the total of entries in the viewers' queues, so code that
    // drops entries must lower it by as many.
    ctx.server.pending_npc_tab_removal_count.fetch_add(pairs.size(), std::memory_order_acq_rel);
}

void cancel_legacy_npc_tab_removals(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                    std::span<const common::Uuid> uuids) {
    if (viewer.protocol_version > kLegacyNpcTabProtocol || uuids.empty()) return;
    std::size_t dropped = 0;
    {
        auto lock = viewer.pending_npc_tab_removals.lock();
        // Drops each entry with a matching uuid, repeats included, and counts entries, not uuids,
        // so that the server count falls by the right amount.
        dropped = std::erase_if(*lock, [&](const QueueEntry& e) {
            return std::find(uuids.begin(), uuids.end(), npc_tab::uuid_of(e)) != uuids.end();
        });
    }
    lower_count(ctx.server.pending_npc_tab_removal_count, dropped);
}

// Handles each legacy viewer in two passes over its queue: a short look for unarmed entries, then
// the pass that arms, removes or keeps. The sight data is gathered between them without the queue
// lock, and only when some entry needs it.
void flush_pending_npc_tab_removals_with_snapshot(
    const TrackingContext& ctx, std::uint64_t tick,
    std::span<const std::shared_ptr<ConnectedPlayer>> players) {
    std::uint64_t total_removed = 0;
    for (const auto& player : players) {
        ConnectedPlayer& v = *player;
        if (v.protocol_version > kLegacyNpcTabProtocol) continue;
        bool any_unarmed = false;
        {
            auto lock = v.pending_npc_tab_removals.lock();
            if (lock->empty()) continue;
            any_unarmed = std::any_of(lock->begin(), lock->end(),
                                      [](const QueueEntry& e) { return !npc_tab::is_armed(e); });
        }
        // Sight context: only needed to arm waiting entries.
        struct Sight {
            types::Location viewer;
            std::shared_ptr<world::World> world;
            std::unordered_map<common::Uuid, types::Location> npcs;
        };
        std::optional<Sight> sight;
        if (any_unarmed) {
            sight.emplace();
            const std::string world = v.current_world();
            {
                auto lock = v.state.read();
                sight->viewer = lock->location;
            }
            if (ctx.server.worlds) sight->world = ctx.server.worlds->get_world(world);
            // Ids are copied first, so the tracked_npcs lock is released before the NPC registry
            // is read.
            std::vector<types::EntityId> ids;
            {
                auto lock = v.tracked_npcs.lock();
                for (const auto& [id, _] : *lock) ids.push_back(id);
            }
            for (auto id : ids) {
                ctx.entities.npcs.with_value_shared(id, [&](const entities::NpcEntry& npc) {
                    if (npc.definition.world == world)
                        sight->npcs.emplace(npc.uuid, npc.definition.location);
                });
            }
        }
        std::vector<common::Uuid> removed_uuids;
        std::size_t removed = 0;
        {
            auto lock = v.pending_npc_tab_removals.lock();
            auto& queue = *lock;
            std::vector<QueueEntry> kept;
            kept.reserve(queue.size());
            for (auto& e : queue) {
                bool remove = false;
                if (!npc_tab::is_armed(e)) {
                    // Without sight data an unarmed entry is just kept. This happens when it was
                    // queued after the first pass found none.
                    if (sight) {
                        auto it = sight->npcs.find(npc_tab::uuid_of(e));
                        // The NPC is no longer tracked, no longer registered or in another world,
                        // so its entry is removed without waiting to be seen.
                        if (it == sight->npcs.end()) {
                            remove = true;
                        } else if (is_npc_in_legacy_skin_view(sight->viewer, it->second,
                                                              sight->world.get())) {
                            // Seen for the first time, so the delay starts at this tick. The entry
                            // is kept in this run, and its due tick is first checked by a later
                            // flush. An NPC still out of sight stays unarmed.
                            e = npc_tab::make<QueueEntry>(npc_tab::uuid_of(e), true,
                                                          due_after(tick));
                        }
                    }
                } else {
                    // Uses at-or-after, so an entry whose exact due tick had no flush goes at the
                    // next one.
                    remove = tick >= e.due_tick;
                }
                if (remove) {
                    // Counts entries while removed_uuids holds each uuid once: two due entries for
                    // the same NPC lower the count by 2 but name it once in the packet.
                    ++removed;
                    const auto& u = npc_tab::uuid_of(e);
                    if (std::find(removed_uuids.begin(), removed_uuids.end(), u) ==
                        removed_uuids.end())
                        removed_uuids.push_back(u);
                } else {
                    kept.push_back(std::move(e));
                }
            }
            queue = std::move(kept);
        }
        total_removed += removed;
        if (!removed_uuids.empty())
            v.send(cb::PlayerListItem{cb::player_list::RemovePlayer{std::move(removed_uuids)}});
    }
    // Applied once for all players, after the queues have been updated and their locks released.
    lower_count(ctx.server.pending_npc_tab_removal_count, total_removed);
}

}  // namespace orvane::server
