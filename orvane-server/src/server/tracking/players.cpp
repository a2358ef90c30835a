// Player visibility tracking: the small-world and crowded rules, links,
// spawn packets, respawns, despawns and the clean-up on disconnect.
#include "orvane/server/tracking/players.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "../player/record_lines.hpp"
#include "chunk_lookup.hpp"
#include "orvane/common/scratch_lease.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tick.hpp"
#include "orvane/server/tracking/npc_view.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/player_links.hpp"
#include "orvane/server/tracking/world_entities.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

bool is_item(const std::optional<types::ItemStack>& item) {
    return item && item->item_id > 0 && item->count > 0;
}

double horizontal_sq(double ax, double az, double bx, double bz) {
    const double dx = bx - ax, dz = bz - az;
    return dz * dz + dx * dx;
}

// Always inlined, as is in_world: the scans ask them once per candidate or
// viewer, and the passes have grown past what the compiler inlines itself.
[[gnu::always_inline]] inline bool is_hidden(const ServerInner& server, bool any_hidden,
                                             const common::Uuid& viewer,
                                             const common::Uuid& target) {
    return any_hidden && server.hidden_players.contains({viewer, target});
}

bool spawn_linked_player_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                ConnectedPlayer& target);

struct XZ {
    double x = 0, z = 0;
};

XZ position_xz(const ConnectedPlayer& p) {
    const auto at = p.place.read();
    return {at.x, at.z};
}

types::ChunkPos chunk_of_player(const ConnectedPlayer& p) {
    const auto at = p.place.read();
    return entities::chunk_of(at.x, at.z);
}

// An entry of another record of the viewer's uuid stays: a newer login that
// linked the target since, whose link the target's leave finds there.
void remove_player_tracker(ConnectedPlayer& target, const ConnectedPlayer& viewer) {
    auto lock = target.player_trackers.lock();
    const auto* named = lock->find(viewer.uuid());
    if (named != nullptr && named->get() == &viewer) lock->erase(viewer.uuid());
}

// A tracked player with the record it was linked with.
struct LinkedRecord {
    common::Uuid uuid;
    PlayerPtr record;
};

// A link without a record, or to a record closed since, asks the registry.
void find_unlinked_records(const ServerInner& server, std::vector<LinkedRecord>& links) {
    for (auto& [uuid, record] : links) {
        if (!record || record->is_closing()) record = online_player(server, uuid);
    }
}

// Empties a viewer's tracked players, each with its record.
std::vector<LinkedRecord> take_tracked_players(const ServerInner& server, ConnectedPlayer& viewer,
                                               TrackedPlayerMap::Entries* entries) {
    std::vector<LinkedRecord> links;
    {
        auto lock = viewer.tracked_players.lock();
        links.reserve(lock->size());
        for (auto it = lock->begin(); it != lock->end(); ++it)
            links.push_back({it->first, lock->record(it).lock()});
        auto taken = lock->take();
        if (entries) *entries = std::move(taken);
    }
    find_unlinked_records(server, links);
    return links;
}

}  // namespace

double player_tracking_range(double entity_activation_range) {
    return std::min(64.0, std::max(32.0, entity_activation_range));
}

double player_tracking_range(const ServerInner& server) {
    auto lock = server.live_config.read();
    return player_tracking_range(lock->performance.entity_activation_range);
}

namespace {

// A uuid as two words, for the sorted and hashed sets of a sync.
struct UuidKey {
    std::uint64_t a = 0, b = 0;
    UuidKey(std::uint64_t a_, std::uint64_t b_) : a(a_), b(b_) {}
    explicit UuidKey(const common::Uuid& u) {
        std::memcpy(&a, u.bytes.data(), 8);
        std::memcpy(&b, u.bytes.data() + 8, 8);
    }
    friend bool operator==(const UuidKey&, const UuidKey&) = default;
    friend auto operator<=>(const UuidKey&, const UuidKey&) = default;
};

// The uuids a viewer tracks, asked once per candidate of a crowded scan: an
// open-addressed table at most half full, so a probe is one or two slots.
class TrackedIds {
public:
    // Empties the table with room for `count`, reusing its memory.
    void reset(std::size_t count) {
        std::size_t cap = 16;
        while (cap < 2 * count) cap *= 2;
        slots_.assign(cap, Slot{});
        mask_ = cap - 1;
    }
    void insert(const UuidKey& id) {
        for (std::size_t i = home(id);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.used && s.id == id) return;
            if (s.used) continue;
            s = {id, true};
            return;
        }
    }
    bool contains(const UuidKey& id) const {
        for (std::size_t i = home(id);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.used) return false;
            if (s.id == id) return true;
        }
    }

private:
    struct Slot {
        UuidKey id{0, 0};
        bool used = false;
    };
    std::size_t home(const UuidKey& id) const {
        const std::uint64_t h = (id.a ^ (id.b * 0x9E3779B97F4A7C15ULL)) * 0xBF58476D1CE4E5B9ULL;
        return static_cast<std::size_t>(h >> 32) & mask_;
    }
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

