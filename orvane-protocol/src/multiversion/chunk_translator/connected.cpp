// Blocks that join their horizontal neighbours: fences and panes, walls, fence
// gates, stairs, chests, redstone wire and tripwire, read inside one column.
#include "chunk_translator/connected_rules.hpp"

namespace orvane::protocol::multiversion::chunk {
namespace {

struct Col {
    const ParsedColumn& column;
    std::optional<std::uint16_t> at(int x, int y, int z) const {
        if (x < 0 || y < 0 || z < 0) return std::nullopt;
        return block_at(column, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                        static_cast<std::uint32_t>(z));
    }
};

}  // namespace

std::optional<std::uint16_t> connected_block_state(const ParsedColumn& column, std::uint32_t ux,
                                                   std::uint32_t uy, std::uint32_t uz,
                                                   std::uint16_t state, std::int32_t protocol) {
    return rules::connected(Col{column}, static_cast<int>(ux), static_cast<int>(uy),
                            static_cast<int>(uz), state, protocol);
}

}  // namespace orvane::protocol::multiversion::chunk
