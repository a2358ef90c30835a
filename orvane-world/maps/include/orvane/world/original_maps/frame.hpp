// A team-local frame: local coordinates, directions and pillar axes turned
// into world positions and block metadata, and the yaws of local directions.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "orvane/types/position.hpp"
#include "orvane/world/original_maps/canvas.hpp"

namespace orvane::world::original_maps::primitives {

enum class LocalDir : std::uint8_t { PosX = 0, NegX = 1, PosZ = 2, NegZ = 3 };
// Every value above 1 counts as Z.
enum class LocalAxis : std::uint8_t { Y = 0, X = 1, Z = 2 };

struct LocalFrame {
    std::int32_t origin_x = 0;
    std::int32_t origin_y = 0;
    std::int32_t origin_z = 0;
    std::int32_t x_axis_x = 1;
    std::int32_t x_axis_z = 0;
    std::int32_t z_axis_x = 0;
    std::int32_t z_axis_z = 1;

    friend constexpr bool operator==(const LocalFrame&, const LocalFrame&) = default;

    // Worked in 64 bits and saturated to the 32-bit range.
    types::BlockPos to_world(std::int32_t lx, std::int32_t ly, std::int32_t lz) const;
    std::pair<std::int32_t, std::int32_t> world_dir(LocalDir d) const;

    BlockState get(const MapCanvas& canvas, std::int32_t lx, std::int32_t ly,
                   std::int32_t lz) const;
    void set(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
             BlockState state) const;
    void fill(MapCanvas& canvas, std::int32_t lx1, std::int32_t ly1, std::int32_t lz1,
              std::int32_t lx2, std::int32_t ly2, std::int32_t lz2, BlockState state) const;
    void set_facing_2_5(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                        std::uint16_t id, LocalDir d) const;
    void set_stair(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                   std::uint16_t id, LocalDir d, bool upside_down) const;
    void set_log(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                 std::uint16_t id, std::uint8_t variant, LocalAxis axis) const;
    void set_hay(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                 LocalAxis axis) const;
    void set_quartz_pillar(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                           LocalAxis axis) const;
    void place_chest(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                     LocalDir d, bool ender) const;
    // (foot, head)
    std::pair<types::BlockPos, types::BlockPos> place_bed(MapCanvas& canvas, std::int32_t lx,
                                                          std::int32_t ly, std::int32_t lz,
                                                          LocalDir d) const;
    void place_wall_sign(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                         LocalDir d, SignLines lines) const;
    void place_standing_sign(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                             LocalDir d, SignLines lines) const;
    void place_banner(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                      LocalDir d, std::uint8_t base_color,
                      std::span<const BannerPattern> patterns) const;
    void place_floor_skull(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                           std::uint8_t skull_type, LocalDir d) const;
    void place_flower_pot(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                          std::string_view item, std::int32_t data) const;

    float yaw_dir(LocalDir d) const;
    float yaw_between(std::int32_t from_lx, std::int32_t from_lz, std::int32_t to_lx,
                      std::int32_t to_lz) const;

    // Facing (2..5), 16-step rotation and stair facing of a local direction.
    std::uint8_t facing_of(LocalDir d) const;
    std::uint8_t rotation_of(LocalDir d) const;
    std::uint8_t stair_facing_of(LocalDir d) const;
};

// Facing (2..5) of a world step; 3 for any pair that is not a unit axis.
std::uint8_t facing_of_step(std::int32_t dx, std::int32_t dz);
// 16-step rotation of a world step; 0 for any other pair.
std::uint8_t rotation_of_step(std::int32_t dx, std::int32_t dz);

// Player yaw from one point to another, one decimal, in (-180, 180].
float yaw_towards(double from_x, double from_z, double to_x, double to_z);

}  // namespace orvane::world::original_maps::primitives