// The records tracking a target, asked once per viewer of a crowded world's
// list: a probe is a hash and one or two slots, where a search of the sorted
// trackers took a chain of unpredictable compares for each of a thousand viewers.
class RecordSet {
public:
    // Empties the set with room for `count`, reusing its memory.
    void reset(std::size_t count) {
        std::size_t cap = 16;
        while (cap < 2 * count) cap *= 2;
        slots_.assign(cap, nullptr);
        mask_ = cap - 1;
    }
    void insert(const ConnectedPlayer* p) {
        for (std::size_t i = home(p);; i = (i + 1) & mask_) {
            if (slots_[i] == p) return;
            if (slots_[i] != nullptr) continue;
            slots_[i] = p;
            return;
        }
    }
    bool contains(const ConnectedPlayer* p) const {
        for (std::size_t i = home(p);; i = (i + 1) & mask_) {
            if (slots_[i] == p) return true;
            if (slots_[i] == nullptr) return false;
        }
    }

private:
    std::size_t home(const ConnectedPlayer* p) const {
        const auto h =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(h >> 32) & mask_;
    }
    std::vector<const ConnectedPlayer*> slots_;
    std::size_t mask_ = 0;
};

// Where one candidate stands: its chunk and place from one write of its location.
struct Seen {
    types::ChunkPos chunk;
    XZ at;
};

Seen seen_of(const ConnectedPlayer& p) {
    const auto at = p.place.read();
    return {entities::chunk_of(at.x, at.z), {at.x, at.z}};
}

[[gnu::always_inline]] inline bool in_world(const ConnectedPlayer& p, const std::string& world) {
    // Names are interned: one world is mostly one string.
    const std::string& name = p.world.unlocked();
    return &name == &world || name == world;
}

// The positions the tick published for `world`, when at most a tick old.
std::shared_ptr<const WorldPlayerPositions> published_positions(const ServerInner& server,
                                                                const std::string& world) {
    auto map = server.players_by_world.get(world);
    if (!map) return nullptr;
    auto positions = *(*map)->positions.lock();
    if (!positions || positions->tick + 1 < server.current_tick()) return nullptr;
    return positions;
}

// A sync's lists, kept per thread: every chunk crossing in a crowd syncs the
// mover, and each list would otherwise be grown again for it.
struct ViewerSyncScratch {
    bool busy = false;
    TrackedIds tracked;  // a crowded world's links as the sync began
    std::vector<PlayerPtr> desired;
    std::vector<std::pair<double, const PlayerPtr*>> scored;
    std::vector<std::pair<double, const WorldPlayerPositions::ChunkRun*>> reach;
    std::vector<UuidKey> desired_ids;
    std::vector<LinkedRecord> stale;
    std::vector<PlayerPtr> added;

    void clear() {
        desired.clear();
        scored.clear();
        reach.clear();
        desired_ids.clear();
        stale.clear();
        added.clear();
    }
};

// Nothing between a pass's choice and its links, as the server runs them.
struct NoPause {
    template <class... Args>
    void operator()(const Args&...) const {}
};

