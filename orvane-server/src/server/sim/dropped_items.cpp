// Dropped items: creation, the per-world index, the drop limits, the
// block-break filter, and the tick phase (movement, merging, pickup).
#include "orvane/server/sim/dropped_items.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/world_entities.hpp"
#include "orvane/world/block.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;
using entities::DroppedItemEntry;
using entities::floor_to_i32;

namespace {

// A state carries the block id above its low four bits, so state 35 (2 * 16 + 3) is tested as
// block 2.
bool solid_state(std::uint16_t state) {
    return world::is_solid(static_cast<std::uint16_t>(state >> 4));
}

// Grouping by chunk lets the merge and pickup passes search the 3 by 3 chunks around an item
// instead of the whole world.
template <class T>
using ByChunk = std::unordered_map<types::ChunkPos, std::vector<T>>;

// Looks each world name up once per pass. The map keeps the shared_ptr, so the raw pointer from
// get stays valid as long as the cache lives. A null result is cached like any other, and
// move_item copes with it.
class WorldCache {
public:
    explicit WorldCache(const world::WorldManager& worlds) : worlds_(worlds) {}
    const world::World* get(const std::string& name) {
        auto it = cache_.find(name);
        if (it == cache_.end()) it = cache_.emplace(name, worlds_.get_world(name)).first;
        return it->second.get();
    }

private:
    const world::WorldManager& worlds_;
    std::unordered_map<std::string, std::shared_ptr<world::World>> cache_;
};

cb::EntityMetadataPacket item_metadata_packet(types::EntityId id, const types::ItemStack& item) {
    return cb::EntityMetadataPacket{id.raw(), protocol::EntityMetadata{}.with_item_slot(item)};
}

void despawn_items(WorldSimContext& ctx, const std::string& world,
                   std::span<const types::EntityId> ids) {
    if (!ids.empty()) broadcast_despawn_world_entities(ctx.tracking, world, ids);
}

// Puts an entry taken out of the map back, with its index entry.
void put_back(WorldSimContext& ctx, DroppedItemEntry entry, bool reindex) {
    // World and id are copied out first because the entry is moved into the map before the index
    // call needs them.
    const std::string world = entry.world;
    const types::EntityId id = entry.entity_id;
    ctx.entities().dropped_items.insert(id, std::move(entry));
    // Callers pass reindex as true only if they had already taken the id out of the index;
    // otherwise the index entry is still there.
    if (reindex) index_dropped_item_insert(ctx.dropped_index, world, id);
}

// ---- movement ----

struct MoveResult {
    // The outcome is copied out of the entry so that movement_pass can broadcast after with_value
    // has returned. World is set for Remove and Announce, location only for Announce, and
    // spawn_packets only when the chunk changed.
    enum class Kind { Nothing, Remove, Announce } kind = Kind::Nothing;
    std::string world;
    types::Location location;
    bool chunk_changed = false;
    std::vector<PlayClientbound> spawn_packets;
};

// Advances one entry by one tick in place and reports what the caller has to send. Ageing and the
// pickup delay run first, so they advance even for items that are resting, lie in a null world or
// wait over unloaded blocks.
MoveResult move_item(DroppedItemEntry& e, const world::World* w, bool tenth_tick) {
    MoveResult r;
    // The age stops at the maximum instead of wrapping to zero, which would make an old item look
    // new.
    e.age_ticks = e.age_ticks == UINT32_MAX ? e.age_ticks : e.age_ticks + 1;
    if (e.pickup_delay > 0) --e.pickup_delay;
    if (e.age_ticks >= kItemMaxAge || e.location.y < kItemFallOutY) {
        r.kind = MoveResult::Kind::Remove;
        r.world = e.world;
        return r;
    }
    if (e.resting) {
        // A resting item checks its support only on every tenth tick, so after the block below is
        // dug out it can hang for a few ticks before it falls.
        if (!tenth_tick || w == nullptr) return r;
        // Items rest 0.125 above a block's top, so 0.2 lower lies inside that block: on block 63
        // the item is at 64.125, and 63.925 floors to 63.
        const auto below = w->get_block_if_loaded_or_empty({floor_to_i32(e.location.x),
                                                            floor_to_i32(e.location.y - 0.2),
                                                            floor_to_i32(e.location.z)});
        // With the block unloaded the item stays at rest rather than falling through terrain that
        // cannot be read.
        if (!below || solid_state(*below)) return r;
        e.resting = false;
    }
    if (w == nullptr) return r;

    const double x = e.location.x, y = e.location.y, z = e.location.z;
    // Horizontal speed loses 2 percent a tick. Vertical speed drops by 0.04 a tick down to -0.5, a
    // limit that a fall from rest reaches on its 13th tick.
    double vx = e.velocity.x * 0.98;
    double vz = e.velocity.z * 0.98;
    double vy = std::max(e.velocity.y - 0.04, -0.5);
    double nx = x + vx, nz = z + vz;
    // The side block is looked up only when the step enters another block column, and at the old
    // height. A solid one cancels movement on both axes, so the item stops instead of sliding
    // along the wall.
    if (floor_to_i32(nx) != floor_to_i32(x) || floor_to_i32(nz) != floor_to_i32(z)) {
        const auto side =
            w->get_block_if_loaded({floor_to_i32(nx), floor_to_i32(y), floor_to_i32(nz)});
        if (side && solid_state(*side)) {
            nx = x;
            nz = z;
            vx = 0;
            vz = 0;
        }
    }
    double ny = y + vy;
    bool resting = false;
    // A rising item skips the floor test; otherwise a fresh toss could be snapped back to the
    // ground at once.
    if (!(vy > 0)) {
        // The probe looks 0.05 below the new height. With ny at 64.03 it floors 63.98 to 63; if
        // that block is solid, the item settles at 64.125. With ny at 64.10 it still reads block
        // 64 and the fall goes on.
        const double probe = std::floor(ny - 0.05);
        // Outside heights 0 to 255 no block is read, so an item below the world keeps falling
        // until the fall-out check removes it.
        if (probe >= 0.0 && probe <= 255.0) {
            const auto floor_block = w->get_block_if_loaded_or_empty(
                {floor_to_i32(nx), static_cast<std::int32_t>(probe), floor_to_i32(nz)});
            // This return must stay ahead of the writes to velocity and location, which keep their
            // old values so the motion resumes once the chunk is loaded.
            if (!floor_block) return r;  // unloaded: frozen this tick
            if (solid_state(*floor_block)) {
                ny = probe + 1.0 + 0.125;
                vx = vy = vz = 0;
                resting = true;
            }
        }
    }
    const types::ChunkPos old_chunk = entities::chunk_of(x, z);
    e.velocity = {vx, vy, vz};
    e.location = types::Location{nx, ny, nz, 0.0F, 0.0F, resting};
    e.resting = resting;
    // Checked again after the move, so an item that drops out of the world on this tick is removed
    // without a teleport being sent first.
    if (ny < kItemFallOutY) {
        r.kind = MoveResult::Kind::Remove;
        r.world = e.world;
        return r;
    }
    const double dx = nx - x, dy = ny - y, dz = nz - z;
    // The threshold is 0.05 blocks squared, measured from where the item stood at the start of
    // this tick. The first tick of a fall from rest covers 0.04 (0.0016) and sends nothing; the
    // second covers 0.08 (0.0064) and is announced.
    if (dx * dx + dy * dy + dz * dz >= 0.0025) {
        r.kind = MoveResult::Kind::Announce;
        r.world = e.world;
        r.location = e.location;
        r.chunk_changed = entities::chunk_of(nx, nz) != old_chunk;
        if (r.chunk_changed) r.spawn_packets = e.spawn_packets();
    }
    return r;
}

// Works from a list of ids taken earlier, so an item may be gone by its turn; with_value then
// returns nothing and the id is skipped. Packets go out only after the access to the entry has
// ended.
void movement_pass(WorldSimContext& ctx, std::span<const types::EntityId> ids, bool tenth_tick) {
    auto& items = ctx.entities().dropped_items;
    ServerInner& server = ctx.server();
    WorldCache worlds(*server.worlds);
    for (const types::EntityId id : ids) {
        std::optional<MoveResult> r = items.with_value(
            id, [&](DroppedItemEntry& e) { return move_item(e, worlds.get(e.world), tenth_tick); });
        if (!r || r->kind == MoveResult::Kind::Nothing) continue;
        if (r->kind == MoveResult::Kind::Remove) {
            // Only the path whose remove succeeds goes on to the index and the despawn, so an item
            // taken in the meantime is not despawned twice.
            if (!items.remove(id)) continue;
            index_dropped_item_remove(ctx.dropped_index, r->world, id);
            const types::EntityId one[1] = {id};
            despawn_items(ctx, r->world, one);
            continue;
        }
        const types::Location& at = r->location;
        if (r->chunk_changed) {
            const types::ChunkPos c = entities::chunk_of(at);
            sync_world_entity_trackers_on_move(ctx.tracking, r->world, id, c.x, c.z,
                                               r->spawn_packets);
        }
        broadcast_world(
            server, r->world,
            cb::EntityTeleport{id.raw(), entities::fixed_point(at.x), entities::fixed_point(at.y),
                               entities::fixed_point(at.z), 0, 0, at.on_ground});
    }
}

// ---- merging ----

struct Candidate {
    // A candidate is a copy from the time of the scan. The live entry can change afterwards, so
    // both passes check it again once they have removed it from the map.
    types::EntityId id;
    std::string world;
    types::Location location;
    types::ItemStack item;
    std::uint16_t pickup_delay = 0;
};

std::vector<Candidate> copy_candidates(const WorldSimContext& ctx) {
    std::vector<Candidate> out;
    ctx.entities().dropped_items.for_each(
        [&](const types::EntityId& id, const DroppedItemEntry& e) {
            out.push_back(Candidate{id, e.world, e.location, e.item, e.pickup_delay});
        });
    // Sorting by id makes the result independent of the map's iteration order and lets the lowest
    // id survive a merge.
    std::sort(out.begin(), out.end(),
              [](const Candidate& a, const Candidate& b) { return a.id < b.id; });
    return out;
}

// Folds nearby stacks into the one with the lowest id. Partners are first chosen from the copies,
// then their live entries are removed and checked again, and only then is the survivor's count
// raised. If that last step fails, everything taken goes back.
void merge_pass(WorldSimContext& ctx) {
    auto& items = ctx.entities().dropped_items;
    ServerInner& server = ctx.server();
    const std::vector<Candidate> cands = copy_candidates(ctx);
    std::unordered_map<std::string, ByChunk<std::size_t>> grid;
    for (std::size_t i = 0; i < cands.size(); ++i) {
        grid[cands[i].world][entities::chunk_of(cands[i].location)].push_back(i);
    }
    std::vector<bool> claimed(cands.size(), false);
    std::vector<std::size_t> mine;
    for (std::size_t i = 0; i < cands.size(); ++i) {
        if (claimed[i]) continue;
        const Candidate& a = cands[i];
        const int max = types::ItemStack::max_stack_size(a.item.item_id);
        // Empty and full stacks cannot be survivors, so they skip the neighbour search.
        if (a.item.item_id <= 0 || a.item.count <= 0 || a.item.count >= max) continue;
        const auto& chunks = grid[a.world];
        const types::ChunkPos home = entities::chunk_of(a.location);
        int total = a.item.count;
        mine.clear();
        // The neighbouring chunks are searched too, so that two items close together on either
        // side of a chunk border can still merge.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dz = -1; dz <= 1; ++dz) {
                auto it = chunks.find(types::ChunkPos{home.x + dx, home.z + dz});
                if (it == chunks.end()) continue;
                for (std::size_t j : it->second) {
                    // Lower indexes have already had their turn as survivor, and the equality
                    // keeps an item from merging with itself.
                    if (j <= i || claimed[j]) continue;
                    const Candidate& b = cands[j];
                    if (!a.item.can_stack_with(b.item)) continue;
                    if (std::abs(a.location.y - b.location.y) > kItemMergeVertical) continue;
                    const double hx = a.location.x - b.location.x, hz = a.location.z - b.location.z;
                    if (hx * hx + hz * hz > kItemMergeHorizontalSq) continue;
                    // Skips this stack but keeps looking, as a smaller one may still fit. With a
                    // maximum of 64 and stacks of 40, 30 and 20, the 30 is passed over and the 20
                    // brings the total to 60.
                    if (total + b.item.count > max) continue;
                    total += b.item.count;
                    // The claim holds for the rest of the pass, even if the live check below
                    // rejects the item, so it is neither a partner nor a survivor again until a
                    // later pass.
                    claimed[j] = true;
                    mine.push_back(j);
                }
            }
        }
        if (mine.empty()) continue;

