// The tick's chunk phases: sending each player's ready or cached chunks
// within the send budget, and running the delayed chunk resyncs.
#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "orvane/server/chunks/lookup.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/server/tick_deferral.hpp"
#include "orvane/server/tick_fan_out.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server {

using namespace types::versions;
namespace {

namespace cb = protocol::packets::play::clientbound;

bool within(const types::ChunkPos& p, const types::ChunkPos& c, std::int64_t r) {
    const std::int64_t dx = static_cast<std::int64_t>(p.x) - c.x;
    const std::int64_t dz = static_cast<std::int64_t>(p.z) - c.z;
    return std::max(dx < 0 ? -dx : dx, dz < 0 ? -dz : dz) <= r;
}

// Marks over the view square, kept in memory the caller reuses: a stream
// pass allocates at most once, not per position nor, mostly, per tick.
class SquareMarks {
public:
    SquareMarks(types::ChunkPos centre, std::int32_t radius, std::vector<std::uint8_t>& marks)
        : centre_(centre),
          radius_(radius),
          side_(2 * static_cast<std::int64_t>(radius) + 1),
          marks_(marks) {
        marks_.assign(static_cast<std::size_t>(side_ * side_), 0);
    }
    // True when the position is in the square and was not marked before.
    bool insert(types::ChunkPos p) {
        const auto i = index(p);
        if (!i || marks_[*i] != 0) return false;
        marks_[*i] = 1;
        return true;
    }
    bool contains(types::ChunkPos p) const {
        const auto i = index(p);
        return i && marks_[*i] != 0;
    }

private:
    std::optional<std::size_t> index(types::ChunkPos p) const {
        if (!within(p, centre_, radius_)) return std::nullopt;
        const std::int64_t dx = std::int64_t{p.x} - centre_.x + radius_;
        const std::int64_t dz = std::int64_t{p.z} - centre_.z + radius_;
        return static_cast<std::size_t>(dx * side_ + dz);
    }

