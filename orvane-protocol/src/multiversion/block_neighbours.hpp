// Block changes translated with the blocks around them (clients 393 and later).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orvane/protocol/multiversion/neighbour_blocks.hpp"
#include "orvane/types/position.hpp"

namespace orvane::protocol::multiversion::detail {

struct BlockStateAt {
    types::BlockPos pos;
    std::uint16_t state = 0;
};
struct WireChange {
    types::BlockPos pos;
    std::int32_t wire = 0;
};

// The wire state of each change, in order, with the world's blocks around it (the changes
// themselves as told); then the neighbours, other than the changes, whose state reads a
// changed block, with their states as they are now.
void translate_changes_with_neighbours(const NeighbourBlocks& world, std::int32_t protocol,
                                       std::span<const BlockStateAt> changes,
                                       std::vector<std::int32_t>& wires,
                                       std::vector<WireChange>& followers);

}  // namespace orvane::protocol::multiversion::detail
