// Chunk squares, the immediate chunks of a view change, the login's first
// batch, and despawning what leaves a viewer's view with its chunks.
#include "orvane/server/chunks/view.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>

#include "orvane/common/scratch_lease.hpp"
#include "orvane/server/async/oneshot.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server {
namespace {
namespace cb = protocol::packets::play::clientbound;
}  // namespace

namespace {

// Works out which chunks a viewer's square covers and what has to be sent or taken back when it
// changes. Squares come from lists of offsets ordered nearest first, so what is loaded, sent at
// once or deferred keeps that order. view_delta_into compares a square with the loaded chunks and
// yields a sorted unload list, which despawn_entities_in_unloading_chunks can search as it stands.
// The two functions that gather frames share one cache and encode on the spot or on the job pool.
// Despawning holds the viewer's tracking lock from start to end and takes the narrower locks
// inside it.
struct Offset {
    std::int32_t dx, dz;
};

std::vector<Offset> sorted_offsets(std::int32_t r) {
    struct Item {
        std::int64_t d2, ax, az;
        Offset off;
    };
    std::vector<Item> items;
    const std::size_t side = static_cast<std::size_t>(r) * 2 + 1;
    items.reserve(side * side);
    for (std::int64_t dx = -r; dx <= r; ++dx) {
        for (std::int64_t dz = -r; dz <= r; ++dz) {
            items.push_back({dx * dx + dz * dz,
                             dx < 0 ? -dx : dx,
                             dz < 0 ? -dz : dz,
                             {static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dz)}});
        }
    }
    // Nearest first, then the smaller |dx|. Offsets that still tie differ only in sign, and the
    // stable sort leaves them in loop order, negative first, so the order is fixed. For r = 1:
    // (0,0), (0,-1), (0,1), (-1,0), (1,0), then the corners (-1,-1), (-1,1), (1,-1), (1,1).
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.d2 != b.d2) return a.d2 < b.d2;
        if (a.ax != b.ax) return a.ax < b.ax;
        return a.az < b.az;
    });
    std::vector<Offset> out;
    out.reserve(items.size());
    for (const auto& it : items) out.push_back(it.off);
    return out;
}

constexpr std::int32_t kCachedRadii = 16;

// The order depends on the radius only: built once for every view radius.
const std::vector<Offset>& offsets_for(std::int32_t r) {
    // r has to lie in 0..16, which for_each_in_radius sees to before it calls. The first caller
    // fills the table while others wait for it; afterwards it is only read. The seventeen lists
    // hold 6545 offsets together.
    static const auto table = [] {
        std::array<std::vector<Offset>, kCachedRadii + 1> t;
        for (std::int32_t i = 0; i <= kCachedRadii; ++i)
            t[static_cast<std::size_t>(i)] = sorted_offsets(i);
        return t;
    }();
    return table[static_cast<std::size_t>(r)];
}

// Positions wrap at the int32 ends, as the squares always did.
types::ChunkPos offset_pos(types::ChunkPos c, Offset o) {
    // The sum is formed in 64 bits because overflow of a signed 32-bit sum is undefined. The cast
    // back wraps: x = 2147483647 with dx = 1 becomes -2147483648.
    return {static_cast<std::int32_t>(static_cast<std::int64_t>(c.x) + o.dx),
            static_cast<std::int32_t>(static_cast<std::int64_t>(c.z) + o.dz)};
}

// Calls fn for the (2r + 1) * (2r + 1) positions of the square, centre first. Radius 0 gives one
// call, a negative radius none. Above kCachedRadii the list is built and sorted anew on each call.
template <class Fn>
void for_each_in_radius(std::int32_t cx, std::int32_t cz, std::int32_t r, Fn&& fn) {
    if (r < 0) return;
    const types::ChunkPos c{cx, cz};
    if (r <= kCachedRadii) {
        for (const Offset o : offsets_for(r)) fn(offset_pos(c, o));
        return;
    }
    for (const Offset o : sorted_offsets(r)) fn(offset_pos(c, o));
}

}  // namespace

// Radius 8 gives 17 * 17 = 289 positions with the centre at index 0, which
// prepare_immediate_chunks_for_transition counts on.
std::vector<types::ChunkPos> chunks_in_radius(std::int32_t cx, std::int32_t cz, std::int32_t r) {
    std::vector<types::ChunkPos> out;
    if (r < 0) return out;
    const std::size_t side = static_cast<std::size_t>(r) * 2 + 1;
    out.reserve(side * side);
    for_each_in_radius(cx, cz, r, [&](types::ChunkPos p) { out.push_back(p); });
    return out;
}