        std::vector<DroppedItemEntry> taken;
        int taken_count = 0;
        std::uint16_t min_delay = UINT16_MAX;
        for (std::size_t j : mine) {
            // Taking the entry out of the map gives this pass sole ownership before its count is
            // added elsewhere, so the same stack cannot also be picked up.
            std::optional<DroppedItemEntry> b = items.remove(cands[j].id);
            if (!b) continue;
            if (b->world != a.world || !a.item.can_stack_with(b->item) || b->item.count <= 0 ||
                a.item.count + taken_count + b->item.count > max) {
                // The index has not been touched for this entry yet, hence no reindexing.
                put_back(ctx, std::move(*b), false);
                continue;
            }
            taken_count += b->item.count;
            min_delay = std::min(min_delay, b->pickup_delay);
            index_dropped_item_remove(ctx.dropped_index, b->world, b->entity_id);
            taken.push_back(std::move(*b));
        }
        if (taken.empty()) continue;

        // The lookup yields an optional within an optional. Flattening it makes a vanished
        // survivor and one that no longer fits the same empty result.
        std::optional<types::ItemStack> merged =
            items
                .with_value(
                    a.id,
                    [&](DroppedItemEntry& e) {
                        // Tests the survivor's live count, which may differ from the copy used for
                        // planning.
                        if (!e.item.can_stack_with(a.item) || e.item.count + taken_count > max)
                            return std::optional<types::ItemStack>();
                        e.item.count = static_cast<std::int8_t>(e.item.count + taken_count);
                        // The shortest delay wins, so merging does not make any of the items wait
                        // longer. The survivor's age is left as it was.
                        e.pickup_delay = std::min(e.pickup_delay, min_delay);
                        return std::optional<types::ItemStack>(e.item);
                    })
                .value_or(std::nullopt);
        if (!merged) {
            // These ids left the index when they were taken, so here they must be added again.
            for (DroppedItemEntry& b : taken) put_back(ctx, std::move(b), true);
            continue;
        }
        broadcast_world(server, a.world, item_metadata_packet(a.id, *merged));
        std::vector<types::EntityId> gone;
        gone.reserve(taken.size());
        for (const DroppedItemEntry& b : taken) gone.push_back(b.entity_id);
        despawn_items(ctx, a.world, gone);
    }
}