template <class Chunks, class Pause = NoPause>
void sync_viewer_players_impl(const TrackingContext& ctx, const PlayerPtr& viewer,
                              const std::string& world, const Chunks& loaded_chunks,
                              const WorldPlayerPositions* positions = nullptr,
                              const Pause& between = {}) {
    ServerInner& server = ctx.server;
    viewer->players_synced_tick.store(server.current_tick(), std::memory_order_relaxed);
    auto list = world_player_list(server, world);
    // Positions taken from another list (someone joined or left since) do not fit.
    if (positions && (positions->world != world || positions->list.lock() != list))
        positions = nullptr;
    const std::vector<PlayerPtr>& candidates = *list;
    const std::size_t n = candidates.size();
    const bool any_hidden = !server.hidden_players.empty();
    // Everything but the chunk test, which needs the candidate's state.
    const UuidKey self(viewer->uuid());
    const auto may_see = [&](const ConnectedPlayer& c) {
        return UuidKey(c.uuid()) != self && !c.is_closing() &&
               !is_hidden(server, any_hidden, viewer->uuid(), c.uuid()) && in_world(c, world);
    };

    thread_local ViewerSyncScratch shared;
    const common::ScratchLease lease(shared);
    ViewerSyncScratch& scratch = *lease;
    std::vector<PlayerPtr>& desired = scratch.desired;
    desired.reserve(std::min(n, kTrackedPlayerCap));
    TrackedIds* tracked = nullptr;  // in a crowded world
    if (n <= kSmallWorldPlayers) {
        for (const auto& c : candidates) {
            if (may_see(*c) && loaded_chunks.contains(chunk_of_player(*c))) desired.push_back(c);
        }
    } else {
        const double range = player_tracking_range(server);
        const double keep_sq = (range + kKeepMargin) * (range + kKeepMargin);
        const XZ me = position_xz(*viewer);
        {
            auto lock = viewer->tracked_players.lock();
            tracked = &scratch.tracked;
            tracked->reset(lock->size());
            for (const auto& [uuid, _] : *lock) tracked->insert(UuidKey(uuid));
        }
        std::vector<std::pair<double, const PlayerPtr*>>& scored = scratch.scored;
        scored.reserve(std::min<std::size_t>(n, 4 * kTrackedPlayerCap));
        // For a candidate in a loaded chunk.
        const auto score_loaded = [&](const PlayerPtr& c, const UuidKey& id, const XZ& at) {
            const double d = horizontal_sq(me.x, me.z, at.x, at.z);
            if (d > keep_sq) return;  // beyond even a tracked player's margin
            if (tracked->contains(id)) {
                if (d <= keep_sq) scored.emplace_back(d * kTrackedBias, &c);
            } else if (d <= range * range) {
                scored.emplace_back(d, &c);
            }
        };
        const auto score = [&](const PlayerPtr& c, const UuidKey& id, const Seen& at) {
            if (loaded_chunks.contains(at.chunk)) score_loaded(c, id, at.at);
        };
        // Equal scores go by uuid, so that every scan picks the same players.
        const auto nearer = [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return UuidKey((*a.second)->uuid()) < UuidKey((*b.second)->uuid());
        };
        if (positions) {
            // Only the nearest candidates have their record read, for the
            // checks that must be current: the nearest are checked, those that
            // fail make room for the next. What is left is the nearest 64 who
            // pass, or everyone who passes.
            const auto choose = [&] {
                std::size_t chosen = 0;
                while (chosen < kTrackedPlayerCap && chosen < scored.size()) {
                    const std::size_t want =
                        std::min(kTrackedPlayerCap - chosen, scored.size() - chosen);
                    const auto first = scored.begin() + static_cast<std::ptrdiff_t>(chosen);
                    const auto last = first + static_cast<std::ptrdiff_t>(want);
                    if (last != scored.end()) std::nth_element(first, last, scored.end(), nearer);
                    const auto kept = std::partition(
                        first, last, [&](const auto& entry) { return may_see(**entry.second); });
                    chosen = static_cast<std::size_t>(kept - scored.begin());
                    scored.erase(kept, last);
                }
                scored.resize(chosen);
            };
            // The chunks in reach, nearest first, by the square of their
            // nearest point's distance: nobody in a chunk scores below it, even
            // with the tracked bias.
            auto& reach = scratch.reach;
            for (const auto& run : positions->runs) {
                if (!loaded_chunks.contains(run.chunk)) continue;
                const double x0 = run.chunk.x * 16.0, z0 = run.chunk.z * 16.0;
                const double gx = std::max({0.0, x0 - me.x, me.x - (x0 + 16.0)});
                const double gz = std::max({0.0, z0 - me.z, me.z - (z0 + 16.0)});
                const double gap = gx * gx + gz * gz;
                if (gap <= keep_sq) reach.emplace_back(gap, &run);
            }
            std::sort(reach.begin(), reach.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            std::size_t left = 0;  // entries in the chunks not read yet
            for (const auto& [_, run] : reach) left += run->end - run->begin;
            // Once 64 who pass all score below a chunk's nearest point, nobody
            // there or farther off could take a place: in a crowd the viewer
            // who moved reads a few chunks around him, not the whole crowd.
            double worst_chosen = std::numeric_limits<double>::infinity();
            bool settled = false;  // `scored` is chosen from everyone read
            for (std::size_t r = 0; r < reach.size(); ++r) {
                if (reach[r].first * kTrackedBias > worst_chosen) break;
                const auto& run = *reach[r].second;
                const std::size_t before = scored.size();
                for (std::uint32_t k = run.begin; k < run.end; ++k) {
                    const auto& e = positions->by_chunk[k];
                    const UuidKey id{e.id_a, e.id_b};
                    if (id != self) score_loaded(candidates[e.index], id, {e.x, e.z});
                }
                // Behind all 64 chosen: never a place, whoever fails a check.
                scored.erase(std::remove_if(scored.begin() + static_cast<std::ptrdiff_t>(before),
                                            scored.end(),
                                            [&](const auto& e) { return e.first > worst_chosen; }),
                             scored.end());
                left -= run.end - run.begin;
                if (scored.size() == before) continue;
                settled = false;
                // A choice costs about what scoring a cap's worth of players does.
                if (scored.size() < kTrackedPlayerCap || left < kTrackedPlayerCap) continue;
                choose();
                settled = true;
                if (scored.size() < kTrackedPlayerCap) continue;
                worst_chosen = 0;
                for (const auto& entry : scored) worst_chosen = std::max(worst_chosen, entry.first);
            }
            if (!settled) choose();
        } else {
            for (const auto& c : candidates) {
                if (!may_see(*c)) continue;
                score(c, UuidKey(c->uuid()), seen_of(*c));
            }
            if (scored.size() > kTrackedPlayerCap) {
                std::nth_element(scored.begin(), scored.begin() + kTrackedPlayerCap, scored.end(),
                                 nearer);
                scored.resize(kTrackedPlayerCap);
            }
        }
        for (const auto& [_, c] : scored) desired.push_back(*c);
    }
    std::vector<UuidKey>& desired_ids = scratch.desired_ids;
    desired_ids.reserve(desired.size());
    for (const auto& c : desired) desired_ids.emplace_back(c->uuid());
    std::sort(desired_ids.begin(), desired_ids.end());
    between();

    // Removal.
    std::vector<LinkedRecord>& stale = scratch.stale;
    {
        auto lock = viewer->tracked_players.lock();
        for (auto it = lock->begin(); it != lock->end(); ++it) {
            if (!std::binary_search(desired_ids.begin(), desired_ids.end(), UuidKey(it->first)))
                stale.push_back({it->first, lock->record(it).lock()});
        }
    }
    if (!stale.empty()) {
        find_unlinked_records(server, stale);
        std::vector<std::int32_t> destroy;
        {
            auto lock = viewer->tracked_players.lock();
            for (const auto& [uuid, record] : stale) {
                auto it = lock->find(uuid);
                if (it == lock->end()) continue;
                destroy.push_back(it->second.raw());
                lock->erase(it);
                if (record) remove_player_tracker(*record, *viewer);
            }
        }
        if (!destroy.empty()) viewer->send(cb::DestroyEntities{std::move(destroy)});
    }

    // Addition; links go out after every new player is spawned.
    std::vector<PlayerPtr>& added = scratch.added;
    for (const auto& c : desired) {
        // Linked when the sync began and kept: only holders of the viewer's
        // tracking lock change its links, so the link is still there.
        if (tracked && tracked->contains(UuidKey(c->uuid()))) continue;
        // Gone to another world since the choice: his transfer's despawn
        // waits for this lock, and would only destroy him again.
        if (!in_world(*c, world)) continue;
        if (link_and_spawn_player_locked(ctx, viewer, *c)) added.push_back(c);
    }
    for (const auto& c : added) send_passenger_links_for_player(ctx, *viewer, *c);
}

}  // namespace