    types::ChunkPos centre_;
    std::int64_t radius_;
    std::int64_t side_;
    std::vector<std::uint8_t>& marks_;
};

// What a pass over one player's stream needs for a moment, kept per thread:
// the pass runs for every player with a stream each tick, and walking bots
// keep one open most of the time.
struct FlushScratch {
    ChunkLookup loaded;
    std::vector<std::uint8_t> marks;
    // Positions to look up, each with the frames the lookahead held for it.
    std::vector<std::pair<types::ChunkPos, HeldChunkFrames>> lookups;
    // A pass that sends chunks fills these; emptied when it ends, so no
    // frames stay held here, while their room stays for the next pass.
    ChunkBatch batch;
    ChunkBatch hits;
    // Columns the client holds, to be sent again this pass.
    std::vector<types::ChunkPos> again;
};

// Empties the batches of the scratch when the pass ends, whichever way it does.
struct ScratchBatches {
    FlushScratch& scratch;
    explicit ScratchBatches(FlushScratch& s) : scratch(s) {
        scratch.batch.clear();
        scratch.hits.clear();
    }
    ~ScratchBatches() {
        scratch.batch.clear();
        scratch.hits.clear();
        scratch.lookups.clear();
        scratch.again.clear();
    }
    ScratchBatches(const ScratchBatches&) = delete;
    ScratchBatches& operator=(const ScratchBatches&) = delete;
};

bool still_registered(const ChunkServices& services, const ConnectedPlayer& player) {
    if (!services.find_player) return true;
    auto current = services.find_player(player.uuid());
    return current && current.get() == &player && current->entity_id == player.entity_id;
}

// Runs with the player's chunk sync lock held.
void flush_one(ChunkServices& services, const std::shared_ptr<ConnectedPlayer>& player,
               std::size_t budget) {
    const std::string world_name = player->current_world();
    std::shared_ptr<world::World> world =
        services.worlds ? services.worlds->get_world(world_name) : nullptr;
    if (player->is_closing() || !still_registered(services, *player) || !world) {
        std::shared_ptr<ChunkStreamQueue> stream;
        {
            auto g = player->chunk_stream.lock();
            stream = *g;
        }
        if (stream) {
            common::MutexLock g(stream->mutex);
            stream->resend.clear();
        }
        clear_player_chunk_stream(services, *player);
        return;
    }
    thread_local FlushScratch scratch;
    types::ChunkPos centre;
    std::int32_t radius = 2;
    ChunkLookup& loaded = scratch.loaded;
    {
        auto g = player->state.read();
        centre = chunk_of_position(g->location.x, g->location.z);
        radius = view_radius(g->view_distance);
        loaded.assign(g->loaded_chunks);
    }
    auto stream = chunk_stream_of(*player);
    const ScratchBatches batches(scratch);
    ChunkBatch& batch = scratch.batch;
    auto& lookups = scratch.lookups;
    lookups.clear();
    std::vector<types::ChunkPos>& again = scratch.again;
    again.clear();
    std::uint64_t generation = 0;
    {
        common::MutexLock g(stream->mutex);
        if (!stream->resend.empty()) {
            // Only what the client still holds and keeps in view.
            if (stream->resend_world == world_name) {
                for (const types::ChunkPos p : stream->resend)
                    if (loaded.contains(p) && within(p, centre, radius)) again.push_back(p);
            }
            stream->resend.clear();
        }
        if (stream->world_name != world_name) {
            // Cleared below, outside the stream lock.
            generation = ~std::uint64_t{0};
        } else {
            generation = stream->generation;
            // A stream whose positions are all queued once (the usual case) is walked
            // only until this tick's batch can change no more; the rest keep their
            // order and are looked at when they come to the front. A long stream
            // sent a budget at a time is then read once, not once a tick.
            const bool whole = stream->queued.size() != stream->pending.size();
            auto& pending = stream->pending;
            SquareMarks kept_set(centre, radius, scratch.marks);
            std::size_t kept = 0;
            std::size_t at = 0;
            for (; at < pending.size(); ++at) {
                if (!whole && (batch.size() >= budget ||
                               (stream->ready.empty() && lookups.size() + batch.size() >= budget)))
                    break;
                const types::ChunkPos p = pending[at];
                if (!within(p, centre, radius) || loaded.contains(p) ||
                    !stream->queued.contains(p) || !kept_set.insert(p)) {
                    // A repeat of a kept position leaves that one's state alone.
                    if (!kept_set.contains(p)) {
                        stream->ready.erase(p);
                        stream->cached.erase(p);
                        stream->retry_at.erase(p);
                        stream->queued.erase(p);
                    }
                    continue;
                }
                if (batch.size() < budget) {
                    auto it = stream->ready.find(p);
                    if (it != stream->ready.end()) {
                        ChunkWireFrames frames = std::move(it->second);
                        stream->ready.erase(it);
                        stream->cached.erase(p);
                        stream->queued.erase(p);
                        if (frames && !frames->empty()) batch.emplace_back(p, std::move(frames));
                        continue;
                    }
                    if (!stream->in_flight.contains(p) && lookups.size() + batch.size() < budget) {
                        HeldChunkFrames held;
                        if (HeldChunkFrames* c = stream->cached.find(p)) {
                            held = std::move(*c);
                            stream->cached.erase(p);
                        }
                        lookups.emplace_back(p, std::move(held));
                    }
                }
                pending[kept++] = p;
            }
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(kept),
                          pending.begin() + static_cast<std::ptrdiff_t>(at));
            if (whole) {
                // Queued positions that were not pending, and what belongs to them.
                std::erase_if(stream->ready,
                              [&](const auto& e) { return !kept_set.contains(e.first); });
                erase_positions_if(stream->cached,
                                   [&](const types::ChunkPos& p) { return !kept_set.contains(p); });
                std::erase_if(stream->retry_at,
                              [&](const auto& e) { return !kept_set.contains(e.first); });
                erase_positions_if(stream->queued,
                                   [&](const types::ChunkPos& p) { return !kept_set.contains(p); });
            }
            if (!stream->wanted()) set_stream_pending(services, *player, false);
        }
    }
    if (generation == ~std::uint64_t{0}) {
        clear_player_chunk_stream(services, *player);
        // Columns of the player's world it holds still go out again.
        if (again.empty()) return;
    }
    if (!lookups.empty() && services.cache) {
        ChunkBatch& hits = scratch.hits;
        for (auto& [p, held] : lookups) {
            if (held_chunk_frames_current(*world, p.x, p.z, held)) {
                hits.emplace_back(p, std::move(held.frames));
                continue;
            }
            auto frames = try_get_cached_chunk_wire_frames(*services.cache, world_name, *world, p.x,
                                                           p.z, player->protocol_version,
                                                           player->compression_threshold);
            if (frames && *frames && !(*frames)->empty()) hits.emplace_back(p, std::move(*frames));
        }
        lookups.clear();
        if (!hits.empty()) {
            common::MutexLock g(stream->mutex);
            if (stream->generation == generation && stream->world_name == world_name) {
                // One pass over the stream for all the hits, which lie in the view square.
                SquareMarks hit_set(centre, radius, scratch.marks);
                for (const auto& hit : hits) hit_set.insert(hit.first);
                std::erase_if(stream->pending,
                              [&](const types::ChunkPos& p) { return hit_set.contains(p); });
                for (auto& [p, frames] : hits) {
                    if (!stream->queued.contains(p)) continue;
                    stream->queued.erase(p);
                    stream->ready.erase(p);
                    stream->cached.erase(p);
                    stream->retry_at.erase(p);
                    batch.emplace_back(p, std::move(frames));
                }
                if (!stream->wanted()) set_stream_pending(services, *player, false);
            }
        }
    }
    if (player->chunk_stream_pending.load(std::memory_order_acquire))
        submit_chunk_stream_lookahead(services, player, world_name, world);
    const std::size_t streamed = batch.size();
    if (services.cache) {
        for (const types::ChunkPos p : again) {
            auto frames = encode_chunk_wire_frames_impl(world_name, *world, *services.cache, p.x,
                                                        p.z, player->protocol_version,
                                                        player->compression_threshold);
            if (frames && *frames && !(*frames)->empty()) batch.emplace_back(p, std::move(*frames));
        }
    }
    if (batch.empty()) return;
    const std::vector<types::ChunkPos> sent =
        send_preframed_chunk_batch(*player, std::nullopt, batch);
    if (!sent.empty()) {
        {
            auto g = player->state.lock();
            g->loaded_chunks.insert(sent.begin(), sent.end());
        }
        record_loaded_chunks_sent(*player, sent, services.now_ms());
        resend_chunks_changed_since_encoded(services, *player, world_name, *world, batch, sent);
    }
    if (player->is_closing()) {
        clear_player_chunk_stream(services, *player);
        return;
    }
    // Columns sent again bring the client no chunk it lacked.
    const std::size_t loaded_now = std::min(sent.size(), streamed);
    if (loaded_now == 0 || !services.sync_viewer_tracking) return;
    const bool crowded = services.world_player_count(world_name) >= 33;
    const bool finished = !player->chunk_stream_pending.load(std::memory_order_acquire);
    bool near = false;
    const std::int32_t nearby = services.nearby_radius();
    for (std::size_t i = 0; !near && i < loaded_now; ++i) near = within(sent[i], centre, nearby);
    // The sync scans the world's players: the tick hands it to a worker, where
    // it runs under the chunk sync lock as every viewer sync does, after the
    // chunks were queued, so what it spawns follows them.
    auto tracking_sync = services.sync_viewer_tracking;
    if (crowded && !near) {
        if (!finished) return;
        // A crowded world tracks players only within the nearby radius: chunks
        // beyond it can change only which world entities the player sees.
        if (services.sync_viewer_world_entities)
            tracking_sync = services.sync_viewer_world_entities;
    }
    if (!TickDeferral::active()) {  // the caller holds the chunk sync lock already
        tracking_sync(player);
        return;
    }
    TickDeferral::run_or_defer([tracking_sync = std::move(tracking_sync), player] {
        common::MutexLock lock(player->chunk_sync_lock);
        if (!player->is_closing()) tracking_sync(player);
    });
}

