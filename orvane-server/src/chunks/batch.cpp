// Writing one chunk batch to a player's outbound queue, and the player's
// record of which chunks were sent to it and when.
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "orvane/common/log.hpp"
#include "orvane/server/chunks/neighbour_blocks.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "orvane/world/world.hpp"
#include "texts.hpp"

namespace orvane::server {

using namespace types::versions;
namespace {
namespace cb = protocol::packets::play::clientbound;
// The player's other congestion kicks are logged under this target too.
constexpr common::log::Logger logger{"orvane_server::player"};
}  // namespace

types::ChatComponent chunk_congestion_kick_reason(bool english) {
    const auto language = texts::language_of(english);
    return types::ChatComponent::from_legacy_str(
        texts::text("game.network_congested_chunk_sync").in(language));
}

void kick_for_chunk_congestion(ConnectedPlayer& player, bool english, std::string_view during) {
    // Only the client sees the reason: without the line the player just vanishes from the log.
    if (!player.is_closing())
        logger.warn("outbound queue full during chunk sync; disconnecting stalled client",
                    {{"player", player.name()}, {"during", during}});
    player.kick(chunk_congestion_kick_reason(english));
}

std::vector<types::ChunkPos> send_preframed_chunk_batch(ConnectedPlayer& player,
                                                        std::optional<types::ChunkPos> view_centre,
                                                        const ChunkBatch& batch) {
    common::MutexLock send_guard(player.chunk_send_lock);
    std::vector<types::ChunkPos> sent;
    const auto kick = [&] { kick_for_chunk_congestion(player, player.english, "chunk batch"); };
    if (view_centre) {
        const SendResult r =
            player.try_send(cb::SetChunkCacheCenter{view_centre->x, view_centre->z});
        if (r == SendResult::full) {
            kick();
            return sent;
        }
        if (r == SendResult::closed) return sent;
    }
    if (batch.empty()) return sent;
    const SendResult start = player.try_send(cb::ChunkBatchStart{});
    if (start == SendResult::full) {
        kick();
        return sent;
    }
    if (start == SendResult::closed) return sent;
    bool congested = false;
    sent.reserve(batch.size());
    for (const auto& [pos, frames] : batch) {
        bool complete = true;
        for (const auto& frame : *frames) {
            if (player.is_closing()) return sent;
            const SendResult r = player.try_send_preframed(frame);
            if (r == SendResult::closed) return sent;
            if (r == SendResult::full) {
                congested = true;
                complete = false;
                break;
            }
        }
        if (!complete) break;
        sent.push_back(pos);
    }
    const SendResult fin =
        player.try_send(cb::ChunkBatchFinished{static_cast<std::int32_t>(sent.size())});
    if (congested || fin == SendResult::full) kick();
    return sent;
}

bool chunk_changed_since_encoded(world::World& world, types::ChunkPos pos,
                                 const ChunkWireFrames& frames) {
    if (!frames) return false;
    const std::optional<std::uint64_t> now = world.get_chunk_revision(pos.x, pos.z);
    return now && *now != frames->revision;
}

namespace {

// Leaves the columns to the next pass of the player's stream.
void defer_resends(ChunkServices& services, ConnectedPlayer& player, const std::string& world_name,
                   const ChunkBatch& stale) {
    if (player.is_closing()) return;
    auto stream = chunk_stream_of(player);
    common::MutexLock g(stream->mutex);
    if (stream->resend_world != world_name) {
        stream->resend.clear();
        stream->resend_world = world_name;
    }
    for (const auto& [p, _] : stale) stream->resend.insert(p);
    set_stream_pending(services, player, true);
    // The player left meanwhile and its tear-down may have found the stream
    // still idle: nothing may stay counted.
    if (player.is_closing()) {
        stream->clear_all();
        stream->resend.clear();
        set_stream_pending(services, player, false);
    }
}

}  // namespace

std::size_t resend_chunks_changed_since_encoded(ChunkServices& services, ConnectedPlayer& player,
                                                const std::string& world_name, world::World& world,
                                                const ChunkBatch& batch,
                                                const std::vector<types::ChunkPos>& sent) {
    // Each round needs a change inside its own short window. A chunk changed
    // that often waits for the next pass: a block change told while the last
    // round was being encoded went out ahead of frames that lack it.
    constexpr int kRounds = 3;
    if (!services.cache || sent.empty()) return 0;
    // The sent positions are the batch's first ones, in its order.
    ChunkBatch stale;
    for (std::size_t i = 0; i < sent.size() && i < batch.size(); ++i) {
        if (chunk_changed_since_encoded(world, batch[i].first, batch[i].second))
            stale.emplace_back(batch[i].first, nullptr);
    }
    std::size_t resent = 0;
    for (int round = 0; !stale.empty(); ++round) {
        if (round == kRounds) {
            defer_resends(services, player, world_name, stale);
            break;
        }
        ChunkBatch fresh;
        fresh.reserve(stale.size());
        for (const auto& [p, _] : stale) {
            auto frames = encode_chunk_wire_frames_impl(world_name, world, *services.cache, p.x,
                                                        p.z, player.protocol_version,
                                                        player.compression_threshold);
            if (frames && *frames && !(*frames)->empty()) fresh.emplace_back(p, std::move(*frames));
        }
        if (fresh.empty() || player.is_closing()) break;
        const std::vector<types::ChunkPos> out =
            send_preframed_chunk_batch(player, std::nullopt, fresh);
        resent += out.size();
        stale.clear();
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (chunk_changed_since_encoded(world, fresh[i].first, fresh[i].second))
                stale.emplace_back(fresh[i].first, nullptr);
        }
    }
    return resent;
}

void record_loaded_chunks_sent(ConnectedPlayer& player,
                               const std::vector<types::ChunkPos>& positions, std::uint64_t stamp) {
    if (positions.empty()) return;
    const bool seams = player.protocol_version >= v1_13 && player.neighbour_blocks;
    // Only the arrived columns' neighbours matter to the seams, so only those are read.
    std::vector<types::ChunkPos> held;
    {
        auto g = player.loaded_chunks.lock();
        if (stamp > player.newest_chunk_stamp.load(std::memory_order_relaxed))
            player.newest_chunk_stamp.store(stamp, std::memory_order_release);
        for (const auto& p : positions) g->insert_or_assign(p, stamp);
        if (seams) {
            for (const auto& p : positions)
                for (const auto& [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    if (const types::ChunkPos n{p.x + dx, p.z + dz}; g->contains(n))
                        held.push_back(n);
        }
    }
    if (seams) send_chunk_seams(player, positions, held);
}

void remove_loaded_chunks_sent(ConnectedPlayer& player,
                               const std::vector<types::ChunkPos>& positions) {
    if (positions.empty()) return;
    auto g = player.loaded_chunks.lock();
    for (const auto& p : positions) g->erase(p);
}

void clear_loaded_chunks_sent(ConnectedPlayer& player) {
    auto g = player.loaded_chunks.lock();
    g->clear();
}

}  // namespace orvane::server
