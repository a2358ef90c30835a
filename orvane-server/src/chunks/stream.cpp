// Per-player chunk streams: queueing, pruning, encoding ahead on the chunk
// load pool, and the stream jobs with their in-flight clean-up.
#include "orvane/server/chunks/stream.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orvane/common/saturate.hpp"
#include "orvane/common/scratch_lease.hpp"
#include "orvane/server/chunks/view.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server {

// A setting of 0 means no limit, not that nothing may be sent.
std::size_t ChunkServices::send_budget() const {
    return max_chunks_per_tick == 0 ? std::numeric_limits<std::size_t>::max()
                                    : static_cast<std::size_t>(max_chunks_per_tick);
}

// Twice the per-tick limit, held between 8 and 64: a limit of 1 gives 8, 10 gives 20, and 32 or
// more gives 64. No limit also gives 64, so work ahead stays bounded.
std::size_t ChunkServices::lookahead_window() const {
    if (max_chunks_per_tick == 0) return 64;
    const std::uint64_t n = std::min<std::uint64_t>(max_chunks_per_tick, 32);
    return static_cast<std::size_t>(std::max<std::uint64_t>(2 * n, 8));
}

// The range is held to 32 to 64 blocks, turned into whole columns and widened by two, so results
// run from 4 to 6. A range of 40 gives ceil(2.5) + 2 = 5.
std::int32_t ChunkServices::nearby_radius() const {
    double r = entity_activation_range;
    if (!(r >= 32.0)) r = 32.0;  // NaN too
    if (r > 64.0) r = 64.0;
    return static_cast<std::int32_t>(std::ceil(r / 16.0)) + 2;
}

// Rounds down before the shift, so x = -0.5 becomes block -1 and column -1. Cutting off the
// fraction instead would put it in column 0.
types::ChunkPos chunk_of_position(double x, double z) {
    return types::ChunkPos{common::saturating_floor_i32(x) >> 4,
                           common::saturating_floor_i32(z) >> 4};
}