// Serves the players from..to of the list; one whose connection holds its
// chunk sync lock (a crossing, a join) is served after the others, still in
// this range, rather than holding them up.
void flush_range(ChunkServices& services,
                 const std::vector<std::shared_ptr<ConnectedPlayer>>& players, std::size_t from,
                 std::size_t to, std::size_t budget) {
    std::vector<const std::shared_ptr<ConnectedPlayer>*> busy;
    for (std::size_t i = from; i < to; ++i) {
        const auto& player = players[i];
        if (!player || !player->chunk_stream_pending.load(std::memory_order_acquire)) continue;
        std::unique_lock<common::RankedMutex> sync(player->chunk_sync_lock, std::try_to_lock);
        if (!sync.owns_lock()) {
            busy.push_back(&player);
            continue;
        }
        flush_one(services, player, budget);
    }
    for (const auto* player : busy) {
        std::unique_lock<common::RankedMutex> sync((*player)->chunk_sync_lock);
        if ((*player)->chunk_stream_pending.load(std::memory_order_acquire))
            flush_one(services, *player, budget);
    }
}

// One tick's stream pass handed to the connection workers; the next tick
// starts another only when every part of it has run.
struct HandedStreamPass {
    ChunkServices& services;
    std::vector<std::shared_ptr<ConnectedPlayer>> players;
    std::size_t budget;
    ~HandedStreamPass() { services.stream_pass_running->store(false, std::memory_order_release); }
};

}  // namespace