void sync_viewer_tracking(const TrackingContext& ctx, const PlayerPtr& viewer) {
    common::MutexLock tracking(viewer->tracking_lock);
    const std::string& world = viewer->world.unlocked();
    ChunkLookup chunks;
    types::Location position;
    {
        auto lock = viewer->state.read();
        chunks = ChunkLookup(lock->loaded_chunks);
        position = lock->location;
    }
    const auto positions = published_positions(ctx.server, world);
    sync_viewer_players_impl(ctx, viewer, world, chunks, positions.get());
    tracking_detail::sync_viewer_world_entities_locked(ctx, *viewer, world, chunks, position);
}

namespace {

template <class Pause>
void sync_viewer_players_now(const TrackingContext& ctx, const PlayerPtr& viewer,
                             const Pause& between) {
    common::MutexLock tracking(viewer->tracking_lock);
    const std::string& world = viewer->world.unlocked();
    ChunkLookup chunks;
    {
        auto lock = viewer->state.read();
        chunks = ChunkLookup(lock->loaded_chunks);
    }
    const auto positions = published_positions(ctx.server, world);
    sync_viewer_players_impl(ctx, viewer, world, chunks, positions.get(), between);
}

}  // namespace

void sync_viewer_players_for_current_state(const TrackingContext& ctx, const PlayerPtr& viewer) {
    sync_viewer_players_now(ctx, viewer, NoPause{});
}

namespace {

WorldPlayerPositions take_world_player_positions(const ServerInner& server,
                                                 const std::string& world) {
    WorldPlayerPositions out;
    out.world = world;
    out.tick = server.current_tick();
    const auto list = world_player_list(server, world);
    out.list = list;
    out.entries.reserve(list->size());
    for (std::uint32_t i = 0; i < list->size(); ++i) {
        const auto& p = (*list)[i];
        const UuidKey id(p->uuid());
        const Seen at = seen_of(*p);
        out.entries.push_back({id.a, id.b, at.chunk, at.at.x, at.at.z, i});
    }
    out.by_chunk = out.entries;
    const auto chunk_key = [](const WorldPlayerPositions::Entry& e) {
        return std::pair{e.chunk.x, e.chunk.z};
    };
    std::stable_sort(out.by_chunk.begin(), out.by_chunk.end(),
                     [&](const auto& a, const auto& b) { return chunk_key(a) < chunk_key(b); });
    for (std::uint32_t k = 0; k < out.by_chunk.size(); ++k) {
        const types::ChunkPos c = out.by_chunk[k].chunk;
        if (out.runs.empty() || out.runs.back().chunk != c) out.runs.push_back({c, k, k});
        out.runs.back().end = k + 1;
    }
    return out;
}

}  // namespace

std::shared_ptr<const WorldPlayerPositions> publish_world_player_positions(
    const ServerInner& server, const std::string& world) {
    auto map = server.players_by_world.get(world);
    if (!map) return nullptr;
    auto taken =
        std::make_shared<const WorldPlayerPositions>(take_world_player_positions(server, world));
    *(*map)->positions.lock() = taken;
    return taken;
}

void sync_viewer_players_locked(const TrackingContext& ctx, const PlayerPtr& viewer,
                                const std::string& world, const ChunkSet& loaded_chunks) {
    sync_viewer_players_impl(ctx, viewer, world, loaded_chunks);
}

namespace {

// A target's pass over the viewers, kept per thread as a sync's lists are.
struct TargetSyncScratch {
    bool busy = false;
    RecordSet watching;  // the trackers, for the pass over everyone
    std::vector<std::uint8_t> roles;
    std::vector<std::uint32_t> tracker_at;
    // Bits by list position: the viewers to look at, and those of them tracking the target.
    std::vector<std::uint64_t> visit;
    std::vector<std::uint64_t> tracking;

