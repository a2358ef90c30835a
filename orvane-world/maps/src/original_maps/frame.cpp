// LocalFrame: local-to-world mapping, oriented metadata and yaws.
#include "orvane/world/original_maps/frame.hpp"

#include <cmath>

namespace orvane::world::original_maps::primitives {

// Turns a unit step into the facing code 2 to 5: -z, +z, -x, +x in that order. A zero, diagonal or
// longer step is not rejected; it yields 3, the code for +z.
std::uint8_t facing_of_step(std::int32_t dx, std::int32_t dz) {
    if (dx == 0 && dz == -1) return 2;
    if (dx == 0 && dz == 1) return 3;
    if (dx == -1 && dz == 0) return 4;
    if (dx == 1 && dz == 0) return 5;
    return 3;
}

// Rotation counts sixteenths of a turn starting at +z, so each quarter turn adds 4. Other steps
// give 0, which is +z again and so agrees with the fallback of facing_of_step.
std::uint8_t rotation_of_step(std::int32_t dx, std::int32_t dz) {
    if (dx == 0 && dz == 1) return 0;
    if (dx == -1 && dz == 0) return 4;
    if (dx == 0 && dz == -1) return 8;
    if (dx == 1 && dz == 0) return 12;
    return 0;
}

namespace {

// Stairs number the directions 0 to 3 in an order of their own, which leaves the bit worth 4 free
// for the upside-down flag in set_stair.
std::uint8_t stair_facing_of_step(std::int32_t dx, std::int32_t dz) {
    if (dx == 1 && dz == 0) return 0;
    if (dx == -1 && dz == 0) return 1;
    if (dx == 0 && dz == 1) return 2;
    if (dx == 0 && dz == -1) return 3;
    return 2;
}

// Axis bits of rule A: 0 upright, 4 along world x, 8 along world z.
std::uint16_t axis_bits(const LocalFrame& f, LocalAxis axis) {
    if (axis == LocalAxis::Y) return 0;
    // One test settles both horizontal axes, because the frame's x and z axes are taken to lie at
    // right angles along the world axes. The sign is irrelevant: an x axis of (0, 1) or (0, -1)
    // gives 8 for LocalAxis::X and 4 for LocalAxis::Z.
    const bool x_runs_along_x = f.x_axis_x != 0;
    if (axis == LocalAxis::X) return x_runs_along_x ? 4 : 8;
    return x_runs_along_x ? 8 : 4;
}

}  // namespace

// Only x and z are turned; y is just shifted by the origin. With origin (10, 64, 20), x axis (0,
// 1) and z axis (-1, 0), local (2, 1, 3) becomes world (10 - 3, 64 + 1, 20 + 2) = (7, 65, 22).
types::BlockPos LocalFrame::to_world(std::int32_t lx, std::int32_t ly, std::int32_t lz) const {
    const std::int64_t wx =
        std::int64_t{origin_x} + std::int64_t{lx} * x_axis_x + std::int64_t{lz} * z_axis_x;
    const std::int64_t wy = std::int64_t{origin_y} + ly;
    const std::int64_t wz =
        std::int64_t{origin_z} + std::int64_t{lx} * x_axis_z + std::int64_t{lz} * z_axis_z;
    // The sums above are 64-bit, so with unit axes a large offset cannot overflow before it is
    // narrowed here.
    return {clamp_i64(wx), clamp_i64(wy), clamp_i64(wz)};
}

std::pair<std::int32_t, std::int32_t> LocalFrame::world_dir(LocalDir d) const {
    switch (d) {
        case LocalDir::PosX:
            return {x_axis_x, x_axis_z};
        case LocalDir::NegX:
            return {-x_axis_x, -x_axis_z};
        case LocalDir::PosZ:
            return {z_axis_x, z_axis_z};
        case LocalDir::NegZ:
            return {-z_axis_x, -z_axis_z};
    }
    // Reached only for a value that is none of the four enumerators; it then acts as PosX.
    return {x_axis_x, x_axis_z};
}

// The direction goes through world_dir first, so one local direction gives different codes in
// different frames: with a z axis of (0, -1), PosZ is 2 and NegZ is 3.
std::uint8_t LocalFrame::facing_of(LocalDir d) const {
    auto [dx, dz] = world_dir(d);
    return facing_of_step(dx, dz);
}
std::uint8_t LocalFrame::rotation_of(LocalDir d) const {
    auto [dx, dz] = world_dir(d);
    return rotation_of_step(dx, dz);
}
// Not interchangeable with facing_of: a world step of +x is 0 here but 5 there.
std::uint8_t LocalFrame::stair_facing_of(LocalDir d) const {
    auto [dx, dz] = world_dir(d);
    return stair_facing_of_step(dx, dz);
}

BlockState LocalFrame::get(const MapCanvas& canvas, std::int32_t lx, std::int32_t ly,
                           std::int32_t lz) const {
    const auto p = to_world(lx, ly, lz);
    // Heights outside the world read as air without asking the canvas, so callers may probe above
    // or below it.
    if (p.y < 0 || p.y > 255) return 0;
    return canvas.get_pos(p);
}

void LocalFrame::set(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                     BlockState state) const {
    // fill and the set_ helpers below all write through this call, so they share one mapping.
    canvas.set_pos(to_world(lx, ly, lz), state);
}

void LocalFrame::fill(MapCanvas& canvas, std::int32_t lx1, std::int32_t ly1, std::int32_t lz1,
                      std::int32_t lx2, std::int32_t ly2, std::int32_t lz2,
                      BlockState state) const {
    // The corners may come in any order and both are included: lx1 = 3 with lx2 = 1 fills 1, 2 and
    // 3.
    const std::int32_t xa = std::min(lx1, lx2), xb = std::max(lx1, lx2);
    const std::int32_t ya = std::min(ly1, ly2), yb = std::max(ly1, ly2);
    const std::int32_t za = std::min(lz1, lz2), zb = std::max(lz1, lz2);
    // The counters are 64-bit so that a loop whose upper bound is the largest 32-bit value can
    // still step past it and end.
    for (std::int64_t x = xa; x <= xb; ++x)
        for (std::int64_t y = ya; y <= yb; ++y)
            for (std::int64_t z = za; z <= zb; ++z)
                set(canvas, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                    static_cast<std::int32_t>(z), state);
}

// The state holds the id above four metadata bits. Id 0 is written as plain 0 without facing bits,
// so that tests for air by comparing with 0 still hold. set_stair and set_log do the same.
void LocalFrame::set_facing_2_5(MapCanvas& canvas, std::int32_t lx, std::int32_t ly,
                                std::int32_t lz, std::uint16_t id, LocalDir d) const {
    set(canvas, lx, ly, lz, id == 0 ? 0 : static_cast<BlockState>((id << 4) | facing_of(d)));
}

void LocalFrame::set_stair(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                           std::uint16_t id, LocalDir d, bool upside_down) const {
    // A stair facing world -x and upside down gets 1 + 4 = 5.
    const std::uint16_t meta =
        static_cast<std::uint16_t>(stair_facing_of(d) + (upside_down ? 4 : 0));
    set(canvas, lx, ly, lz, id == 0 ? 0 : static_cast<BlockState>((id << 4) | meta));
}

void LocalFrame::set_log(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                         std::uint16_t id, std::uint8_t variant, LocalAxis axis) const {
    // Masking the variant to two bits keeps it from spilling into the axis bits: variant 1 along
    // world x gives 1 | 4 = 5.
    const std::uint16_t meta = static_cast<std::uint16_t>((variant & 3) | axis_bits(*this, axis));
    set(canvas, lx, ly, lz, id == 0 ? 0 : static_cast<BlockState>((id << 4) | meta));
}

void LocalFrame::set_hay(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                         LocalAxis axis) const {
    set(canvas, lx, ly, lz, static_cast<BlockState>((170 << 4) | axis_bits(*this, axis)));
}

void LocalFrame::set_quartz_pillar(MapCanvas& canvas, std::int32_t lx, std::int32_t ly,
                                   std::int32_t lz, LocalAxis axis) const {
    const std::uint16_t bits = axis_bits(*this, axis);
    // Quartz does not use the log axis bits. Its pillar is 2 upright, 3 along x and 4 along z,
    // since 0 and 1 are the plain and chiseled forms.
    const std::uint16_t meta = bits == 0 ? 2 : (bits == 4 ? 3 : 4);
    set(canvas, lx, ly, lz, static_cast<BlockState>((155 << 4) | meta));
}

void LocalFrame::place_chest(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                             LocalDir d, bool ender) const {
    canvas.place_chest(to_world(lx, ly, lz), facing_of(d), ender);
}

std::pair<types::BlockPos, types::BlockPos> LocalFrame::place_bed(MapCanvas& canvas,
                                                                  std::int32_t lx, std::int32_t ly,
                                                                  std::int32_t lz,
                                                                  LocalDir d) const {
    const auto foot = to_world(lx, ly, lz);
    // The foot stands at the given local cell and the head cell is the one the canvas reports.
    // Both are returned in world coordinates, foot first.
    const auto head = canvas.place_bed(foot, facing_of(d));
    return {foot, head};
}

void LocalFrame::place_wall_sign(MapCanvas& canvas, std::int32_t lx, std::int32_t ly,
                                 std::int32_t lz, LocalDir d, SignLines lines) const {
    const auto p = to_world(lx, ly, lz);
    if (p.y >= 0 && p.y <= 255)
        canvas.set_pos(p, static_cast<BlockState>((68 << 4) | facing_of(d)));
    canvas.insert_sign_entity(p, lines);
}

void LocalFrame::place_standing_sign(MapCanvas& canvas, std::int32_t lx, std::int32_t ly,
                                     std::int32_t lz, LocalDir d, SignLines lines) const {
    // A standing sign takes the sixteenth-turn rotation, where the wall sign above takes a facing
    // code. Block and text must use the same world position p.
    const auto p = to_world(lx, ly, lz);
    if (p.y >= 0 && p.y <= 255)
        canvas.set_pos(p, static_cast<BlockState>((63 << 4) | rotation_of(d)));
    canvas.insert_sign_entity(p, lines);
}

void LocalFrame::place_banner(MapCanvas& canvas, std::int32_t lx, std::int32_t ly, std::int32_t lz,
                              LocalDir d, std::uint8_t base_color,
                              std::span<const BannerPattern> patterns) const {
    canvas.place_standing_banner(to_world(lx, ly, lz), rotation_of(d), base_color, patterns);
}

void LocalFrame::place_floor_skull(MapCanvas& canvas, std::int32_t lx, std::int32_t ly,
                                   std::int32_t lz, std::uint8_t skull_type, LocalDir d) const {
    // Skulls, like banners, turn in sixteenths, so they take rotation_of and not facing_of.
    canvas.place_floor_skull(to_world(lx, ly, lz), skull_type, rotation_of(d));
}

void LocalFrame::place_flower_pot(MapCanvas& canvas, std::int32_t lx, std::int32_t ly,
                                  std::int32_t lz, std::string_view item, std::int32_t data) const {
    canvas.place_flower_pot(to_world(lx, ly, lz), item, data);
}

// Gives the yaw in degrees, rounded to a tenth, with 0 towards +z, 90 towards -x, 180 towards -z
// and -90 towards +x. A target straight along +x has dx = 1 and dz = 0, so atan2(-1, 0) gives -90.
float yaw_towards(double from_x, double from_z, double to_x, double to_z) {
    const double dx = to_x - from_x, dz = to_z - from_z;
    if (std::abs(dx) < 1e-9 && std::abs(dz) < 1e-9) return 0.0F;
    double v = std::atan2(-dx, dz) * kDegreesPerRadian;
    v = std::round(v * 10.0) / 10.0;
    // Replaces negative zero, which atan2 returns for a target straight along +z, with plain zero.
    if (v == 0.0) v = 0.0;
    // Due north comes out of atan2 as -180 because -dx is negative zero; this keeps a single
    // value, 180, for that direction.
    if (std::abs(v + 180.0) < 0.05) v = 180.0;
    return static_cast<float>(v);
}

float LocalFrame::yaw_dir(LocalDir d) const {
    auto [dx, dz] = world_dir(d);
    // Any step other than +x, -x or -z is treated as +z, so the result is one of -90, 90, 180 and
    // 0.
    if (!((dx == 1 && dz == 0) || (dx == -1 && dz == 0) || (dx == 0 && dz == -1))) dx = 0, dz = 1;
    return yaw_towards(0.0, 0.0, dx, dz);
}

float LocalFrame::yaw_between(std::int32_t from_lx, std::int32_t from_lz, std::int32_t to_lx,
                              std::int32_t to_lz) const {
    // Both cells are mapped before the angle is taken, so the yaw is a world yaw. Height plays no
    // part, and two equal cells give 0.
    const auto a = to_world(from_lx, 0, from_lz);
    const auto b = to_world(to_lx, 0, to_lz);
    return yaw_towards(a.x + 0.5, a.z + 0.5, b.x + 0.5, b.z + 0.5);
}

}  // namespace orvane::world::original_maps::primitives
