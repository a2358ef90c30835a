// What clients of 1.13 and later need of the world around a block: their block
// states hold the connections, shapes and other halves that 1.8 clients work
// out themselves. The server hands the translator a reader of the world.
#pragma once

#include <cstdint>

namespace orvane::protocol::multiversion {

// A cell of a sampled box that lies in a chunk the reader has not loaded.
inline constexpr std::uint16_t kUnknownBlock = 0xFFFF;

class NeighbourBlocks {
public:
    virtual ~NeighbourBlocks() = default;
    // The 1.8 states of the box, y outermost, then z, then x, into `out` (size_x * size_y *
    // size_z entries); kUnknownBlock where the chunk is not loaded.
    virtual void sample(std::int32_t min_x, std::int32_t min_y, std::int32_t min_z,
                        std::uint32_t size_x, std::uint32_t size_y, std::uint32_t size_z,
                        std::uint16_t* out) const = 0;
};

// Whether a 1.8 block's modern state depends on its horizontal neighbours: the blocks a
// column's edge must be told again once the column beside it has arrived.
bool joins_horizontal_neighbours(std::uint16_t state);

}  // namespace orvane::protocol::multiversion
