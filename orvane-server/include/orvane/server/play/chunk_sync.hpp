// Chunk view synchronisation: bringing the chunks a client holds in line with
// where the server believes the player stands, and the anticheat's world view
// that treats freshly sent chunks as not yet loaded for a short grace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "orvane/server/anticheat_bridge/block_lookup.hpp"
#include "orvane/server/chunks/services.hpp"

namespace orvane::server {
class ConnectedPlayer;
}

namespace orvane::server::play::handler {

// Unloads chunks that left the view (despawning what stood in them), sends
// the ready ones at once, queues the rest and re-syncs what the player tracks.
// Teleports pass true, true; every other caller false, false.
void sync_chunks_around_current_state_ext(ChunkServices& services,
                                          const std::shared_ptr<ConnectedPlayer>& player,
                                          bool send_centre_now, bool reset_stream);
void sync_chunks_around_current_state(ChunkServices& services,
                                      const std::shared_ptr<ConnectedPlayer>& player);

// The movement checks' view of the world: like SingleWorldBlockLookup, but a
// chunk sent less than `grace_ms` ago does not count as loaded yet.
class ChunkGraceBlockLookup final : public world::BlockLookup {
public:
    // Lives for one move's checks: the player (may be null) outlives it.
    ChunkGraceBlockLookup(anticheat_bridge::SingleWorldBlockLookup inner,
                          const ConnectedPlayer* player, std::uint64_t now_ms,
                          std::uint64_t grace_ms)
        : inner_(std::move(inner)), player_(player), now_ms_(now_ms), grace_ms_(grace_ms) {}

    std::uint16_t get_block(std::string_view world, const types::BlockPos& pos) const override {
        return inner_.get_block(world, pos);
    }
    bool is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const override;
    void sample_box(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                    std::int32_t min_z, std::size_t size_x, std::size_t size_y, std::size_t size_z,
                    std::uint16_t* out, std::size_t out_len) const override {
        inner_.sample_box(world, min_x, min_y, min_z, size_x, size_y, size_z, out, out_len);
    }
    // One read of the player's sent chunks for all the box's columns.
    bool sample_box_and_chunks(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                               std::int32_t min_z, std::size_t size_x, std::size_t size_y,
                               std::size_t size_z, std::uint16_t* out, std::size_t out_len,
                               bool* loaded, std::size_t loaded_len) const override;
    // The world's, while every chunk the player was sent is past its grace: the
    // answers are then the world's own.
    world::BlocksStamp blocks_stamp(std::string_view world) const override;

    // clamp(ping, 50, 600) + 200 when the ping is known, else 300.
    static std::uint64_t grace_for_ping(std::optional<std::uint32_t> ping_ms);

private:
    bool past_grace(std::uint64_t sent_ms) const {
        return (now_ms_ > sent_ms ? now_ms_ - sent_ms : 0) >= grace_ms_;
    }
    // Every chunk the player was sent is past its grace, by the stamp kept beside them; a
    // player (not null) whose latest chunks are young still needs the lock.
    bool all_past_grace() const;

    anticheat_bridge::SingleWorldBlockLookup inner_;
    const ConnectedPlayer* player_;
    std::uint64_t now_ms_;
    std::uint64_t grace_ms_;
};

}  // namespace orvane::server::play::handler