// ---- pickup ----

struct Picker {
    PlayerPtr player;
    types::Location location;
};

// The picker field is a position in the pickers vector, not an entity id.
struct Reach {
    std::size_t picker;
    double distance_sq;
};

// Offers each ready item to the players in reach, nearest first, until one takes some of it. A
// full inventory or a cancelled event passes the item on to the next player; once a player has
// received something, the item is done for this tick.
void pickup_pass(WorldSimContext& ctx, std::span<const PlayerPtr> snapshot) {
    auto& items = ctx.entities().dropped_items;
    ServerInner& server = ctx.server();

    std::vector<Candidate> cands;
    items.for_each([&](const types::EntityId& id, const DroppedItemEntry& e) {
        if (e.pickup_delay == 0 && e.item.item_id > 0 && e.item.count > 0)
            cands.push_back(Candidate{id, e.world, e.location, e.item, 0});
    });
    if (cands.empty()) return;
    std::sort(cands.begin(), cands.end(),
              [](const Candidate& a, const Candidate& b) { return a.id < b.id; });

    std::vector<Picker> pickers;
    std::unordered_map<std::string, ByChunk<std::size_t>> grid;
    for (const PlayerPtr& p : snapshot) {
        if (p->dead.load(std::memory_order_acquire)) continue;
        types::Location loc;
        {
            // The read lock lasts only as long as it takes to copy the location; the conditions
            // are tested again before the item is given.
            auto lock = p->state.read();
            if (lock->gamemode == types::GameMode::Spectator) continue;
            loc = lock->location;
        }
        grid[p->current_world()][entities::chunk_of(loc)].push_back(pickers.size());
        pickers.push_back(Picker{p, loc});
    }
    if (pickers.empty()) return;

    std::vector<Reach> reach;
    for (const Candidate& c : cands) {
        if (!items.contains(c.id)) continue;
        auto w = grid.find(c.world);
        if (w == grid.end()) continue;
        reach.clear();
        const types::ChunkPos home = entities::chunk_of(c.location);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dz = -1; dz <= 1; ++dz) {
                auto it = w->second.find(types::ChunkPos{home.x + dx, home.z + dz});
                if (it == w->second.end()) continue;
                for (std::size_t k : it->second) {
                    const types::Location& p = pickers[k].location;
                    const double ddx = c.location.x - p.x, ddy = c.location.y - p.y,
                                 ddz = c.location.z - p.z;
                    // Reach is a box with separate limits above and below the player, while the
                    // squared distance serves only for ordering. A positive ddy means the item is
                    // higher than the player's location.
                    if (std::abs(ddx) > kItemPickupHorizontal ||
                        std::abs(ddz) > kItemPickupHorizontal)
                        continue;
                    if (ddy < -kItemPickupBelow || ddy > kItemPickupAbove) continue;
                    reach.push_back(Reach{k, ddx * ddx + ddy * ddy + ddz * ddz});
                }
            }
        }
        // A stable sort keeps players at equal distance in the order the grid search found them.
        std::stable_sort(reach.begin(), reach.end(), [](const Reach& a, const Reach& b) {
            return a.distance_sq < b.distance_sq;
        });

        for (const Reach& r : reach) {
            const PlayerPtr& player = pickers[r.picker].player;
            if (player->dead.load(std::memory_order_acquire)) continue;
            if (player->current_world() != c.world) continue;
            if (!player->is_tracking_world_entity(c.id)) continue;
            std::uint32_t capacity = 0;
            {
                // The lock is released before the event fires, so listeners do not run under it.
                // The capacity is therefore an estimate, and the later leftover from the inventory
                // settles the real amount.
                auto lock = player->state.read();
                if (lock->gamemode == types::GameMode::Spectator) continue;
                capacity = lock->inventory.available_capacity_for(c.item);
            }
            if (capacity == 0) continue;

            // The 127 cap keeps the offer within the int8_t count. A player with room for 10
            // facing a stack of 64 is offered 10.
            const int offer = static_cast<int>(std::min<std::uint32_t>(
                {capacity, 127u, static_cast<std::uint32_t>(c.item.count)}));
            plugin::PlayerPickupItemEvent event;
            event.item = c.item;
            event.item.count = static_cast<std::int8_t>(offer);
            event.uuid = player->uuid();
            event.entity_id = c.id.raw();
            server.event_bus->fire(event);
            if (event.cancelled || event.item.item_id <= 0 || event.item.count <= 0) continue;

            // The entry is removed before anything reaches the inventory, so one drop cannot be
            // given out twice. If it is already gone, there is nothing left to offer the other
            // players.
            std::optional<DroppedItemEntry> entry = items.remove(c.id);
            if (!entry) break;
            if (entry->world != c.world || entry->item.item_id <= 0 || entry->item.count <= 0) {
                put_back(ctx, std::move(*entry), false);
                break;
            }
            types::ItemStack give = event.item;
            // A listener may have replaced the item. When id and damage still match, the gift is
            // limited to the live count; a replacement is given as the listener set it.
            const bool matched =
                give.item_id == entry->item.item_id && give.damage == entry->item.damage;
            if (matched) give.count = std::min(give.count, entry->item.count);
            if (give.item_id <= 0 || give.count <= 0) {
                put_back(ctx, std::move(*entry), false);
                continue;
            }

            SlotChanges changes;
            // The outer optional tells whether the held slot changed at all, the inner one what it
            // now holds.
            std::optional<std::optional<types::ItemStack>> new_held;
            int remainder = 0;
            {
                auto lock = player->state.lock();
                // Game mode and death are tested again under the write lock, since either may have
                // changed while the event ran. If so, no slot changes and the item is put back
                // below.
                if (lock->gamemode != types::GameMode::Spectator &&
                    !player->dead.load(std::memory_order_acquire)) {
                    world::GiveResult given = lock->inventory.give_item_detailed(give);
                    // The held slot counts from the start of the hotbar, which begins at inventory
                    // slot 36, so held slot 2 is slot 38.
                    const std::size_t held = 36 + std::size_t{lock->inventory.held_slot};
                    for (std::size_t slot : given.changed) {
                        const auto& now = slot < world::kInventorySlots
                                              ? lock->inventory.slots[slot]
                                              : std::optional<types::ItemStack>();
                        changes.emplace_back(static_cast<std::int16_t>(slot), now);
                        if (slot == held) new_held = now;
                    }
                    if (given.leftover) remainder = std::max<int>(given.leftover->count, 0);
                }
            }
            if (changes.empty()) {
                put_back(ctx, std::move(*entry), false);
                continue;
            }
            ctx.hooks.sync_player_slot_updates(player, changes, new_held);

            const auto viewers = players_in_world(server, c.world);
            std::vector<const ConnectedPlayer*> collected;
            // The collected amount is what was given minus what did not fit, and at least 1.
            const cb::CollectItem collect{c.id.raw(), player->entity_id.raw(),
                                          std::max(give.count - remainder, 1)};
            for (const PlayerPtr& v : viewers) {
                if (!v->is_tracking_world_entity(c.id)) continue;
                const bool sees =
                    v == player || (v->is_tracking_player(player->uuid()) &&
                                    !server.hidden_players.contains({v->uuid(), player->uuid()}));
                if (!sees) continue;
                v->send(collect);
                collected.push_back(v.get());
            }

            // A matching item pays for what was placed: from 64, giving 10 with 3 left over leaves
            // 57. A replaced item pays the amount offered, so an offer of 10 from 64 leaves 54
            // whatever the listener handed out.
            int left = matched ? entry->item.count - give.count + remainder
                               : entry->item.count - std::min<int>(offer, entry->item.count);
            left = std::min(left, 127);
            if (left <= 0) {
                // The map entry is already gone at this point, so only the index and the viewers
                // still need updating.
                index_dropped_item_remove(ctx.dropped_index, entry->world, c.id);
                const types::EntityId one[1] = {c.id};
                despawn_items(ctx, entry->world, one);
                break;
            }
            entry->item.count = static_cast<std::int8_t>(left);
            // Copied before the entry moves back into the map, because the packets below still
            // need its contents.
            const DroppedItemEntry shown = *entry;
            put_back(ctx, std::move(*entry), false);
            std::vector<PlayClientbound> respawn;
            for (const PlayerPtr& v : viewers) {
                if (!v->is_tracking_world_entity(c.id)) continue;
                const bool saw_collect =
                    std::find(collected.begin(), collected.end(), v.get()) != collected.end();
                // Viewers below the protocol threshold who were sent the collect packet get the
                // full spawn packets again; the others need only the new count. The spawn packets
                // are built once, for the first viewer that needs them.
                if (saw_collect && v->protocol_version < kCollectRespawnBelowProtocol) {
                    if (respawn.empty()) respawn = shown.spawn_packets();
                    for (const PlayClientbound& p : respawn) send_noting_loss(server, *v, c.id, p);
                } else {
                    send_noting_loss(server, *v, c.id, item_metadata_packet(c.id, shown.item));
                }
            }
            break;
        }
    }
}

}  // namespace