// Has to agree with chunks_in_radius even across the int32 ends. The unsigned subtraction wraps:
// p.x = -2147483648 against centre.x = 2147483647 gives 1, so that neighbour is inside for radius
// 1 and up.
bool in_view_square(types::ChunkPos p, types::ChunkPos centre, std::int32_t radius) {
    if (radius < 0) return false;
    // The difference as the square's own wrapped positions see it.
    const auto dx = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.x) -
                                              static_cast<std::uint32_t>(centre.x));
    const auto dz = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.z) -
                                              static_cast<std::uint32_t>(centre.z));
    return dx >= -radius && dx <= radius && dz >= -radius && dz <= radius;
}

ViewDelta view_delta(const world::PlayerState& state, types::ChunkPos centre, std::int32_t radius) {
    ViewDelta out;
    view_delta_into(state, centre, radius, out);
    return out;
}

// Empties out but leaves its vectors their capacity, so a caller that passes the same ViewDelta
// again saves allocations. A negative radius unloads every loaded chunk and loads none.
void view_delta_into(const world::PlayerState& state, types::ChunkPos centre, std::int32_t radius,
                     ViewDelta& out) {
    out.to_unload.clear();
    out.to_load.clear();
    const auto& loaded = state.loaded_chunks;
    // A step into the next chunk changes a row or two of the square: room for
    // that at once instead of growing through every smaller size.
    const std::size_t rows = radius < 0 ? 0 : 2 * (2 * static_cast<std::size_t>(radius) + 1);
    // For radius 8, rows is 2 * 17 = 34, enough for a diagonal step, which swaps 33 chunks. No
    // more can be unloaded than are loaded, hence the min; after a longer jump the vectors simply
    // grow.
    out.to_unload.reserve(std::min(rows, loaded.size()));
    out.to_load.reserve(rows);
    std::int64_t min_x = INT64_MAX, min_z = INT64_MAX, max_x = INT64_MIN, max_z = INT64_MIN;
    for (const auto& p : loaded) {
        if (!in_view_square(p, centre, radius)) out.to_unload.push_back(p);
        min_x = std::min<std::int64_t>(min_x, p.x);
        max_x = std::max<std::int64_t>(max_x, p.x);
        min_z = std::min<std::int64_t>(min_z, p.z);
        max_z = std::max<std::int64_t>(max_z, p.z);
    }
    // The despawn searches this list by halves; unsorted, it would have to be copied and sorted
    // there first.
    std::sort(out.to_unload.begin(), out.to_unload.end());
    // As many distinct chunks as their bounding box has places fill it: the
    // usual case (the square of the last step), where the box answers for the
    // set without a probe per position.
    const auto n = static_cast<std::int64_t>(loaded.size());
    // With nothing loaded the extremes still hold their start values, whose difference would
    // overflow, so the box gets size 0 instead.
    const std::int64_t w = n == 0 ? 0 : max_x - min_x + 1, h = n == 0 ? 0 : max_z - min_z + 1;
    // w and h are held to n before they are multiplied: each can reach 2^32, and that product
    // would not fit in int64. A full 17 by 17 square has n = 289 and passes; with one chunk gone,
    // 288 differs from 289 and each position is looked up in the set.
    const bool filled = n > 0 && w <= n && h <= n && w * h == n;
    for_each_in_radius(centre.x, centre.z, radius, [&](types::ChunkPos p) {
        const bool has = filled ? p.x >= min_x && p.x <= max_x && p.z >= min_z && p.z <= max_z
                                : loaded.contains(p);
        if (!has) out.to_load.push_back(p);
    });
}

