// Per-player chunk streaming: the queue of chunk positions a player still
// needs (nearest first), encoded ahead on the chunk load pool and sent on each
// tick within the send budget, as pre-framed packets between batch markers.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/player.hpp"
#include "orvane/world/chunk_pos_set.hpp"

namespace orvane::server {

// Frames per chunk position, kept beside a ChunkPosSet in the same order: a
// crossing's row that the cache serves the lookahead enters and leaves with
// no node to allocate and free for each position.
class HeldChunkFramesMap {
public:
    bool empty() const { return frames_.empty(); }
    std::size_t size() const { return frames_.size(); }
    // Walks the positions held, in the order of their frames.
    world::ChunkPosSet::const_iterator begin() const { return keys_.begin(); }
    world::ChunkPosSet::const_iterator end() const { return keys_.end(); }
    // The frames held for `p`, or null.
    HeldChunkFrames* find(types::ChunkPos p) {
        const std::size_t i = keys_.index_of(p);
        return i == frames_.size() ? nullptr : &frames_[i];
    }
    void insert_or_assign(types::ChunkPos p, HeldChunkFrames frames) {
        if (keys_.insert(p))
            frames_.push_back(std::move(frames));
        else
            frames_[keys_.index_of(p)] = std::move(frames);
    }
    std::size_t erase(types::ChunkPos p) {
        const std::size_t i = keys_.index_of(p);
        if (i == frames_.size()) return 0;
        keys_.erase(p);
        // The set moved its last position into place i: the frames follow.
        if (i + 1 != frames_.size()) frames_[i] = std::move(frames_.back());
        frames_.pop_back();
        return 1;
    }
    void clear() {
        keys_.clear();
        frames_.clear();
    }

private:
    world::ChunkPosSet keys_;
    std::vector<HeldChunkFrames> frames_;  // frames_[i] belongs to the set's i-th position
};

// One player's stream. The player record holds the strong reference, stream
// jobs weak ones. Every field is guarded by `mutex`, which is held only for
// bookkeeping: never while encoding, looking up the cache or sending.
class ChunkStreamQueue {
public:
    common::RankedMutex mutex{ranks::chunk_stream};
    std::string world_name;               // the world the positions belong to
    std::deque<types::ChunkPos> pending;  // still to be sent, front first
    // Flat sets: a crossing queues a row of positions and the stream takes them
    // again soon after, with no node to allocate and free for each one.
    world::ChunkPosSet queued;     // wanted; a position enters pending only with queued
    world::ChunkPosSet in_flight;  // a stream job is on the pool for it
    std::unordered_map<types::ChunkPos, ChunkWireFrames> ready;  // encoded, waiting to be sent
    // Frames the cache served the lookahead for queued positions: the flush
    // sends them as its own cache hits while they show the chunk's revision,
    // instead of looking the cache up again.
    HeldChunkFramesMap cached;
    // Positions whose storage read failed: not submitted again before the instant.
    std::unordered_map<types::ChunkPos, Clock::time_point> retry_at;
    // Bumped by every reset and clear; stale job results are dropped.
    std::uint64_t generation = 0;
    // Columns the client holds that kept changing while they were sent again:
    // the next pass sends them once more. Kept over a reset in the same world,
    // as the client keeps its columns then.
    std::string resend_world;
    world::ChunkPosSet resend;

    // Whether a pass has anything to do for the player.
    bool wanted() const { return !pending.empty() || !resend.empty(); }

