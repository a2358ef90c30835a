// Small helpers shared by the import tool's sources.
#pragma once

#include <array>
#include <cstdint>

#include "orvane/world/map_importer.hpp"
#include "orvane/world/original_maps/numbers.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world::map_importer::detail {

using original_maps::clamp_i64;
using original_maps::emod;
using original_maps::floor_i32;
using original_maps::round_i32;

inline BlockPos pos(std::int64_t x, std::int64_t y, std::int64_t z) {
    return {clamp_i64(x), clamp_i64(y), clamp_i64(z)};
}

// The import world holds every stored chunk once prewarmed, so a chunk that is
// not loaded is absent on disk too: it reads as air without asking the disk.
inline std::uint16_t block_at(World& w, const BlockPos& p) {
    return w.get_block_if_loaded(p).value_or(0);
}

inline std::uint16_t id_at(World& w, std::int64_t x, std::int64_t y, std::int64_t z) {
    if (y < 0 || y > 255) return 0;
    return static_cast<std::uint16_t>(block_at(w, pos(x, y, z)) >> 4);
}

// Solid in the import tool's sense: not a passable block.
inline bool is_solid_id(std::uint16_t id) {
    return !is_passable(id);
}

inline std::array<BlockPos, 4> side_neighbours(const BlockPos& c) {
    return {c.offset(1, 0, 0), c.offset(-1, 0, 0), c.offset(0, 0, 1), c.offset(0, 0, -1)};
}

// dx outer, dz inner, keeping dx * dx + dz * dz <= r * r.
template <class F>
void disc(int r, F&& f) {
    for (int dx = -r; dx <= r; ++dx)
        for (int dz = -r; dz <= r; ++dz)
            if (dx * dx + dz * dz <= r * r) f(dx, dz);
}

// Sort ascending by (y, x, z).
inline bool yxz_less(const BlockPos& a, const BlockPos& b) {
    if (a.y != b.y) return a.y < b.y;
    if (a.x != b.x) return a.x < b.x;
    return a.z < b.z;
}

}  // namespace orvane::world::map_importer::detail
