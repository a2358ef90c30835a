// The canonical text and SHA-256 digest of a canvas's blocks.
#include <algorithm>
#include <iterator>
#include <tuple>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::original_maps {

std::string canonical_block_lines(const MapCanvas& canvas, std::int32_t max_y) {
    std::vector<std::pair<types::BlockPos, BlockState>> blocks;
    blocks.reserve(canvas.blocks().size());
    for (const auto& entry : canvas.blocks())
        if (entry.first.y <= max_y) blocks.push_back(entry);
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.x, a.first.y, a.first.z) <
               std::tie(b.first.x, b.first.y, b.first.z);
    });
    std::string out;
    out.reserve(blocks.size() * 16);
    for (const auto& [p, s] : blocks)
        fmt::format_to(std::back_inserter(out), "{} {} {} {}\n", p.x, p.y, p.z, s);
    return out;
}

std::string canonical_digest(const MapCanvas& canvas, std::int32_t max_y) {
    const std::string text = canonical_block_lines(canvas, max_y);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) fmt::format_to(std::back_inserter(hex), "{:02x}", md[i]);
    return hex;
}

// The lobby lies above every block of the arena, so the arena's own blocks
// are exactly those up to its highest one.
std::string arena_digest(const BuiltArenaWorld& world) {
    return canonical_digest(world.canvas, world.max_arena_y);
}

std::size_t arena_block_count(const BuiltArenaWorld& world) {
    std::size_t n = 0;
    for (const auto& entry : world.canvas.blocks()) n += entry.first.y <= world.max_arena_y ? 1 : 0;
    return n;
}

}  // namespace orvane::world::original_maps