// ---- index ----

void index_dropped_item_insert(DroppedItemIndex& index, const std::string& world,
                               types::EntityId id) {
    for (;;) {
        std::shared_ptr<WorldItemIds> set = index.with_value_or_insert(
            world, [] { return std::make_shared<WorldItemIds>(); },
            [](std::shared_ptr<WorldItemIds>& s) { return s; });
        // Taken only after the index access has ended. The removal paths lock a set from inside
        // the index, so calling the index while holding this mutex would reverse that order and
        // risk a deadlock.
        common::MutexLock lock(set->mutex);
        // A set retired by a concurrent removal is no longer in the index: use the new one.
        if (set->retired) continue;
        set->ids.insert(id);
        return;
    }
}

void index_dropped_item_remove(DroppedItemIndex& index, const std::string& world,
                               types::EntityId id) {
    std::shared_ptr<WorldItemIds> set = index.get(world).value_or(nullptr);
    if (!set) return;
    {
        common::MutexLock lock(set->mutex);
        set->ids.erase(id);
        if (!set->ids.empty()) return;
    }
    // The set's mutex was released above, so an insert may have slipped in; emptiness is checked
    // again here. Comparing the pointer leaves a newer set under the same name alone.
    index.remove_if([&](const std::string& key, std::shared_ptr<WorldItemIds>& s) {
        if (key != world || s != set) return false;
        common::MutexLock lock(s->mutex);
        if (!s->ids.empty()) return false;
        // Set under the mutex, so an insert already waiting on this set sees the flag and fetches
        // a new one instead of adding an id nobody would count.
        s->retired = true;
        return true;
    });
}

