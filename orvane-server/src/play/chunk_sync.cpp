// Re-centring a player's chunk view: unloads, the immediate batch, the
// stream for the rest, and the grace-aware block lookup of the movement checks.
#include "orvane/server/play/chunk_sync.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <span>

#include "orvane/common/scratch_lease.hpp"
#include "orvane/protocol/multiversion/preframe.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/chunks/view.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server::play::handler {

using namespace types::versions;
namespace {
namespace cb = protocol::packets::play::clientbound;

// A crossing's row of unloads as one entry, framed here for the player's
// protocol: the connection then copies bytes instead of boxing and encoding
// each unload. Nothing is queued when the row cannot be framed or does not
// fit whole; the caller then sends the unloads one by one.
bool send_unload_row(ConnectedPlayer& player, const std::vector<types::ChunkPos>& row) {
    // Kept per thread so that walking players don't allocate afresh at each crossing; both lists
    // are emptied first because they still hold the previous row.
    thread_local std::vector<PlayClientbound> packets;
    thread_local std::vector<const PlayClientbound*> refs;
    packets.clear();
    refs.clear();
    for (const auto& p : row) packets.emplace_back(cb::ChunkData{p.x, p.z, true, 0, {}});
    // The pointers are taken only once packets is complete. Growing a vector may move its
    // elements, so taking them inside the first loop could leave earlier pointers dangling.
    for (const auto& p : packets) refs.push_back(&p);
    auto bytes = protocol::multiversion::preframe_stateless_broadcast_batch(
        player.protocol_version, player.compression_threshold, refs);
    if (!bytes || player.closed.load(std::memory_order_acquire)) return false;
    // Each unload counts as one entry against the queue's bound, as when queued alone.
    OutboundPacket entry =
        OutboundPacket::preframed(std::move(*bytes), static_cast<std::uint32_t>(row.size()));
    // Any result but sent returns false with nothing queued, so a full queue isn't reported from
    // here. The caller retries the unloads singly and learns the exact reason from that.
    if (player.outbound.try_push(entry) != SendResult::sent) return false;
    player.consecutive_full.store(0, std::memory_order_release);
    return true;
}

// A crossing's lists. Walking players cross chunk edges often, so each thread
// keeps one set and reuses its room.
struct CrossingScratch {
    ViewDelta delta;
    std::vector<types::ChunkPos> unloaded;
    ChunkBatch batch;
    std::vector<types::ChunkPos> deferred;
    bool busy = false;

    // Empties the lists while the vectors keep their capacity, and leaves busy as it is.
    void clear() {
        delta.to_unload.clear();
        delta.to_load.clear();
        unloaded.clear();
        batch.clear();
        deferred.clear();
    }
};

}  // namespace

// The plain form: the centre chunk competes for the budget like the others, and the stream isn't
// asked to start over.
void sync_chunks_around_current_state(ChunkServices& services,
                                      const std::shared_ptr<ConnectedPlayer>& player) {
    sync_chunks_around_current_state_ext(services, player, false, false);
}