// Splits the view square into chunks to send now and chunks left to the stream, both nearest
// first. With a per-tick limit only the centre chunk may be encoded here; with max_chunks_per_tick
// at 0 the whole square is. Without a world or a cache both lists come back empty.
ImmediateChunks prepare_immediate_chunks_for_transition(
    ChunkServices& services, const std::shared_ptr<world::World>& world, std::int32_t cx,
    std::int32_t cz, std::uint8_t view_distance, std::int32_t protocol, std::int32_t threshold) {
    ImmediateChunks out;
    if (!world || !services.cache) return out;
    const std::string& name = world->name();
    const auto positions = chunks_in_radius(cx, cz, view_radius(view_distance));
    const bool limited = services.max_chunks_per_tick != 0;
    const std::size_t budget = std::min(services.send_budget(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const types::ChunkPos p = positions[i];
        if (i == 0 || !limited) {
            auto enc = encode_chunk_wire_frames_detailed(name, *world, *services.cache, p.x, p.z,
                                                         protocol, threshold);
            // A chunk without frames ends up in neither list only when there is no limit and its
            // storage did not fail; with a limit it is deferred.
            if (enc.frames && !enc.frames->empty()) {
                out.immediate.emplace_back(p, std::move(enc.frames));
            } else if (limited || enc.storage_failed) {
                // An unreadable chunk goes to the stream, which tries it again.
                out.deferred.push_back(p);
            }
            continue;
        }
        // The budget counts positions, not hits: with a budget of 5, indices 1 to 4 are looked up,
        // and a miss among them is deferred without index 5 taking its place.
        if (i < budget) {
            auto hit = try_get_cached_chunk_wire_frames(*services.cache, name, *world, p.x, p.z,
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

// Name, world and positions are taken by value because the coroutine can be suspended past the
// caller's own copies; services is a reference and has to live until it finishes. The result keeps
// the order of positions and leaves out chunks without frames.
asio::awaitable<ChunkBatch> get_or_encode_chunks_async(
    ChunkServices& services, std::string world_name, std::shared_ptr<world::World> world,
    std::vector<types::ChunkPos> positions, std::int32_t protocol, std::int32_t threshold) {
    ChunkBatch result;
    if (positions.empty() || !world || !services.cache) co_return result;
    // One slot per position lets cache hits, the pool's reply and local encoding fill in any order
    // while the result still comes out in the order asked for.
    std::vector<ChunkWireFrames> slots(positions.size());
    using Missing = std::vector<std::pair<std::size_t, types::ChunkPos>>;
    using Reply = std::vector<std::pair<std::size_t, ChunkWireFrames>>;
    Missing missing;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto& p = positions[i];
        auto hit = try_get_cached_chunk_wire_frames(*services.cache, world_name, *world, p.x, p.z,
                                                    protocol, threshold);
        // A hit settles the slot even if its frames are null or empty: nothing is encoded for it,
        // and the last loop drops it.
        if (hit) {
            slots[i] = std::move(*hit);
        } else {
            missing.emplace_back(i, p);
        }
    }
    if (!missing.empty()) {
        std::optional<Reply> reply;
        if (!services.pool.closed()) {
            auto [sender, rx] = async::make_oneshot<Reply>();
            // The job owns its name and list and shares the world and the cache, so it needs
            // neither this coroutine's frame nor services. The list is copied, not moved, because
            // the fallback below still reads missing.
            auto job = [tx = std::move(sender), name = world_name, list = missing, world,
                        cache = services.cache, protocol, threshold]() mutable {
                Reply r;
                for (const auto& [i, p] : list) {
                    auto frames = encode_chunk_wire_frames_impl(name, *world, *cache, p.x, p.z,
                                                                protocol, threshold);
                    if (frames) r.emplace_back(i, std::move(*frames));
                }
                tx.send(std::move(r));
            };
            if (services.pool.spawn(ChunkJobPool::Job(std::move(job))))
                reply = co_await rx.receive();
        }
        if (reply) {
            for (auto& [i, frames] : *reply) slots[i] = std::move(frames);
        } else {
            // The pool refused or lost the job: encode here; the result is the same, only slower.
            for (const auto& [i, p] : missing) {
                auto frames = encode_chunk_wire_frames_impl(world_name, *world, *services.cache,
                                                            p.x, p.z, protocol, threshold);
                if (frames) slots[i] = std::move(*frames);
            }
        }
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (slots[i] && !slots[i]->empty()) result.emplace_back(positions[i], std::move(slots[i]));
    }
    co_return result;
}

namespace {

// A despawn's lists, kept per thread: every chunk crossing runs one for the
// mover, and each would otherwise be grown again for it.
struct DespawnScratch {
    // A tracked player with the record it was linked with.
    struct Tracked {
        common::Uuid uuid;
        types::EntityId id;
        std::shared_ptr<ConnectedPlayer> record;
    };
    bool busy = false;
    std::vector<Tracked> tracked;
    std::vector<std::pair<common::Uuid, std::shared_ptr<ConnectedPlayer>>> leaving;
    std::vector<types::EntityId> entities;
    std::vector<types::EntityId> removed;

    // Clearing keeps the vectors' memory for the next despawn on this thread but lets go of the
    // shared player records, which the scratch would otherwise keep alive.
    void clear() {
        tracked.clear();
        leaving.clear();
        entities.clear();
        removed.clear();
    }
};

}  // namespace

// Takes out of the viewer's tracking whatever stands in the unloading chunks, and also what can no
// longer be found or is in another world, wherever it stands. Tracking is updated before the
// packets go out. An empty list or a null viewer does nothing.
void despawn_entities_in_unloading_chunks(ChunkServices& services,
                                          const std::shared_ptr<ConnectedPlayer>& viewer,
                                          const std::string& world_name,
                                          const std::vector<types::ChunkPos>& unloading_chunks) {
    if (unloading_chunks.empty() || !viewer) return;
    // A view change's list comes sorted; any other is sorted here, once.
    std::vector<types::ChunkPos> resorted;
    const std::vector<types::ChunkPos>* sorted = &unloading_chunks;
    if (!std::is_sorted(unloading_chunks.begin(), unloading_chunks.end())) {
        resorted = unloading_chunks;
        std::sort(resorted.begin(), resorted.end());
        sorted = &resorted;
    }
    const auto unloading = [sorted](types::ChunkPos p) {
        return std::binary_search(sorted->begin(), sorted->end(), p);
    };
    // Held until the function returns, so the snapshot, the erasing and the sends are one step to
    // other code that takes this lock.
    common::MutexLock tracking(viewer->tracking_lock);
    thread_local DespawnScratch shared;
    const common::ScratchLease lease(shared);
    DespawnScratch& scratch = *lease;
    std::vector<std::int32_t> destroy;
    // Players: each through the record it was linked with; a link without
    // one, or to a record closed or gone since, asks the registry as before.
    auto& tracked = scratch.tracked;
    {
        // Copied under the lock and judged after it, so find_player and the reads of other players
        // run without tracked_players being held.
        auto g = viewer->tracked_players.lock();
        tracked.reserve(g->size());
        for (auto it = g->begin(); it != g->end(); ++it)
            tracked.push_back({it->first, it->second, g->record(it).lock()});
    }
    auto& leaving = scratch.leaving;
    for (auto& [uuid, id, record] : tracked) {
        auto other = std::move(record);
        if (!other || other->closed.load(std::memory_order_acquire))
            other = services.find_player ? services.find_player(uuid) : nullptr;
        bool leaves = !other;
        if (other) {
            const bool same_world = other->world.unlocked() == world_name;
            if (!same_world) {
                leaves = true;
            } else {
                // Without its state lock: where its latest finished write put it.
                const auto at = other->place.read();
                leaves = unloading(chunk_of_position(at.x, at.z));
            }
        }
        if (!leaves) continue;
        destroy.push_back(id.value);
        // A player who was not found is listed with a null record: the viewer's entry still has to
        // go, though there is no other side to unlink.
        leaving.emplace_back(uuid, std::move(other));
    }
    if (!leaving.empty()) {
        auto g = viewer->tracked_players.lock();
        for (const auto& [uuid, other] : leaving) {
            // Tracking is linked from both sides. If the entry went since the snapshot, the other
            // player's trackers are left as they are.
            const bool was_there = g->erase(uuid) != 0;
            if (!was_there || !other) continue;
            auto t = other->player_trackers.lock();
            // A newer login of the viewer's uuid keeps the entry of its own link.
            const auto* named = t->find(viewer->uuid());
            if (named != nullptr && named->get() == viewer.get()) t->erase(viewer->uuid());
        }
    }
    // World entities.
    auto& entities = scratch.entities;
    {
        auto g = viewer->tracked_world_entities.lock();
        entities.assign(g->begin(), g->end());
    }
    auto& removed = scratch.removed;
    for (const auto id : entities) {
        // An entity without a known place counts as leaving, and so does each one when no lookup
        // is set.
        auto place = services.find_world_entity ? services.find_world_entity(id) : std::nullopt;
        const bool leaves = !place || place->world != world_name ||
                            unloading(chunk_of_position(place->x, place->z));
        if (!leaves) continue;
        destroy.push_back(id.value);
        removed.push_back(id);
    }
    std::vector<common::Uuid> npc_uuids;
    std::vector<std::string> npc_names;
    if (!removed.empty()) {
        {
            // This scope ends the lock before tracked_npcs is taken, so the two are not held
            // together.
            auto g = viewer->tracked_world_entities.lock();
            for (const auto id : removed) g->erase(id);
        }
        auto g = viewer->tracked_npcs.lock();
        for (const auto id : removed) {
            auto it = g->find(id);
            if (it == g->end()) continue;
            // The uuid and the name are taken out before the erase, which ends the iterator; the
            // tab list and team removals below need them.
            npc_uuids.push_back(it->second.first);
            npc_names.push_back(it->second.second);
            g->erase(it);
        }
    }
    // Players and world entities leave in one packet. destroy is moved from here and not read
    // again.
    if (!destroy.empty()) viewer->send(cb::DestroyEntities{std::move(destroy)});
    if (!npc_uuids.empty()) {
        if (services.cancel_legacy_npc_tab_removals)
            services.cancel_legacy_npc_tab_removals(viewer, npc_uuids);
        viewer->send(
            cb::PlayerListItem{cb::PlayerListAction{cb::player_list::RemovePlayer{npc_uuids}}});
    }
    for (const auto& name : npc_names) {
        if (services.send_npc_team_remove) services.send_npc_team_remove(viewer, name);
    }
}

}  // namespace orvane::server