    void clear() {
        roles.clear();
        tracker_at.clear();
        visit.clear();
        tracking.clear();
    }
};

void mark_bit(std::vector<std::uint64_t>& bits, std::uint32_t i) {
    bits[i / 64] |= std::uint64_t{1} << (i % 64);
}

bool has_bit(const std::vector<std::uint64_t>& bits, std::uint32_t i) {
    return (bits[i / 64] >> (i % 64)) & 1U;
}

// Calls `f` with each raised bit's position, lowest first.
template <class F>
void for_each_bit(const std::vector<std::uint64_t>& bits, F&& f) {
    for (std::size_t w = 0; w < bits.size(); ++w) {
        for (std::uint64_t word = bits[w]; word != 0; word &= word - 1)
            f(static_cast<std::uint32_t>(64 * w +
                                         static_cast<std::size_t>(std::countr_zero(word))));
    }
}

template <class Pause>
void sync_player_visibility_impl(const TrackingContext& ctx, const PlayerPtr& target, bool over_all,
                                 const Pause& before) {
    ServerInner& server = ctx.server;
    const std::string& world = target->world.unlocked();
    const Seen seen = seen_of(*target);
    const types::ChunkPos chunk = seen.chunk;
    const XZ at = seen.at;
    const auto list = world_players_with_counts(server, world);
    const std::vector<PlayerPtr>& viewers = list->players;
    const std::size_t n = viewers.size();
    const bool crowded = n > kSmallWorldPlayers;
    const bool any_hidden = !server.hidden_players.empty();
    const double range = player_tracking_range(server);
    const double keep_sq = (range + kKeepMargin) * (range + kKeepMargin);
    const double add_sq = range * range;
    const UuidKey self(target->uuid());
    thread_local TargetSyncScratch shared;
    const common::ScratchLease lease(shared);
    TargetSyncScratch& scratch = *lease;
    const bool target_closing = target->is_closing();
    // A tracker that keeps the target where it stands now has nothing to
    // change: looked at without its locks, as a sync a moment earlier would.
    const auto keeps = [&](const ConnectedPlayer& v) {
        if (target_closing || v.is_closing() || !in_world(v, world) ||
            is_hidden(server, any_hidden, v.uuid(), target->uuid()))
            return false;
        auto lock = v.state.read();
        return lock->loaded_chunks.contains(chunk) &&
               horizontal_sq(lock->location.x, lock->location.z, at.x, at.z) <= keep_sq;
    };
    // The trackers' records are cold: they are looked at together first,
    // each one's lines asked for a few trackers ahead, rather than one miss
    // after another as the list reaches them.
    std::vector<std::uint32_t>& tracker_at = scratch.tracker_at;
    const auto find_kept = [&](auto&& on_kept) {
        constexpr std::size_t kAhead = 4;
        const auto fetch = [&](std::size_t k) {
            if (k >= tracker_at.size()) return;
            const ConnectedPlayer& v = *viewers[tracker_at[k]];
            __builtin_prefetch(&v.closed);
            fetch_lines(&v.world, sizeof(v.world), false);
            fetch_state_lines(v, StateLines::location);
        };
        for (std::size_t k = 0; k < kAhead; ++k) fetch(k);
        for (std::size_t k = 0; k < tracker_at.size(); ++k) {
            fetch(k + kAhead);
            const std::uint32_t i = tracker_at[k];
            if (viewers[i].get() != target.get() && keeps(*viewers[i])) on_kept(i);
        }
    };
    // A viewer with room that does not track the target adds it only within
    // range: one farther off has nothing to change, seen by his place
    // without his locks, as a sync a moment earlier would.
    const auto out_of_reach = [&](const ConnectedPlayer& v) {
        const auto me = v.place.read();
        return horizontal_sq(me.x, me.z, at.x, at.z) > add_sq;
    };
    // A target gone to another world or into another chunk since the pass
    // read where he was is not linked: that move's own pass, or his world's
    // leave, may have looked at this viewer already.
    const auto still_where_seen = [&] {
        return in_world(*target, world) && seen_of(*target).chunk == chunk;
    };
    const auto change = [&](const PlayerPtr& v) {
        if (UuidKey(v->uuid()) == self) return;
        before(v);
        common::MutexLock tracking(v->tracking_lock);
        if (!in_world(*v, world)) return;
        bool loaded = false;
        XZ me;
        {
            auto lock = v->state.read();
            loaded = lock->loaded_chunks.contains(chunk);
            me = {lock->location.x, lock->location.z};
        }
        const bool should_see = loaded && !v->is_closing() && !target->is_closing() &&
                                !is_hidden(server, any_hidden, v->uuid(), target->uuid());
        const double d = horizontal_sq(me.x, me.z, at.x, at.z);
        bool added = false;
        std::optional<types::EntityId> removed;
        {
            auto lock = v->tracked_players.lock();
            auto it = lock->find(target->uuid());
            if (it != lock->end() && it->second != target->entity_id) {
                // An older login of this uuid whose leave is not sent yet: its entity goes now,
                // and the leave then finds no link of its own to remove.
                removed = it->second;
                lock->erase(it);
                it = lock->end();
            }
            if (it != lock->end()) {
                if (!should_see || (crowded && d > keep_sq)) {
                    removed = it->second;
                    lock->erase(it);
                    remove_player_tracker(*target, *v);
                }
            } else if (should_see &&
                       (!crowded || (d <= add_sq && lock->size() < kTrackedPlayerCap)) &&
                       still_where_seen()) {
                lock->emplace(target->uuid(), target->entity_id, target);
                auto trackers = target->player_trackers.lock();
                trackers->insert_or_assign(v->uuid(), v);
                added = true;
            }
        }
        if (removed) v->send(cb::DestroyEntities{{removed->raw()}});
        if (!added) return;
        // Hidden since the pass began: the hide may have unlinked already.
        if (!spawn_linked_player_locked(ctx, *v, *target)) return;
        send_passenger_links_for_player(ctx, *v, *target);
    };
    if (!crowded) {
        for (const PlayerPtr& v : viewers) {
            if (v.get() != target.get()) change(v);
        }
        return;
    }
    if (over_all) {
        // Every viewer of the list in turn, passed over on the list's dense
        // tracked counts alone when full and not tracking.
        std::size_t watching_count = 0;
        RecordSet& watching = scratch.watching;
        {
            auto lock = target->player_trackers.lock();
            watching_count = lock->size();
            watching.reset(watching_count);
            for (const auto& [_, v] : *lock) watching.insert(v.get());
        }
        enum : std::uint8_t { kViewer, kTracker, kKept };
        std::vector<std::uint8_t>& roles = scratch.roles;
        roles.assign(n, kViewer);
        tracker_at.reserve(watching_count);
        for (std::size_t i = 0; i < n; ++i) {
            if (!watching.contains(viewers[i].get())) continue;
            roles[i] = kTracker;
            tracker_at.push_back(static_cast<std::uint32_t>(i));
        }
        find_kept([&](std::uint32_t i) { roles[i] = kKept; });
        for (std::size_t i = 0; i < n; ++i) {
            const PlayerPtr& v = viewers[i];
            if (v.get() == target.get() || roles[i] == kKept) continue;
            if (roles[i] == kViewer &&
                (list->tracked_counts[i]->load(std::memory_order_relaxed) >= kTrackedPlayerCap ||
                 out_of_reach(*v)))
                continue;
            change(v);
        }
        return;
    }
    // Only the viewers whose choice can change are looked at, in the list's
    // order as the pass over everyone goes: the trackers, and those with room,
    // found by the full bits of the list's slots. A full viewer that does not
    // track the target is passed over by both.
    const std::size_t words = (n + 63) / 64;
    std::vector<std::uint64_t>& visit = scratch.visit;
    std::vector<std::uint64_t>& tracking = scratch.tracking;
    visit.assign(words, 0);
    tracking.assign(words, 0);
    {
        auto lock = target->player_trackers.lock();
        for (const auto& [_, v] : *lock) {
            // A tracker off the list (in another world, or gone) is not looked at.
            const std::uint32_t i = list->index_of_slot(v->tracked_player_count.index());
            if (i != WorldPlayerList::npos && viewers[i] == v) mark_bit(tracking, i);
        }
    }
    for (std::size_t w = 0; w < list->slot_words.size(); ++w) {
        std::uint64_t room = list->slot_words[w] & ~DenseCount::full_word(list->first_word + w);
        for (; room != 0; room &= room - 1)
            mark_bit(visit,
                     list->at_slot[64 * w + static_cast<std::size_t>(std::countr_zero(room))]);
    }
    for (std::size_t w = 0; w < words; ++w) visit[w] |= tracking[w];
    for_each_bit(tracking, [&](std::uint32_t i) { tracker_at.push_back(i); });
    find_kept([&](std::uint32_t i) { visit[i / 64] &= ~(std::uint64_t{1} << (i % 64)); });
    for_each_bit(visit, [&](std::uint32_t i) {
        const PlayerPtr& v = viewers[i];
        if (v.get() == target.get()) return;
        if (!has_bit(tracking, i) && out_of_reach(*v)) return;
        change(v);
    });
}

}  // namespace