// Holds chunk_sync_lock from start to end, so two syncs of one player can't interleave their
// deltas and sends. The player's state lock is taken only in short scopes around reads and updates
// of the state, and is free while chunks are encoded and sent.
void sync_chunks_around_current_state_ext(ChunkServices& services,
                                          const std::shared_ptr<ConnectedPlayer>& player,
                                          bool send_centre_now, bool reset_stream) {
    if (!player) return;
    common::MutexLock sync(player->chunk_sync_lock);
    // Checked after the lock is gained, since the player may have started closing while this
    // thread waited for it.
    if (player->is_closing()) return;
    const std::string& world_name = player->world.unlocked();
    auto world = services.worlds ? services.worlds->get_world(world_name) : nullptr;
    if (!world || !services.cache) return;
    thread_local CrossingScratch shared;
    const common::ScratchLease lease(shared);
    CrossingScratch& scratch = *lease;
    types::ChunkPos centre;
    std::int32_t radius = 2;
    ViewDelta& delta = scratch.delta;
    {
        // Centre, radius and delta come from one read of the state, so all three describe the same
        // position and view distance.
        auto g = player->state.read();
        centre = chunk_of_position(g->location.x, g->location.z);
        radius = view_radius(g->view_distance);
        view_delta_into(*g, centre, radius, delta);
    }
    prune_player_chunk_stream_to_square(services, *player, centre, radius);
    const std::vector<types::ChunkPos>& to_unload = delta.to_unload;
    const std::vector<types::ChunkPos>& to_load = delta.to_load;
    // From 1.14 on, the batch call with the new centre is made even when there is no chunk to put
    // in it. Older protocols get the call only with chunks.
    const bool newer = player->protocol_version >= v1_14;

    if (!to_unload.empty()) {
        for (const auto& p : to_unload) world->touch_chunk(p.x, p.z);
        despawn_entities_in_unloading_chunks(services, player, world_name, to_unload);
        std::vector<types::ChunkPos>& unloaded = scratch.unloaded;
        unloaded.reserve(to_unload.size());
        bool congested = false;
        // The row goes out whole or not at all. With 17 unloads, success makes unloaded 17 long
        // and the loop below gets an empty span; failure leaves it empty and the loop starts at
        // the first chunk.
        if (send_unload_row(*player, to_unload)) unloaded = to_unload;
        for (const auto& p : std::span(to_unload).subspan(unloaded.size())) {
            const SendResult r = player->try_send(cb::ChunkData{p.x, p.z, true, 0, {}});
            if (r == SendResult::sent) {
                unloaded.push_back(p);
                continue;
            }
            // Only a full queue counts as congestion. Another failure also ends the loop, but is
            // left to the closing check further down.
            congested = r == SendResult::full;
            break;
        }
        {
            // Only chunks whose unload was queued leave the set, so it keeps matching what the
            // client has been told. After a failure at the fourth of ten, three are erased and
            // seven stay.
            auto g = player->state.lock();
            for (const auto& p : unloaded) g->loaded_chunks.erase(p);
        }
        remove_loaded_chunks_sent(*player, unloaded);
        // The kick waits until the unloads that did go out are recorded, then ends the sync before
        // any chunk is loaded.
        if (congested) {
            kick_for_chunk_congestion(*player, services.english, "chunk unload");
            return;
        }
        if (player->is_closing()) return;
    }

    if (to_load.empty()) {
        if (!to_unload.empty() && newer) send_preframed_chunk_batch(*player, centre, {});
    } else {
        const std::size_t budget = services.send_budget();
        ChunkBatch& batch = scratch.batch;
        batch.reserve(std::min(budget, to_load.size()));
        std::vector<types::ChunkPos>& deferred = scratch.deferred;
        std::size_t taken = 0;
        for (const auto& p : to_load) {
            ChunkWireFrames frames;
            // The centre is encoded on the spot and ignores the budget, so it can go out even with
            // a budget of 0. It still raises taken, which leaves one place fewer for the chunks
            // after it.
            if (send_centre_now && p == centre) {
                if (auto f = encode_chunk_wire_frames_impl(world_name, *world, *services.cache, p.x,
                                                           p.z, player->protocol_version,
                                                           player->compression_threshold))
                    frames = std::move(*f);
            } else if (taken < budget) {
                if (auto f = take_ready_or_cached_chunk(services, *player, world_name, *world, p.x,
                                                        p.z, player->protocol_version,
                                                        player->compression_threshold))
                    frames = std::move(*f);
            }
            // Only chunks with frames use up the budget. With a budget of 2 and chunks A, B, C, D
            // where B isn't ready, A and C fill the batch, while B and D are deferred.
            if (frames && !frames->empty()) {
                batch.emplace_back(p, std::move(frames));
                ++taken;
            } else {
                deferred.push_back(p);
            }
        }
        if (!batch.empty()) {
            const auto sent = send_preframed_chunk_batch(*player, centre, batch);
            if (!sent.empty()) {
                {
                    // Takes in what the call reports as sent, which need not be the whole batch.
                    auto g = player->state.lock();
                    g->loaded_chunks.insert(sent.begin(), sent.end());
                }
                record_loaded_chunks_sent(*player, sent, services.now_ms());
                // A block can change between encoding and the insert above, so this check runs
                // only after the sent chunks are in loaded_chunks.
                resend_chunks_changed_since_encoded(services, *player, world_name, *world, batch,
                                                    sent);
            }
        } else if (newer) {
            send_preframed_chunk_batch(*player, centre, {});
        }
        if (player->is_closing()) return;
        // With chunks left over, reset_stream is passed on to the queueing call. With none left, a
        // reset has nothing to queue and clears the stream instead.
        if (!deferred.empty()) {
            queue_player_chunk_stream(services, player, world_name, world, deferred, reset_stream);
        } else if (reset_stream) {
            clear_player_chunk_stream(services, *player);
        }
    }
    // Comes last, when loaded_chunks is up to date. The early returns above skip it, and the
    // callback may be unset.
    if (services.sync_viewer_tracking) services.sync_viewer_tracking(player);
}