void flush_pending_chunk_streams_with_snapshot(
    ChunkServices& services, const std::vector<std::shared_ptr<ConnectedPlayer>>& players) {
    if (players.empty() ||
        services.pending_chunk_stream_players->load(std::memory_order_acquire) == 0)
        return;
    const std::size_t budget = services.send_budget();
    if (!TickDeferral::active()) {
        flush_range(services, players, 0, players.size(), budget);
        return;
    }
    // On the tick the pass goes to the connection workers: a join burst keeps
    // a stream open for every joiner, and serving them all held the tick up.
    // A pass still running when the next tick comes takes that tick's turn.
    if (services.stream_pass_running->exchange(true, std::memory_order_acq_rel)) return;
    std::vector<std::shared_ptr<ConnectedPlayer>> due;
    for (const auto& player : players)
        if (player && player->chunk_stream_pending.load(std::memory_order_acquire))
            due.push_back(player);
    auto pass = std::make_shared<HandedStreamPass>(services, std::move(due), budget);
    const std::size_t n = pass->players.size();
    if (n == 0) return;
    const std::size_t parts = TickFanOut::parts_for(n);
    for (std::size_t k = 0; k < parts; ++k) {
        TickDeferral::run_or_defer([pass, from = n * k / parts, to = n * (k + 1) / parts] {
            flush_range(pass->services, pass->players, from, to, pass->budget);
        });
    }
}

std::size_t flush_due_chunk_resyncs_with_snapshot(
    ChunkServices& services, Instant now,
    const std::vector<std::shared_ptr<ConnectedPlayer>>& players) {
    std::size_t ran = 0;
    for (const auto& player : players) {
        if (!player) continue;
        {
            auto g = player->chunk_resync_due_at.lock();
            if (!*g || **g > now) continue;
            g->reset();
        }
        {
            auto g = player->last_chunk_resync_at.lock();
            *g = now;
        }
        ++ran;
        if (player->protocol_version >= v1_14) {
            std::int32_t radius = 2;
            {
                auto g = player->state.read();
                radius = view_radius(g->view_distance);
            }
            player->send(cb::SetChunkCacheRadius{radius});
        }
        play::handler::sync_chunks_around_current_state(services, player);
    }
    if (ran > 0) {
        auto& counter = *services.pending_chunk_resyncs;
        std::uint64_t cur = counter.load(std::memory_order_acquire);
        while (!counter.compare_exchange_weak(cur, cur > ran ? cur - ran : 0,
                                              std::memory_order_acq_rel)) {
        }
    }
    return ran;
}

}  // namespace orvane::server