std::size_t indexed_dropped_item_count(const DroppedItemIndex& index, const std::string& world) {
    std::shared_ptr<WorldItemIds> set = index.get(world).value_or(nullptr);
    if (!set) return 0;
    common::ReaderLock lock(set->mutex);
    return set->ids.size();
}

std::size_t despawn_dropped_items_in_world(WorldSimContext& ctx, const std::string& world) {
    // The world's set leaves the index first, so no new id joins it while its items go.
    ctx.dropped_index.remove_if([&](const std::string& key, std::shared_ptr<WorldItemIds>& s) {
        if (key != world) return false;
        common::MutexLock lock(s->mutex);
        s->retired = true;
        return true;
    });
    std::vector<types::EntityId> ids;
    // Matches on the world stored in each entry rather than on the retired set, so an entry that
    // was missing from the index is removed as well.
    ctx.entities().dropped_items.remove_if(
        [&](const types::EntityId& id, const DroppedItemEntry& e) {
            if (e.world != world) return false;
            ids.push_back(id);
            return true;
        });
    despawn_items(ctx, world, ids);
    return ids.size();
}

std::size_t despawn_world_arrows(WorldSimContext& ctx, const std::string& world) {
    std::vector<types::EntityId> ids;
    ctx.entities().arrows.remove_if([&](const types::EntityId& id, const entities::ArrowEntry& a) {
        if (a.world != world) return false;
        ids.push_back(id);
        return true;
    });
    if (!ids.empty()) broadcast_despawn_world_entities(ctx.tracking, world, ids);
    return ids.size();
}

