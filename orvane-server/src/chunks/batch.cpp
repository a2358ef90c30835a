// Writing one chunk batch to a player's outbound queue, and the player's
// record of which chunks were sent to it and when.
#include <mutex>
#include <shared_mutex>

#include "orvane/server/chunks/stream.hpp"

namespace orvane::server {
namespace {
namespace cb = protocol::packets::play::clientbound;
}  // namespace

types::ChatComponent chunk_congestion_kick_reason(bool english) {
    return types::ChatComponent::from_legacy_str(
        english ? "§cNetwork congested: chunk sync timed out." : "§c网络连接拥塞，区块同步超时。");
}

std::vector<types::ChunkPos> send_preframed_chunk_batch(ConnectedPlayer& player,
                                                        std::optional<types::ChunkPos> view_centre,
                                                        const ChunkBatch& batch) {
    common::MutexLock send_guard(player.chunk_send_lock);
    std::vector<types::ChunkPos> sent;
    const auto kick = [&] { player.kick(chunk_congestion_kick_reason(player.english)); };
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

void record_loaded_chunks_sent(ConnectedPlayer& player,
                               const std::vector<types::ChunkPos>& positions, std::uint64_t stamp) {
    if (positions.empty()) return;
    auto g = player.loaded_chunks.lock();
    for (const auto& p : positions) g->insert_or_assign(p, stamp);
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