void sync_player_visibility_for_target(const TrackingContext& ctx, const PlayerPtr& target) {
    sync_player_visibility_impl(ctx, target, false, NoPause{});
}

namespace tracking_detail {

void sync_player_visibility_for_target_over_all(const TrackingContext& ctx,
                                                const PlayerPtr& target) {
    sync_player_visibility_impl(ctx, target, true, NoPause{});
}

void sync_viewer_players_pausing(const TrackingContext& ctx, const PlayerPtr& viewer,
                                 const std::function<void()>& between) {
    sync_viewer_players_now(ctx, viewer, between);
}

void sync_player_visibility_for_target_pausing(
    const TrackingContext& ctx, const PlayerPtr& target,
    const std::function<void(const PlayerPtr& viewer)>& before) {
    sync_player_visibility_impl(ctx, target, false, before);
}

}  // namespace tracking_detail

void sync_due_viewer_players(const TrackingContext& ctx, const std::vector<PlayerPtr>& players,
                             std::uint64_t tick, const std::vector<std::string>& crowded) {
    constexpr std::uint64_t half = kViewerResyncTicks / 2;
    for (const auto& p : players) {
        if (!due_for(*p, tick, half)) continue;
        // Synced since the last look: its next look comes within the period.
        if (tick <= p->players_synced_tick.load(std::memory_order_relaxed) + half) continue;
        const std::string& world = p->world.unlocked();
        if (std::find(crowded.begin(), crowded.end(), world) == crowded.end() &&
            world_player_count(ctx.server, world) <= kSmallWorldPlayers)
            continue;
        sync_viewer_players_for_current_state(ctx, p);
    }
}