// ---- creation and limits ----

types::EntityId spawn_dropped_item_with_delay(WorldSimContext& ctx, const std::string& world,
                                              const types::Location& location,
                                              types::ItemStack item, std::uint16_t pickup_delay,
                                              double vx, double vy, double vz) {
    ServerInner& server = ctx.server();
    // Ids are drawn until one is positive; zero and negative values are discarded.
    types::EntityId id = server.allocate_entity_id();
    while (id.raw() < 1) id = server.allocate_entity_id();
    DroppedItemEntry entry;
    entry.world = world;
    entry.item = std::move(item);
    entry.location = location;
    entry.velocity = {vx, vy, vz};
    entry.entity_id = id;
    entry.age_ticks = 0;
    entry.pickup_delay = pickup_delay;
    entry.resting = false;
    // Built before the entry is moved into the map. The map and the index are then filled before
    // the broadcast, so the item can be found by the time viewers hear of it.
    const std::vector<PlayClientbound> packets = entry.spawn_packets();
    ctx.entities().dropped_items.insert_or_assign(id, std::move(entry));
    index_dropped_item_insert(ctx.dropped_index, world, id);
    const types::ChunkPos c = entities::chunk_of(location);
    broadcast_spawn_world_entity(ctx.tracking, world, id, c.x, c.z, packets);
    return id;
}

