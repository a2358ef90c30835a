// The sparse block canvas every built-in map is drawn on, with its fixtures
// (blocks that need a block entity, two cells or sealed fluids).
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/types/position.hpp"
#include "orvane/world/chunk.hpp"
#include "orvane/world/original_maps/numbers.hpp"

namespace orvane::world {
class World;
}

namespace orvane::world::original_maps::primitives {

using SignLines = std::span<const std::string_view, 4>;
struct BannerPattern {
    std::string_view code;
    std::uint8_t color = 0;
};

// Invariants: `blocks` never holds a state below 16, and nothing is stored
// outside y 0..255 except block entities recorded by the fixtures.
class MapCanvas {
public:
    using BlockMap = std::unordered_map<types::BlockPos, BlockState>;
    using EntityMap = std::unordered_map<types::BlockPos, ChunkBlockEntity>;

    explicit MapCanvas(std::uint8_t biome);

    const BlockMap& blocks() const { return blocks_; }
    const EntityMap& block_entities() const { return block_entities_; }
    std::uint8_t biome() const { return biome_; }

    void set(std::int32_t x, std::int32_t y, std::int32_t z, BlockState state);
    void set_pos(const types::BlockPos& p, BlockState state) { set(p.x, p.y, p.z, state); }
    void set_if_air(std::int32_t x, std::int32_t y, std::int32_t z, BlockState state);
    void fill(std::int32_t x1, std::int32_t y1, std::int32_t z1, std::int32_t x2, std::int32_t y2,
              std::int32_t z2, BlockState state);
    void clear_box(std::int32_t x1, std::int32_t y1, std::int32_t z1, std::int32_t x2,
                   std::int32_t y2, std::int32_t z2) {
        fill(x1, y1, z1, x2, y2, z2, 0);
    }
    BlockState get(std::int32_t x, std::int32_t y, std::int32_t z) const;
    BlockState get_pos(const types::BlockPos& p) const { return get(p.x, p.y, p.z); }
    bool empty() const { return blocks_.empty(); }

    // (lowest y, highest y); (255, 0) when empty.
    std::pair<std::int32_t, std::int32_t> y_bounds() const;
    // (min x, max x, min z, max z); the start values when empty.
    std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> xz_bounds() const;
    std::set<std::uint16_t> unique_block_ids() const;

    // One batch of every block and entity, the biome, then a full relight.
    void flush_to_world(World& world) const;

    // ---- fixtures ----
    void place_chest(const types::BlockPos& pos, std::uint8_t facing, bool ender);
    // Returns the head position.
    types::BlockPos place_bed(const types::BlockPos& pos, std::uint8_t facing);
    void place_wall_sign(const types::BlockPos& pos, std::uint8_t facing, SignLines lines);
    void place_standing_sign(const types::BlockPos& pos, std::uint8_t rotation, SignLines lines);
    void insert_sign_entity(const types::BlockPos& pos, SignLines lines);
    void place_standing_banner(const types::BlockPos& pos, std::uint8_t rotation,
                               std::uint8_t base_color, std::span<const BannerPattern> patterns);
    void place_flower_pot(const types::BlockPos& pos, std::string_view item, std::int32_t data);
    void place_floor_skull(const types::BlockPos& pos, std::uint8_t skull_type,
                           std::uint8_t rotation);
    void place_safe_water(std::int32_t x, std::int32_t y, std::int32_t z, BlockState floor);
    void place_sealed_lava(std::int32_t x, std::int32_t y, std::int32_t z, std::uint8_t glass,
                           BlockState seal);

    // Stores an entity as it is, replacing one at the same position.
    void record_block_entity(ChunkBlockEntity entity);

private:
    BlockMap blocks_;
    EntityMap block_entities_;
    std::uint8_t biome_;
};

// The text of a sign line as stored in its block entity: a JSON string literal.
std::string sign_line_json(std::string_view line);

}  // namespace orvane::world::original_maps::primitives