namespace {

// False, with nothing sent, when the target is hidden from the viewer.
bool spawn_player_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                         const ConnectedPlayer& target) {
    if (ctx.server.hidden_players.contains({viewer.uuid(), target.uuid()})) return false;
    ensure_tab_player_sent_locked(ctx, viewer, target);
    if (target.movement_dirty.load(std::memory_order_acquire)) {
        const_cast<ConnectedPlayer&>(target).movement_sync.lock()->force_teleport = true;
    }
    const bool invisible = target.invisible.load(std::memory_order_acquire);
    auto metadata = target.current_metadata();
    types::Location loc;
    std::optional<types::ItemStack> hand;
    std::array<std::optional<types::ItemStack>, 4> armour;  // boots, leggings, chestplate, helmet
    {
        auto lock = target.state.read();
        const auto& inv = lock->inventory;
        loc = lock->location;
        hand = inv.slots[36 + std::min<std::size_t>(inv.held_slot, 8)];
        armour = {inv.slots[8], inv.slots[7], inv.slots[6], inv.slots[5]};
    }
    const auto id = target.entity_id.raw();
    const auto yaw = static_cast<std::int8_t>(entities::angle_byte(loc.yaw));
    cb::SpawnPlayer spawn;
    spawn.entity_id = id;
    spawn.uuid = target.uuid();
    spawn.x = entities::fixed_point(loc.x);
    spawn.y = entities::fixed_point(loc.y);
    spawn.z = entities::fixed_point(loc.z);
    spawn.yaw = yaw;
    spawn.pitch = static_cast<std::int8_t>(entities::angle_byte(loc.pitch));
    spawn.current_item = is_item(hand) ? hand->item_id : std::int16_t{0};
    spawn.metadata = std::move(metadata);
    viewer.send(std::move(spawn));
    const auto send = [&](PlayClientbound packet) {
        send_noting_loss(ctx.server, viewer, target, std::move(packet));
    };
    send(cb::EntityHeadLook{id, yaw});
    if (is_item(hand)) send(cb::EntityEquipment{id, 0, hand});
    if (invisible) return true;
    for (std::int16_t slot = 1; slot <= 4; ++slot) {
        const auto& item = armour[static_cast<std::size_t>(slot - 1)];
        if (is_item(item)) send(cb::EntityEquipment{id, slot, item});
    }
    return true;
}

// The spawn of a target just linked; one hidden from the viewer is unlinked
// again, as the viewer must not track a player it was never sent.
bool spawn_linked_player_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                ConnectedPlayer& target) {
    if (spawn_player_locked(ctx, viewer, target)) return true;
    untrack_player_link(ctx, viewer, target.uuid(), &target);
    return false;
}

}  // namespace

void send_player_spawn_and_equipment_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                            const ConnectedPlayer& target) {
    spawn_player_locked(ctx, viewer, target);
}

namespace {

// True when the viewer is to be sent the target's entry now.
bool claim_tab_entry_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                            const ConnectedPlayer& target) {
    if (target.uuid() != viewer.uuid() && !online_player(ctx.server, target.uuid())) return false;
    auto lock = viewer.tab_entries_sent.lock();
    return lock->insert(target.uuid());
}

}  // namespace

void ensure_tab_player_sent_locked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                   const ConnectedPlayer& target) {
    if (!claim_tab_entry_locked(ctx, viewer, target)) return;
    viewer.send(cb::PlayerListItem{cb::player_list::AddPlayer{{target.to_player_list_entry()}}});
}

void ensure_tab_player_sent(const TrackingContext& ctx, ConnectedPlayer& viewer,
                            const ConnectedPlayer& target) {
    common::MutexLock tracking(viewer.tracking_lock);
    ensure_tab_player_sent_locked(ctx, viewer, target);
}

bool track_player_link(const PlayerPtr& viewer, ConnectedPlayer& target) {
    if (viewer->is_closing() || target.is_closing()) return false;
    auto lock = viewer->tracked_players.lock();
    if (!lock->emplace(target.uuid(), target.entity_id, target.weak_from_this()).second)
        return false;
    auto trackers = target.player_trackers.lock();
    trackers->insert_or_assign(viewer->uuid(), viewer);
    return true;
}

bool link_and_spawn_player_locked(const TrackingContext& ctx, const PlayerPtr& viewer,
                                  ConnectedPlayer& target) {
    return track_player_link(viewer, target) && spawn_linked_player_locked(ctx, *viewer, target);
}