// Checks the server-wide and per-world counts before the player's bucket, so a drop refused by
// either limit does not use up a token.
bool can_player_drop_item(WorldSimContext& ctx, ConnectedPlayer& player, const std::string& world) {
    if (ctx.entities().dropped_items.size() > kMaxDroppedItemsServer) return false;
    if (indexed_dropped_item_count(ctx.dropped_index, world) > kMaxDroppedItemsWorld) return false;
    auto lock = player.drop_bucket.lock();
    return lock->try_consume(Clock::now());
}

// Counts a change as a break only when a non-air block gives way to a different id. States 16 and
// 18 are both block 1, so switching between them is not recorded. Solid blocks always qualify,
// other blocks only if listed below.
bool should_record_block_break(std::uint16_t old_state, std::uint16_t new_state) {
    if (old_state == new_state) return false;
    const std::uint16_t old_id = old_state >> 4;
    const std::uint16_t new_id = new_state >> 4;
    if (old_id == 0 || old_id == new_id) return false;
    if (world::is_solid(old_id)) return true;
    switch (old_id) {
        case 8:
        case 9:
        case 10:
        case 11:
        case 30:
        case 78:
        case 106:
            return true;
        default:
            return false;
    }
}

// ---- the phase ----

void tick_dropped_items_with_snapshot(WorldSimContext& ctx, std::uint64_t tick,
                                      std::span<const PlayerPtr> snapshot) {
    auto& items = ctx.entities().dropped_items;
    if (items.size() == 0) return;
    const bool tenth_tick = tick % 10 == 0;
    // The ids are copied up front because movement_pass removes entries while it walks them;
    // sorting gives a fixed order.
    std::vector<types::EntityId> ids = items.keys();
    std::sort(ids.begin(), ids.end());
    movement_pass(ctx, ids, tenth_tick);
    // Merging runs every fourth tick, after movement, so it works with current positions. Pickup
    // comes last and sees merged stacks and lowered delays: an item whose delay falls from 1 to 0
    // on this tick can be picked up at once.
    if (tick % 4 == 0) merge_pass(ctx);
    if (!snapshot.empty()) pickup_pass(ctx, snapshot);
}

}  // namespace orvane::server