    void clear_all() {
        pending.clear();
        queued.clear();
        in_flight.clear();
        ready.clear();
        cached.clear();
        retry_at.clear();
        ++generation;
    }
};

// Drops the positions `drop` picks from a ChunkPosSet or a HeldChunkFramesMap.
// Walked from the back: an erase moves the last position into the hole, and
// that one was already looked at.
template <class Positions, class Pred>
void erase_positions_if(Positions& set, const Pred& drop) {
    for (std::size_t i = set.size(); i-- > 0;) {
        const types::ChunkPos p = *(set.begin() + static_cast<std::ptrdiff_t>(i));
        if (drop(p)) set.erase(p);
    }
}

using ChunkBatch = std::vector<std::pair<types::ChunkPos, ChunkWireFrames>>;

// The player's stream, created on first use.
std::shared_ptr<ChunkStreamQueue> chunk_stream_of(ConnectedPlayer& player);

// Appends positions in send order (a position already queued keeps its place);
// reset, or another world, empties the stream first. Starts encoding ahead.
void queue_player_chunk_stream(ChunkServices& services,
                               const std::shared_ptr<ConnectedPlayer>& player,
                               const std::string& world_name,
                               const std::shared_ptr<world::World>& world,
                               const std::vector<types::ChunkPos>& positions, bool reset);
void clear_player_chunk_stream(ChunkServices& services, ConnectedPlayer& player);
// Keeps only pending, queued and ready positions inside `keep`.
void prune_player_chunk_stream(ChunkServices& services, ConnectedPlayer& player,
                               const std::unordered_set<types::ChunkPos>& keep);
// The same, keeping the positions of chunks_in_radius(centre, radius).
void prune_player_chunk_stream_to_square(ChunkServices& services, ConnectedPlayer& player,
                                         types::ChunkPos centre, std::int32_t radius);
// The stream's ready frames for the position (it then leaves the stream), else the cache's.
std::optional<ChunkWireFrames> take_ready_or_cached_chunk(ChunkServices& services,
                                                          ConnectedPlayer& player,
                                                          const std::string& world_name,
                                                          world::World& world, std::int32_t x,
                                                          std::int32_t z, std::int32_t protocol,
                                                          std::int32_t threshold);
void submit_chunk_stream_lookahead(ChunkServices& services,
                                   const std::shared_ptr<ConnectedPlayer>& player,
                                   const std::string& world_name,
                                   const std::shared_ptr<world::World>& world);

// The tick's send phase.
void flush_pending_chunk_streams_with_snapshot(
    ChunkServices& services, const std::vector<std::shared_ptr<ConnectedPlayer>>& players);
// The tick's delayed-resync phase; returns how many resyncs ran.
std::size_t flush_due_chunk_resyncs_with_snapshot(
    ChunkServices& services, Instant now,
    const std::vector<std::shared_ptr<ConnectedPlayer>>& players);

// Writes one batch: the optional view centre, the start marker, every frame,
// the finished marker. Returns the positions whose frames were all queued. A
// full queue kicks the player with the chunk congestion text.
std::vector<types::ChunkPos> send_preframed_chunk_batch(ConnectedPlayer& player,
                                                        std::optional<types::ChunkPos> view_centre,
                                                        const ChunkBatch& batch);
// Whether the chunk changed after its frames were encoded. A chunk no longer
// in memory counts as unchanged: a change would have loaded it.
bool chunk_changed_since_encoded(world::World& world, types::ChunkPos pos,
                                 const ChunkWireFrames& frames);
// Once the player counts as a viewer of the sent chunks (in its loaded chunks
// and its world), sends again, freshly encoded, those that changed after their
// frames were encoded: such a change was broadcast before the player saw the
// chunk, and the client drops a block change for a chunk it lacks. A few
// rounds at most; a column still changed after them is left to the next
// pass of the player's stream. Returns how many columns went out again.
std::size_t resend_chunks_changed_since_encoded(ChunkServices& services, ConnectedPlayer& player,
                                                const std::string& world_name, world::World& world,
                                                const ChunkBatch& batch,
                                                const std::vector<types::ChunkPos>& sent);
// "§cNetwork congested: chunk sync timed out." or its Chinese form.
types::ChatComponent chunk_congestion_kick_reason(bool english);
// Kicks the player with that reason, logging who and during what (the step of the sync).
void kick_for_chunk_congestion(ConnectedPlayer& player, bool english, std::string_view during);

void record_loaded_chunks_sent(ConnectedPlayer& player,
                               const std::vector<types::ChunkPos>& positions, std::uint64_t stamp);
void remove_loaded_chunks_sent(ConnectedPlayer& player,
                               const std::vector<types::ChunkPos>& positions);
void clear_loaded_chunks_sent(ConnectedPlayer& player);

}  // namespace orvane::server