std::pair<bool, types::EntityId> untrack_player_link(const TrackingContext& ctx,
                                                     ConnectedPlayer& viewer,
                                                     const common::Uuid& target_uuid,
                                                     ConnectedPlayer* target) {
    PlayerPtr found;  // keeps a looked-up record alive
    ConnectedPlayer* record = target;
    if (record == nullptr) {
        found = online_player(ctx.server, target_uuid);
        record = found.get();
    }
    auto lock = viewer.tracked_players.lock();
    auto it = lock->find(target_uuid);
    if (it == lock->end()) return {false, types::EntityId(0)};
    // A reconnected player with the same uuid has a new entity id: not this link.
    if (target != nullptr && it->second != target->entity_id) return {false, types::EntityId(0)};
    const types::EntityId removed = it->second;
    lock->erase(it);
    if (record != nullptr && record->entity_id == removed) remove_player_tracker(*record, viewer);
    return {true, removed};
}

void force_respawn_player_to_trackers(const TrackingContext& ctx, const PlayerPtr& target) {
    const std::string world = target->current_world();
    const types::ChunkPos chunk = chunk_of_player(*target);
    for (const auto& v : players_in_world(ctx.server, world)) {
        if (v->uuid() == target->uuid()) continue;
        common::MutexLock tracking(v->tracking_lock);
        const auto [removed, id] = untrack_player_link(ctx, *v, target->uuid(), target.get());
        if (removed) v->send(cb::DestroyEntities{{id.raw()}});
        if (v->current_world() != world) continue;
        bool loaded = false;
        {
            auto lock = v->state.read();
            loaded = lock->loaded_chunks.contains(chunk);
        }
        if (!loaded || ctx.server.hidden_players.contains({v->uuid(), target->uuid()})) continue;
        if (link_and_spawn_player_locked(ctx, v, *target))
            send_passenger_links_for_player(ctx, *v, *target);
    }
}

void despawn_player_from_all_trackers(const TrackingContext& ctx, ConnectedPlayer& target) {
    for (const auto& v : ctx.server.all_players()) {
        if (v->uuid() == target.uuid()) continue;
        common::MutexLock tracking(v->tracking_lock);
        const auto [removed, id] = untrack_player_link(ctx, *v, target.uuid(), &target);
        if (removed) v->send(cb::DestroyEntities{{id.raw()}});
    }
}

void clear_viewer_tracking(const TrackingContext& ctx, ConnectedPlayer& viewer,
                           const std::string& world, bool send_destroy) {
    common::MutexLock tracking(viewer.tracking_lock);
    TrackedPlayerMap::Entries players;
    for (const auto& [_, p] : take_tracked_players(ctx.server, viewer, &players)) {
        if (p) remove_player_tracker(*p, viewer);
    }
    std::unordered_set<types::EntityId> world_entities;
    {
        auto lock = viewer.tracked_world_entities.lock();
        world_entities.swap(*lock);
    }
    std::unordered_map<types::EntityId, std::pair<common::Uuid, std::string>> npcs;
    {
        auto lock = viewer.tracked_npcs.lock();
        npcs.swap(*lock);
    }
    std::vector<std::int32_t> destroy;
    for (const auto& [_, id] : players) destroy.push_back(id.raw());
    for (auto id : world_entities) destroy.push_back(id.raw());
    std::vector<common::Uuid> tab_uuids;
    std::vector<std::string> team_names;
    std::unordered_set<common::Uuid> seen;
    for (auto& [_, entry] : npcs) {
        if (seen.insert(entry.first).second) tab_uuids.push_back(entry.first);
        team_names.push_back(std::move(entry.second));
    }
    ctx.entities.npcs.for_each([&](const types::EntityId&, const entities::NpcEntry& npc) {
        if (npc.definition.world != world || !seen.insert(npc.uuid).second) return;
        tab_uuids.push_back(npc.uuid);
        team_names.push_back(npc.profile_name);
    });
    if (send_destroy && !destroy.empty()) viewer.send(cb::DestroyEntities{std::move(destroy)});
    if (!tab_uuids.empty()) {
        cancel_legacy_npc_tab_removals(ctx, viewer, tab_uuids);
        viewer.send(cb::PlayerListItem{cb::player_list::RemovePlayer{tab_uuids}});
    }
    for (const auto& name : team_names) send_npc_team_remove(viewer, name);
}

void clear_viewer_tracking_on_disconnect(const TrackingContext& ctx, ConnectedPlayer& player) {
    common::MutexLock tracking(player.tracking_lock);
    const auto players = take_tracked_players(ctx.server, player, nullptr);
    {
        auto lock = player.tracked_world_entities.lock();
        lock->clear();
    }
    {
        auto lock = player.tracked_npcs.lock();
        lock->clear();
    }
    for (const auto& [_, p] : players) {
        if (p) remove_player_tracker(*p, player);
    }
}

void prune_disconnected_player_from_teams(const TrackingContext& ctx, const common::Uuid& uuid,
                                          const std::string& name) {
    for (const auto& v : ctx.server.all_players()) {
        if (v->uuid() == uuid) continue;
        std::vector<std::string> emptied;
        {
            auto lock = v->tracked_teams.lock();
            for (auto& [team, state] : *lock) {
                if (state.members.erase(name) != 0 && state.members.empty() && team != kNpcTeamName)
                    emptied.push_back(team);
            }
            for (const auto& team : emptied) lock->erase(team);
        }
        for (auto& team : emptied) v->send(cb::Teams{std::move(team), cb::team::Remove{}});
    }
}

}  // namespace orvane::server
