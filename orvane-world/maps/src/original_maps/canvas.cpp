// MapCanvas: single writes, boxes, bounds, and the flush into a World.
#include "orvane/world/original_maps/canvas.hpp"

#include <algorithm>
#include <limits>

#include "orvane/world/world.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

bool y_in_range(std::int64_t y) {
    return y >= 0 && y <= 255;
}

}  // namespace

MapCanvas::MapCanvas(std::uint8_t biome) : biome_(biome) {
    blocks_.reserve(65536);
}

// Writes outside y 0 to 255 are dropped silently. Any block entity in the cell goes as well, so
// chest or sign data cannot outlive its block; a fixture must therefore set its block before it
// records its entity.
void MapCanvas::set(std::int32_t x, std::int32_t y, std::int32_t z, BlockState state) {
    if (!y_in_range(y)) return;
    const types::BlockPos p{x, y, z};
    if (!block_entities_.empty()) block_entities_.erase(p);
    // States below 16 have block id 0 whatever their metadata. They are erased, not stored, so a
    // missing entry means air.
    if (state < 16) {
        blocks_.erase(p);
    } else {
        blocks_.insert_or_assign(p, state);
    }
}

void MapCanvas::set_if_air(std::int32_t x, std::int32_t y, std::int32_t z, BlockState state) {
    // Presence alone is a sufficient test, since set stores no air.
    if (blocks_.contains({x, y, z})) return;
    if (!y_in_range(y)) return;
    set(x, y, z, state);
}

void MapCanvas::fill(std::int32_t x1, std::int32_t y1, std::int32_t z1, std::int32_t x2,
                     std::int32_t y2, std::int32_t z2, BlockState state) {
    // Corners may come in either order. Clamping y first means that a box from -10 to 300 visits
    // only 0 to 255, and a box wholly outside visits nothing. The 64-bit counters let a loop end
    // even when its upper corner is the largest int32.
    const std::int64_t xa = std::min(x1, x2), xb = std::max(x1, x2);
    const std::int64_t ya = std::max<std::int64_t>(std::min(y1, y2), 0);
    const std::int64_t yb = std::min<std::int64_t>(std::max(y1, y2), 255);
    const std::int64_t za = std::min(z1, z2), zb = std::max(z1, z2);
    for (std::int64_t x = xa; x <= xb; ++x)
        for (std::int64_t y = ya; y <= yb; ++y)
            for (std::int64_t z = za; z <= zb; ++z)
                set(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                    static_cast<std::int32_t>(z), state);
}

BlockState MapCanvas::get(std::int32_t x, std::int32_t y, std::int32_t z) const {
    auto it = blocks_.find({x, y, z});
    return it == blocks_.end() ? 0 : it->second;
}

// An empty canvas gives {255, 0}, with the low bound above the high one.
std::pair<std::int32_t, std::int32_t> MapCanvas::y_bounds() const {
    std::int32_t lo = 255, hi = 0;
    for (const auto& [p, s] : blocks_) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    return {lo, hi};
}

// An empty canvas gives inverted bounds here as well, each minimum at the int32 maximum and each
// maximum at the int32 minimum, so check for emptiness before computing a width.
std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> MapCanvas::xz_bounds() const {
    std::int32_t min_x = std::numeric_limits<std::int32_t>::max();
    std::int32_t max_x = std::numeric_limits<std::int32_t>::min();
    std::int32_t min_z = min_x, max_z = max_x;
    for (const auto& [p, s] : blocks_) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_z = std::min(min_z, p.z);
        max_z = std::max(max_z, p.z);
    }
    return {min_x, max_x, min_z, max_z};
}

std::set<std::uint16_t> MapCanvas::unique_block_ids() const {
    std::set<std::uint16_t> ids;
    for (const auto& [p, s] : blocks_) ids.insert(static_cast<std::uint16_t>(s >> 4));
    return ids;
}

// Sends stored blocks only, so air on the canvas clears nothing in the world. Lighting comes last
// because it depends on the blocks being in place.
void MapCanvas::flush_to_world(World& world) const {
    std::vector<BlockChange> changes;
    changes.reserve(blocks_.size());
    for (const auto& [p, s] : blocks_) changes.push_back({p, s});
    std::vector<BlockEntityChange> entities;
    entities.reserve(block_entities_.size());
    for (const auto& [p, e] : block_entities_) entities.push_back({p, e});
    (void)world.set_blocks_and_entities_batch(changes, entities);
    world.fill_biome(biome_);
    world.recalculate_all_lighting();
}

void MapCanvas::record_block_entity(ChunkBlockEntity entity) {
    // The position is copied out before entity is moved from. A second record for the same cell
    // replaces the first.
    const types::BlockPos p{entity.x, entity.y, entity.z};
    block_entities_.insert_or_assign(p, std::move(entity));
}

}  // namespace orvane::world::original_maps::primitives