// Keeps the server-wide count of players with stream work. The count moves when the player's flag
// really changes, so raising it twice still counts the player once.
void set_stream_pending(ChunkServices& services, ConnectedPlayer& player, bool pending) {
    auto& counter = *services.pending_chunk_stream_players;
    if (pending) {
        if (!player.chunk_stream_pending.exchange(true, std::memory_order_acq_rel))
            counter.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    // Each lowering pairs with the raise that set the flag, whose count may not
    // have landed yet: a saturating decrement would lose it for good.
    if (player.chunk_stream_pending.exchange(false, std::memory_order_acq_rel))
        counter.fetch_sub(1, std::memory_order_acq_rel);
}

// Checks and creates under the player's lock, so two callers at once end up with the same queue.
std::shared_ptr<ChunkStreamQueue> chunk_stream_of(ConnectedPlayer& player) {
    auto g = player.chunk_stream.lock();
    if (!*g) *g = std::make_shared<ChunkStreamQueue>();
    return *g;
}

namespace {

// Gives null instead of creating a queue, so cleaning up or pruning does not leave a new one
// behind.
std::shared_ptr<ChunkStreamQueue> existing_stream(ConnectedPlayer& player) {
    auto g = player.chunk_stream.lock();
    return *g;
}

// Takes the position out of in_flight when a job ends without delivering
// (it panicked, or it was dropped unrun by a closed or shut-down pool).
class InFlightCleanup {
public:
    // The queue is held weakly, so a job waiting in the pool does not keep a departed player's
    // queue alive.
    InFlightCleanup(std::weak_ptr<ChunkStreamQueue> stream, std::string world,
                    std::uint64_t generation, types::ChunkPos pos)
        : stream_(std::move(stream)),
          world_(std::move(world)),
          generation_(generation),
          pos_(pos) {}
    // The source is disarmed, so the position's clean-up stays with one guard as the job is moved
    // into the pool.
    InFlightCleanup(InFlightCleanup&& o) noexcept
        : stream_(std::move(o.stream_)),
          world_(std::move(o.world_)),
          generation_(o.generation_),
          pos_(o.pos_),
          armed_(std::exchange(o.armed_, false)) {}
    InFlightCleanup& operator=(InFlightCleanup&&) = delete;
    ~InFlightCleanup() {
        if (!armed_) return;
        if (auto s = stream_.lock()) {
            common::MutexLock g(s->mutex);
            // After a change of generation or world, an entry for the same position may belong to
            // a newer job and must stay.
            if (s->generation == generation_ && s->world_name == world_) s->in_flight.erase(pos_);
        }
    }
    void complete() { armed_ = false; }

private:
    std::weak_ptr<ChunkStreamQueue> stream_;
    std::string world_;
    std::uint64_t generation_;
    types::ChunkPos pos_;
    bool armed_ = true;
};

// Holds all it needs by value or by pointer, including the protocol and threshold as they were at
// submission, so running it does not touch the player.
struct StreamJob {
    std::weak_ptr<ChunkStreamQueue> stream;
    std::string world_name;
    std::uint64_t generation = 0;
    types::ChunkPos pos;
    std::shared_ptr<world::World> world;
    std::shared_ptr<ChunkWireCache> cache;
    std::int32_t protocol = 0;
    std::int32_t threshold = -1;
    std::chrono::milliseconds retry_delay{0};
    InFlightCleanup guard;

    void operator()() {
        // Encoding runs before the queue's mutex is taken, so a slow column does not hold up other
        // users of the stream.
        ChunkEncodeOutcome out = encode_chunk_wire_frames_standalone(
            world_name, world, cache, pos.x, pos.z, protocol, threshold);
        if (auto s = stream.lock()) {
            common::MutexLock g(s->mutex);
            // If the stream was reset or changed world meanwhile, the result is dropped and the
            // newer state is left untouched.
            if (s->generation == generation && s->world_name == world_name) {
                s->in_flight.erase(pos);
                if (out.storage_failed) {
                    // Stays queued: the position is tried again once the delay has passed.
                    if (s->queued.contains(pos)) s->retry_at[pos] = Clock::now() + retry_delay;
                } else if (!out.frames || out.frames->empty()) {
                    // There is nothing to send for this position. Leaving `queued` is enough to
                    // keep a later lookahead from picking it, even if it still stands in
                    // `pending`.
                    s->queued.erase(pos);
                    s->cached.erase(pos);
                    s->retry_at.erase(pos);
                } else if (s->queued.contains(pos)) {
                    // Reached when the position is still wanted. One pruned during encoding
                    // matches no branch, and its frames are dropped.
                    s->retry_at.erase(pos);
                    s->ready.insert_or_assign(pos, std::move(out.frames));
                }
            }
        }
        // Had encoding thrown, this line would not be reached and the guard would still take the
        // position out of in_flight.
        guard.complete();
    }
};

}  // namespace

// Adds positions to the player's stream, starting it afresh on `reset` or a change of world, then
// begins encoding ahead.
void queue_player_chunk_stream(ChunkServices& services,
                               const std::shared_ptr<ConnectedPlayer>& player,
                               const std::string& world_name,
                               const std::shared_ptr<world::World>& world,
                               const std::vector<types::ChunkPos>& positions, bool reset) {
    auto stream = chunk_stream_of(*player);
    bool pending = false;
    {
        common::MutexLock g(stream->mutex);
        if (player->is_closing()) {
            stream->clear_all();
            stream->resend.clear();
            set_stream_pending(services, *player, false);
            return;
        }
        // Positions carry no world, so entries from the old one must go before new ones are added.
        if (reset || stream->world_name != world_name) {
            stream->clear_all();
            stream->world_name = world_name;
        }
        for (const auto& p : positions) {
            // `queued` weeds out repeats while `pending` keeps the order of arrival: A, B, A gives
            // A, B.
            if (stream->queued.insert(p)) stream->pending.push_back(p);
        }
        pending = !stream->pending.empty();
        set_stream_pending(services, *player, stream->wanted());
        // The player left meanwhile and its tear-down found no stream to clear
        // (the registry drops it): nothing may stay counted.
        if (stream->wanted() && player->is_closing()) {
            stream->clear_all();
            stream->resend.clear();
            set_stream_pending(services, *player, false);
            return;
        }
    }
    // Called after the mutex is released, since the lookahead locks the same mutex itself.
    if (pending) submit_chunk_stream_lookahead(services, player, world_name, world);
}

void clear_player_chunk_stream(ChunkServices& services, ConnectedPlayer& player) {
    if (auto stream = existing_stream(player)) {
        common::MutexLock g(stream->mutex);
        stream->clear_all();
        // The client keeps its columns over a clear of the stream until it leaves.
        if (player.is_closing()) stream->resend.clear();
        // The flag follows what wanted() reports after the clear, since the resend list is kept
        // for a player who stays.
        set_stream_pending(services, player, stream->wanted());
        return;
    }
    set_stream_pending(services, player, false);
}

namespace {

// Drops each waiting, ready or cached position for which `keep` is false. in_flight is left alone:
// a running job holds its place in the window until it ends, then finds its position gone from
// `queued` and drops the frames.
template <class Keep>
void prune_stream(ChunkServices& services, ConnectedPlayer& player, const Keep& keep) {
    auto stream = existing_stream(player);
    if (!stream) return;
    common::MutexLock g(stream->mutex);
    if (stream->pending.empty() && stream->ready.empty() && stream->cached.empty()) return;
    std::erase_if(stream->pending, [&](const types::ChunkPos& p) { return !keep(p); });
    erase_positions_if(stream->queued, [&](const types::ChunkPos& p) { return !keep(p); });
    std::erase_if(stream->ready, [&](const auto& e) { return !keep(e.first); });
    erase_positions_if(stream->cached, [&](const types::ChunkPos& p) { return !keep(p); });
    std::erase_if(stream->retry_at, [&](const auto& e) { return !keep(e.first); });
    // Pruning can lower the pending mark but does not raise it.
    if (!stream->wanted()) set_stream_pending(services, player, false);
}

}  // namespace

void prune_player_chunk_stream(ChunkServices& services, ConnectedPlayer& player,
                               const std::unordered_set<types::ChunkPos>& keep) {
    prune_stream(services, player, [&](const types::ChunkPos& p) { return keep.contains(p); });
}

void prune_player_chunk_stream_to_square(ChunkServices& services, ConnectedPlayer& player,
                                         types::ChunkPos centre, std::int32_t radius) {
    prune_stream(services, player,
                 [&](const types::ChunkPos& p) { return in_view_square(p, centre, radius); });
}

// Looks first among the frames encoded for this player, then in the shared cache. An empty result
// means neither has the column yet.
std::optional<ChunkWireFrames> take_ready_or_cached_chunk(ChunkServices& services,
                                                          ConnectedPlayer& player,
                                                          const std::string& world_name,
                                                          world::World& world, std::int32_t x,
                                                          std::int32_t z, std::int32_t protocol,
                                                          std::int32_t threshold) {
    const types::ChunkPos pos{x, z};
    if (auto stream = existing_stream(player)) {
        common::MutexLock g(stream->mutex);
        if (stream->world_name == world_name) {
            auto it = stream->ready.find(pos);
            if (it != stream->ready.end()) {
                // Moved out before the erase, which destroys the map entry. The position then
                // leaves the other lists too, so it is not encoded or sent again.
                ChunkWireFrames frames = std::move(it->second);
                stream->ready.erase(it);
                stream->cached.erase(pos);
                stream->queued.erase(pos);
                std::erase(stream->pending, pos);
                if (!stream->wanted()) set_stream_pending(services, player, false);
                return frames;
            }
        }
    }
    // The stream's mutex is released by now. A hit from the cache leaves the stream's lists as
    // they are.
    if (!services.cache) return std::nullopt;
    return try_get_cached_chunk_wire_frames(*services.cache, world_name, world, x, z, protocol,
                                            threshold);
}

namespace {

// A lookahead's lists. Each crossing and each tick's pass over a walker's
// stream looks ahead over a row of positions, and lists grown one by one
// allocated at every doubling: each thread keeps one set and reuses its room.
struct LookaheadScratch {
    std::vector<types::ChunkPos> wanted;
    // What an earlier look held for each wanted position (mostly nothing).
    std::vector<HeldChunkRevision> held;
    std::vector<std::pair<types::ChunkPos, HeldChunkFrames>> served;
    std::vector<types::ChunkPos> stale;
    std::vector<types::ChunkPos> selected;
    bool busy = false;

    // Clearing a vector keeps its allocated room, which is what the next lookahead reuses.
    void clear() {
        wanted.clear();
        held.clear();
        served.clear();
        stale.clear();
        selected.clear();
    }
};

}  // namespace

// Works in two locked steps with the cache lookups between them: pick candidates, look them up
// unlocked, then check the stream again and mark what will be encoded. Jobs are handed to the pool
// after the second lock is released.
void submit_chunk_stream_lookahead(ChunkServices& services,
                                   const std::shared_ptr<ConnectedPlayer>& player,
                                   const std::string& world_name,
                                   const std::shared_ptr<world::World>& world) {
    if (services.pool.closed() || player->is_closing() || !world || !services.cache) return;
    auto stream = existing_stream(*player);
    if (!stream) return;
    const std::size_t window = services.lookahead_window();
    thread_local LookaheadScratch shared;
    const common::ScratchLease lease(shared);
    LookaheadScratch& scratch = *lease;
    std::vector<types::ChunkPos>& wanted = scratch.wanted;
    std::vector<HeldChunkRevision>& held = scratch.held;
    std::uint64_t generation = 0;
    {
        common::MutexLock g(stream->mutex);
        if (stream->world_name != world_name || stream->pending.empty()) return;
        // Frames waiting to be sent count as well as running jobs, which bounds what one player
        // can pile up. With a window of 8, 3 ready and 2 in flight, 3 more may be picked.
        const std::size_t busy = stream->ready.size() + stream->in_flight.size();
        if (busy >= window) return;
        const std::size_t free = window - busy;
        const Instant now = Clock::now();
        for (const auto& p : stream->pending) {
            if (wanted.size() >= free) break;
            if (stream->in_flight.contains(p) || stream->ready.contains(p)) continue;
            auto retry = stream->retry_at.find(p);
            if (retry != stream->retry_at.end() && retry->second > now) continue;
            wanted.push_back(p);
            // The pointer leads into the stream's own storage, so what is needed later is taken
            // from it while the mutex is held. `held` gets one entry per wanted position, at the
            // same index.
            const HeldChunkFrames* it = stream->cached.find(p);
            held.push_back(it == nullptr ? HeldChunkRevision{} : HeldChunkRevision::of(*it));
        }
        // Remembered so that the second step can tell whether the stream was reset while unlocked.
        generation = stream->generation;
    }
    // Positions the cache can already serve are sent from it by the flush,
    // which is handed the frames the cache gave here.
    auto& served = scratch.served;
    std::vector<types::ChunkPos>& stale = scratch.stale;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const types::ChunkPos p = wanted[i];
        // The frames held from an earlier look still match the world, so this position needs
        // neither a lookup nor a job.
        if (held_chunk_frames_current(*world, p.x, p.z, held[i])) continue;
        if (held[i].sendable) stale.push_back(p);
        auto hit = try_get_cached_chunk_wire_frames(*services.cache, world_name, *world, p.x, p.z,
                                                    player->protocol_version,
                                                    player->compression_threshold);
        if (hit && *hit) {
            // An empty hit still spares the job, but has no frames worth holding for the flush.
            if (!(*hit)->empty())
                served.emplace_back(p, HeldChunkFrames{std::move(*hit), world->instance_id()});
            continue;
        }
        // Packs the positions still to be encoded to the front in their old order. `kept` is at
        // most `i`, so no unread entry is overwritten: if B is served, A, B, C becomes A, C.
        wanted[kept++] = p;
    }
    wanted.resize(kept);
    // Its indexes no longer match `wanted` after the packing.
    held.clear();
    if (wanted.empty() && served.empty() && stale.empty()) return;
    std::vector<types::ChunkPos>& selected = scratch.selected;
    {
        common::MutexLock g(stream->mutex);
        if (stream->generation != generation || stream->world_name != world_name) return;
        // Must come before the served frames go in: a position can be in both lists, and the erase
        // would otherwise remove its fresh frames.
        for (const auto& p : stale) stream->cached.erase(p);
        for (auto& [p, frames] : served) {
            if (!stream->queued.contains(p) || stream->ready.contains(p)) continue;
            stream->cached.insert_or_assign(p, std::move(frames));
        }
        // Counted afresh, since jobs may have finished or another lookahead may have marked
        // positions while the mutex was free.
        const std::size_t busy = stream->ready.size() + stream->in_flight.size();
        std::size_t free = busy >= window ? 0 : window - busy;
        for (const auto& p : wanted) {
            if (free == 0) break;
            if (!stream->queued.contains(p) || stream->ready.contains(p)) continue;
            // A refused insert means another lookahead has this position in hand. Marking it
            // before the spawn prevents two jobs for one column.
            if (!stream->in_flight.insert(p)) continue;
            selected.push_back(p);
            --free;
        }
    }
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const types::ChunkPos p = selected[i];
        StreamJob job{stream,
                      world_name,
                      generation,
                      p,
                      world,
                      services.cache,
                      player->protocol_version,
                      player->compression_threshold,
                      services.storage_retry_delay,
                      InFlightCleanup(stream, world_name, generation, p)};
        // The mutex must not be held here: destroying a refused job runs its InFlightCleanup,
        // which takes the same mutex.
        if (services.pool.spawn(ChunkJobPool::Job(std::move(job)))) continue;
        common::MutexLock g(stream->mutex);
        if (stream->generation == generation && stream->world_name == world_name) {
            // Unmarks the refused position and those not yet tried. If the third of five fails,
            // entries 2, 3 and 4 are erased while the two running jobs keep theirs. All of them
            // stay queued, so a later lookahead can pick them.
            for (std::size_t j = i; j < selected.size(); ++j) stream->in_flight.erase(selected[j]);
        }
        return;
    }
}

}  // namespace orvane::server