// Clamps the ping to 50 to 600 ms and adds 200, so a known ping gives 250 to 800: 20 becomes 250,
// 100 becomes 300, 900 becomes 800. An unknown ping is treated like one of 100.
std::uint64_t ChunkGraceBlockLookup::grace_for_ping(std::optional<std::uint32_t> ping_ms) {
    if (!ping_ms) return 300;
    return std::clamp<std::uint64_t>(*ping_ms, 50, 600) + 200;
}

// Looks only at the newest stamp, read without a lock: once that one is past its grace, older ones
// are too. Callers check player_ for null first.
bool ChunkGraceBlockLookup::all_past_grace() const {
    return past_grace(player_->newest_chunk_stamp.load(std::memory_order_acquire));
}

bool ChunkGraceBlockLookup::is_chunk_loaded(std::string_view world,
                                            const types::BlockPos& pos) const {
    // Another world's chunks never count, loaded or not: its name is compared once, here.
    if (world != inner_.world_name() || !inner_.own_chunk_loaded(pos)) return false;
    // Without a player there are no send times to weigh, so the world's own answer stands.
    if (!player_) return true;
    if (all_past_grace()) return true;
    // The shift rounds down for negative positions too: block -1 lies in chunk -1, where a
    // division by 16 would give 0.
    const types::ChunkPos c{pos.x >> 4, pos.z >> 4};
    auto g = player_->loaded_chunks.read();
    // Most moves come long after the last chunk went out: then every chunk is past its grace.
    if (past_grace(g->newest_stamp())) return true;
    const std::uint64_t* sent = g->find_stamp(c);
    // A chunk without a stamp counts as loaded; only a recent send holds the answer back.
    return !sent || past_grace(*sent);
}

// Gives an empty stamp while some chunk is within its grace. Until then is_chunk_loaded can turn
// from false to true by time alone, with no block changed, so the world's stamp would not cover
// its answers.
world::BlocksStamp ChunkGraceBlockLookup::blocks_stamp(std::string_view world) const {
    if (world != inner_.world_name()) return {};
    if (player_ && !all_past_grace()) {
        auto g = player_->loaded_chunks.read();
        if (!past_grace(g->newest_stamp())) return {};
    }
    return inner_.own_blocks_stamp();
}

// Fills out with the blocks and loaded with one flag per chunk column, then clears the flags of
// columns still within their grace. The blocks themselves are left as sampled.
bool ChunkGraceBlockLookup::sample_box_and_chunks(std::string_view world, std::int32_t min_x,
                                                  std::int32_t min_y, std::int32_t min_z,
                                                  std::size_t size_x, std::size_t size_y,
                                                  std::size_t size_z, std::uint16_t* out,
                                                  std::size_t out_len, bool* loaded,
                                                  std::size_t loaded_len) const {
    if (world != inner_.world_name()) {
        // Another world's blocks, with none of its chunks counted as loaded.
        if (!inner_.sample_box_and_chunks(world, min_x, min_y, min_z, size_x, size_y, size_z, out,
                                          out_len, loaded, loaded_len))
            return false;
        std::fill_n(loaded, world::BoxColumns::of(min_x, min_z, size_x, size_z).count(), false);
        return true;
    }
    if (!inner_.own_sample_box_and_chunks(min_x, min_y, min_z, size_x, size_y, size_z, out, out_len,
                                          loaded, loaded_len))
        return false;
    if (!player_ || all_past_grace()) return true;
    auto g = player_->loaded_chunks.read();
    if (past_grace(g->newest_stamp())) return true;
    const auto cols = world::BoxColumns::of(min_x, min_z, size_x, size_z);
    std::size_t i = 0;
    for (std::size_t dx = 0; dx < cols.count_x; ++dx) {
        // The index i runs through z first, so it equals dx * count_z + dz: with count_z 3, column
        // (1, 2) is flag 5. It advances in the loop header, so the continue below can't put it out
        // of step.
        for (std::size_t dz = 0; dz < cols.count_z; ++dz, ++i) {
            // Flags only ever go from true to false here; a column the world lacks stays unloaded.
            if (!loaded[i]) continue;
            // The column of the corner is_chunk_loaded would be asked at.
            const auto x =
                static_cast<std::int32_t>((cols.x0 + static_cast<std::int64_t>(dx)) * 16);
            const auto z =
                static_cast<std::int32_t>((cols.z0 + static_cast<std::int64_t>(dz)) * 16);
            // Shifting the corner back gives the chunk position: column -2 starts at block -32,
            // and -32 >> 4 is -2. The product above is formed in 64 bits because times 16 could
            // overflow 32.
            const std::uint64_t* sent = g->find_stamp(types::ChunkPos{x >> 4, z >> 4});
            loaded[i] = !sent || past_grace(*sent);
        }
    }
    return true;
}

}  // namespace orvane::server::play::handler
