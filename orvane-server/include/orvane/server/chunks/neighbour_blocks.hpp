// The world a player is in, as its translator reads it around changed blocks,
// and the column edges told again once the column beside them has arrived.
#pragma once

#include <memory>
#include <vector>

#include "orvane/protocol/multiversion/neighbour_blocks.hpp"
#include "orvane/types/position.hpp"

namespace orvane::world {
class WorldManager;
}

namespace orvane::server {

class ConnectedPlayer;

// Reads the world the player is in when asked; a chunk not in memory is never loaded.
class PlayerWorldBlocks final : public protocol::multiversion::NeighbourBlocks {
public:
    PlayerWorldBlocks(std::shared_ptr<const world::WorldManager> worlds,
                      std::weak_ptr<const ConnectedPlayer> player)
        : worlds_(std::move(worlds)), player_(std::move(player)) {}
    void sample(std::int32_t min_x, std::int32_t min_y, std::int32_t min_z, std::uint32_t size_x,
                std::uint32_t size_y, std::uint32_t size_z, std::uint16_t* out) const override;

private:
    std::shared_ptr<const world::WorldManager> worlds_;
    std::weak_ptr<const ConnectedPlayer> player_;
};

// A column arrives alone: the client of 1.13 or later is told again the blocks on both sides
// of each edge it shares with a column the client already holds (`held`), which join their
// horizontal neighbours, so that its translator states them with both sides.
void send_chunk_seams(ConnectedPlayer& player, const std::vector<types::ChunkPos>& arrived,
                      const std::vector<types::ChunkPos>& held);

}  // namespace orvane::server
