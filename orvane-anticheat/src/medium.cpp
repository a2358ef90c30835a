// What the player's box is in and stands on, read from the per-move cache,
// and the small geometric questions over the collision boxes round it.
#include <cmath>
#include <limits>

#include "orvane/anticheat/prediction.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

using types::BlockPos;

std::uint16_t id_at(const LocalWorldCache& c, std::int32_t x, std::int32_t y, std::int32_t z) {
    return block_id(c.get_or_air({x, y, z}));
}

bool is_water(std::uint16_t id) {
    return id == 8 || id == 9;
}
bool is_lava(std::uint16_t id) {
    return id == 10 || id == 11;
}
bool is_thin_support(std::uint16_t id) {
    return id == 70 || id == 72 || id == 78 || id == 147 || id == 148 || id == 171;
}

// These are the bare block factors; probe_surface multiplies them by 0.91. They stay float so that
// the widened value keeps float's rounding of 0.6, 0.8 and 0.98.
float slipperiness(std::uint16_t id) {
    if (id == 79 || id == 174) return 0.98F;
    if (id == 165) return 0.8F;
    return 0.6F;
}

// Visits every cell of the ranges (inclusive floors) inside the cache; stops when fn is true.
template <class Fn>
bool any_cell(const LocalWorldCache& c, double x0, double x1, double y0, double y1, double z0,
              double z1, Fn&& fn) {
    if (c.empty()) return false;
    // Each range is cut to the cache's cells, in 64 bits so that origin plus size cannot wrap.
    // With origin 10 and size 16 the last cell is 25, so 24.3 to 27.9 visits 24 and 25. A range
    // wholly outside ends up reversed and visits nothing.
    const std::int64_t ax = std::max<std::int64_t>(floor_cell(x0), c.origin_x);
    const std::int64_t bx = std::min<std::int64_t>(
        floor_cell(x1), std::int64_t{c.origin_x} + std::int64_t(c.size_x) - 1);
    const std::int64_t ay = std::max<std::int64_t>(floor_cell(y0), c.origin_y);
    const std::int64_t by = std::min<std::int64_t>(
        floor_cell(y1), std::int64_t{c.origin_y} + std::int64_t(c.size_y) - 1);
    const std::int64_t az = std::max<std::int64_t>(floor_cell(z0), c.origin_z);
    const std::int64_t bz = std::min<std::int64_t>(
        floor_cell(z1), std::int64_t{c.origin_z} + std::int64_t(c.size_z) - 1);
    for (std::int64_t y = ay; y <= by; ++y)
        for (std::int64_t z = az; z <= bz; ++z)
            for (std::int64_t x = ax; x <= bx; ++x) {
                const BlockPos p{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                 static_cast<std::int32_t>(z)};
                // A visitor that only gathers flags returns false to see every cell; one that
                // looks for a single hit returns true and ends the walk.
                if (fn(p, c.get_or_air(p))) return true;
            }
    return false;
}

// Whether the block in layer y_below can hold feet at min_y. Thin supports count whatever their
// height. Otherwise the top may lie at most 0.06 under the feet: in layer 63 a top of 1.0 carries
// feet at 64.0, a top of 0.5 does not. There is no upper limit, and a block without a collision
// top carries nothing.
bool carries(std::uint16_t state, std::int32_t y_below, double min_y, std::int32_t protocol) {
    if (is_thin_support(block_id(state))) return true;
    const auto top = block_collision_top_y_for_protocol(state, protocol);
    return top && static_cast<double>(y_below) + *top >= min_y - 0.06;
}

// The comparisons are strict, so with grow at zero two boxes that only share a side do not
// overlap; a small positive grow makes touching count.
bool overlaps_h(const Aabb& a, const Aabb& b, double grow) {
    return a.min_x < b.max_x + grow && a.max_x > b.min_x - grow && a.min_z < b.max_z + grow &&
           a.max_z > b.min_z - grow;
}

// A shared face is no overlap: a box standing at 64.0 does not overlap a floor whose top is 64.0.
bool strictly_overlaps(const Aabb& a, const Aabb& b) {
    return a.max_x > b.min_x && a.min_x < b.max_x && a.max_y > b.min_y && a.min_y < b.max_y &&
           a.max_z > b.min_z && a.min_z < b.max_z;
}

}  // namespace

bool is_climbable_in_cache(const LocalWorldCache& cache, const BlockPos& pos,
                           std::int32_t protocol) {
    const std::uint16_t s = cache.get_or_air(pos);
    const std::uint16_t id = block_id(s);
    if (id == 65 || id == 106) return true;
    // The other way to climb exists only from 1.9 on: id 96 or 167 with metadata bit 4 set,
    // directly above a block of id 65.
    if (protocol < v1_9) return false;
    return (id == 96 || id == 167) && (block_meta(s) & 4) &&
           block_id(cache.get_or_air(pos.offset(0, -1, 0))) == 65;
}

SurfaceProbe probe_surface(const LocalWorldCache& c, const Aabb& b, bool on_ground,
                           std::int32_t protocol) {
    SurfaceProbe p;
    const std::int32_t cx = floor_cell((b.min_x + b.max_x) / 2);
    const std::int32_t cz = floor_cell((b.min_z + b.max_z) / 2);
    // Three depths under the feet answer three questions: what carries the player, whose friction
    // counts, and what is landed on. They differ on partial blocks, so one cannot replace another.
    const std::int32_t y_below = floor_cell(b.min_y - 0.05);
    // Before 1.15 this is the cell under the one holding the feet, from 1.15 on the cell 0.500001
    // lower than the feet. With feet at 64.9375 the first gives 63 and the second 64. The
    // saturating add keeps the lowest cell number from wrapping.
    const std::int32_t y_friction = protocol < v1_15
                                        ? types::saturating_add(floor_cell(b.min_y), -1)
                                        : floor_cell(b.min_y - 0.500001);
    // A thin cover is looked through: feet at 64.0625 give 63.8625, so layer 63, while feet at
    // 64.5 still give layer 64.
    const std::int32_t y_landing = floor_cell(b.min_y - 0.20000000298023224);
    const std::int32_t y_feet = floor_cell(b.min_y);

    p.no_center_support = !carries(c.get_or_air({cx, y_below, cz}), y_below, b.min_y, protocol);
    const std::uint16_t landing_id = id_at(c, cx, y_landing, cz);
    p.on_slime = landing_id == 165;
    p.on_bed = landing_id == 26 && protocol >= v1_12;
    if (protocol < v1_15) {
        // The 0.001 puts feet a hair under a cell border into the upper cell. A cell counts only
        // up to 0.875 of its height: feet at 64.875 pass in layer 64, feet at 64.9 do not.
        const std::int32_t layer = floor_cell(b.min_y + 0.001);
        if (b.min_y <= static_cast<double>(layer) + 0.875 + 0.0001 &&
            c.may_hold(cache_kind::soul_sand)) {
            p.on_soul_sand = any_cell(
                c, b.min_x + 0.001, b.max_x - 0.001, layer, layer, b.min_z + 0.001, b.max_z - 0.001,
                [](const BlockPos&, std::uint16_t s) { return block_id(s) == 88; });
        }
    } else {
        // From 1.15 on only the centre column is asked, at the feet and at the friction layer, not
        // every cell under the box.
        p.on_soul_sand = id_at(c, cx, y_feet, cz) == 88 || id_at(c, cx, y_friction, cz) == 88;
    }
    // The corners are pulled in by 0.0001 so that a box ending exactly on a cell border does not
    // reach the next cell: a max_x of 10.0 gives cell 9.
    const double corners[4][2] = {{b.min_x + 0.0001, b.min_z + 0.0001},
                                  {b.max_x - 0.0001, b.min_z + 0.0001},
                                  {b.min_x + 0.0001, b.max_z - 0.0001},
                                  {b.max_x - 0.0001, b.max_z - 0.0001}};
    float f = 0.0F;
    std::optional<float> alt;
    const std::uint16_t friction_id = id_at(c, cx, y_friction, cz);
    if (protocol < v1_20) {
        f = slipperiness(friction_id);
        p.on_ice = friction_id == 79 || friction_id == 174;
        for (const auto& corner : corners) {
            const std::int32_t bx = floor_cell(corner[0]), bz = floor_cell(corner[1]);
            // A corner in the centre's column would only repeat what was read above.
            if (bx == cx && bz == cz) continue;
            if (p.no_center_support &&
                carries(c.get_or_air({bx, y_below, bz}), y_below, b.min_y, protocol))
                p.corner_support = true;
            const float fc = slipperiness(id_at(c, bx, y_friction, bz));
            // Keeps the most slippery corner among those that differ from the centre: centre 0.6
            // with corners 0.8 and 0.98 gives 0.98. The centre's own factor stays the main
            // friction.
            if (std::fabs(fc - f) > 0.0001F) alt = alt ? std::max(*alt, fc) : fc;
            // The corners decide about bed and slime only where the landing cell under the centre
            // is air.
            if (protocol >= v1_12 && landing_id == 0) {
                const std::uint16_t lid = id_at(c, bx, y_landing, bz);
                if (lid == 26) p.on_bed = true;
                if (lid == 165) p.on_slime = true;
            }
        }
    } else {
        // Zero here means not decided yet: when the centre carries nothing, the carrying corners
        // below raise it to the largest of their factors.
        f = p.no_center_support ? 0.0F : slipperiness(friction_id);
        p.on_ice = !p.no_center_support && (friction_id == 79 || friction_id == 174);
        for (const auto& corner : corners) {
            const std::int32_t bx = floor_cell(corner[0]), bz = floor_cell(corner[1]);
            if (bx == cx && bz == cz) continue;
            const std::uint16_t below = c.get_or_air({bx, y_below, bz});
            if (p.no_center_support && below > 15 && carries(below, y_below, b.min_y, protocol)) {
                p.corner_support = true;
                const std::uint16_t fid = id_at(c, bx, y_friction, bz);
                f = std::max(f, slipperiness(fid));
                if (fid == 79 || fid == 174) p.on_ice = true;
                if (fid == 88) p.on_soul_sand = true;
            }
            // Wider than the test before 1.20: a centre that carries nothing is enough, even if
            // its landing cell holds some block.
            if (p.no_center_support || landing_id == 0) {
                const std::uint16_t lid = id_at(c, bx, y_landing, bz);
                if (lid == 26) p.on_bed = true;
                if (lid == 165) p.on_slime = true;
            }
        }
        // No corner carried the box either, so the ordinary factor is used. This branch yields no
        // alternative friction.
        if (f <= 0.0F) f = 0.6F;
        alt.reset();
    }
    // On the ground an ordinary block gives 0.6 * 0.91 = 0.546. In the air the block plays no
    // part, so the friction is 0.91 and the ice flag is dropped, while slime, bed and soul sand
    // stay as probed.
    if (on_ground) {
        p.friction = static_cast<double>(f) * 0.91;
        if (alt) p.alt_friction = static_cast<double>(*alt) * 0.91;
    } else {
        p.friction = 0.91;
        p.on_ice = false;
    }
    return p;
}

MediumInfo detect_body_medium(const LocalWorldCache& c, const Aabb& b, std::int32_t protocol) {
    MediumInfo m;
    if (!c.empty()) {
        // Has two meanings below: before 1.13 the height whose cell is the lowest that counts,
        // from 1.13 on the height a water surface must reach.
        const double threshold = b.min_y + (protocol < v1_13 ? 0.401 : 0.001);
        // The ranges include the cell of their upper end, so the extra 1e-9 keeps an end that
        // falls exactly on a border out of the next cell.
        const double x0 = b.min_x + 0.001, x1 = b.max_x - 0.001 - 1e-9;
        const double z0 = b.min_z + 0.001, z1 = b.max_z - 0.001 - 1e-9;
        const double y0 = b.min_y + 0.001;
        // The max keeps the upper end above y0 even for a nearly flat box.
        const double y1 = std::max(b.max_y - 0.001, b.min_y + 0.0011) - 1e-9;
        // From 1.13 on lava is found in the same walk as water, so lava alone must start it too.
        const bool wet =
            c.may_hold(cache_kind::water) || (protocol >= v1_13 && c.may_hold(cache_kind::lava));
        if (wet)
            any_cell(c, x0, x1, y0, y1, z0, z1, [&](const BlockPos& p, std::uint16_t s) {
                const std::uint16_t id = block_id(s);
                if (protocol >= v1_13 && is_lava(id)) m.in_lava = true;
                if (!is_water(id)) return false;
                double surface;
                const BlockPos up = p.offset(0, 1, 0);
                const std::uint8_t meta = block_meta(s);
                // Water above fills the cell to its top. Otherwise metadata 0 and 8 or more give
                // 8/9, and 1 to 7 drop by ninths: 1 gives 7/9, 7 gives 1/9. If the cell above lies
                // outside the cache, the cell's own level is used.
                if (c.contains(up) && is_water(block_id(c.get_or_air(up))))
                    surface = p.y + 1.0;
                else if (meta == 0 || meta >= 8)
                    surface = p.y + 0.8888888888888888;
                else
                    surface = p.y + (8.0 - meta) / 9.0;
                // The 1.8 client counts every water cell from the one holding
                // min_y + 0.4 up to the one holding max_y - 0.4, whatever its surface.
                const bool counts = protocol < v1_13 ? p.y >= floor_cell(threshold) &&
                                                           p.y <= floor_cell(b.max_y - 0.401)
                                                     : surface >= threshold;
                if (counts) {
                    m.in_water = true;
                    // The deepest counted cell wins: feet at 63.2 under a surface at 63.889 give
                    // about 0.689. Before 1.13 a counted cell's surface may lie below the feet,
                    // hence the floor of zero.
                    m.water_depth = std::max({m.water_depth, surface - b.min_y, 0.0});
                } else {
                    // Other cells may still count, so this flag and in_water can both be set.
                    m.touching_water = true;
                }
                // Set for cells that do not count as well. The walk then goes on, since depth and
                // flags need every cell.
                if (id == 8 || meta != 0) m.in_flowing_water = true;
                return false;
            });
        if (protocol < v1_13 && c.may_hold(cache_kind::lava)) {
            // Before 1.13 the client feels lava only in its box shrunk by 0.1
            // sideways and 0.4 at top and bottom.
            constexpr double side = 0.10000000149011612, high = 0.4000000059604645;
            // For a box lower than 0.8 the two heights cross, and cells are then visited only if
            // both fall in the same layer.
            m.in_lava =
                any_cell(c, b.min_x + side, b.max_x - side, b.min_y + high, b.max_y - high,
                         b.min_z + side, b.max_z - side,
                         [](const BlockPos&, std::uint16_t s) { return is_lava(block_id(s)); });
        }
        m.in_web = c.may_hold(cache_kind::web) &&
                   any_cell(c, x0, x1, y0, b.max_y - 0.001 - 1e-9, z0, z1,
                            [](const BlockPos&, std::uint16_t s) { return block_id(s) == 30; });
    }
    const std::int32_t cx = floor_cell((b.min_x + b.max_x) / 2);
    const std::int32_t cz = floor_cell((b.min_z + b.max_z) / 2);
    // Climbing depends on one cell only, the centre column at the feet, not on everything the box
    // overlaps.
    m.on_climbable = is_climbable_in_cache(c, {cx, floor_cell(b.min_y), cz}, protocol);
    return m;
}

MediumInfo detect_medium(const LocalWorldCache& c, const Aabb& b, bool on_ground,
                         std::int32_t protocol) {
    MediumInfo m = detect_body_medium(c, b, protocol);
    const std::int32_t cx = floor_cell((b.min_x + b.max_x) / 2);
    const std::int32_t cz = floor_cell((b.min_z + b.max_z) / 2);
    // With a box from 64.0 to 65.8 this is layer 65. Any water in that cell counts, whatever its
    // level.
    const BlockPos eye{cx, floor_cell(b.max_y - 0.1), cz};
    m.eyes_in_water = !c.empty() && c.may_hold(cache_kind::water) && c.contains(eye) &&
                      is_water(block_id(c.get_or_air(eye)));
    // Reaches from 0.25 under the feet to 0.05 above them: feet at 64.0 look at layers 63 and 64,
    // feet at 64.5 only at 64.
    m.liquid_near_feet =
        c.may_hold(cache_kind::liquid) &&
        any_cell(c, b.min_x + 0.01, b.max_x - 0.01 - 1e-9, b.min_y - 0.25, b.min_y + 0.05 - 1e-9,
                 b.min_z + 0.01, b.max_z - 0.01 - 1e-9, [](const BlockPos&, std::uint16_t s) {
                     const std::uint16_t id = block_id(s);
                     return id >= 8 && id <= 11;
                 });
    m.surface = probe_surface(c, b, on_ground, protocol);
    // Copied rather than probed again, so these flags agree with the surface. on_ice is therefore
    // false off the ground.
    m.on_soul_sand = m.surface.on_soul_sand;
    m.on_ice = m.surface.on_ice;
    m.on_slime = m.surface.on_slime;
    m.on_bed = m.surface.on_bed;
    return m;
}

bool any_box_intersects(const Aabb& box, std::span<const Aabb> boxes) {
    for (const Aabb& b : boxes)
        if (strictly_overlaps(b, box)) return true;
    return false;
}

bool has_3d_box_support(const Aabb& box, std::span<const Aabb> boxes, double tolerance) {
    for (const Aabb& b : boxes) {
        // The top must lie between tolerance under the feet and 0.001 above them; with 0.06 and
        // feet at 64.0 that is 63.94 to 64.001. A higher top belongs to something beside or around
        // the box, not under it.
        if (overlaps_h(box, b, 0.0001) && b.max_y >= box.min_y - tolerance &&
            b.max_y <= box.min_y + 0.001)
            return true;
    }
    return false;
}

bool has_3d_box_support_with_margin(const Aabb& box, std::span<const Aabb> boxes, double margin) {
    for (const Aabb& b : boxes) {
        // Here the reach sideways is the caller's and the 0.06 downwards is fixed: a margin of 0.3
        // also finds a floor up to 0.3 beside the box.
        if (overlaps_h(box, b, margin) && b.max_y >= box.min_y - 0.06 &&
            b.max_y <= box.min_y + 0.001)
            return true;
    }
    return false;
}

// The distance to the nearest top under the feet: feet at 65.2 over tops at 64.0 and 65.0 give
// 0.2. A top up to 0.001 above the feet gives 0, and with no box below the result is infinity,
// which callers must expect.
double vertical_gap_to_floor(const Aabb& box, std::span<const Aabb> boxes) {
    double best = std::numeric_limits<double>::infinity();
    for (const Aabb& b : boxes) {
        if (overlaps_h(box, b, 0.0001) && b.max_y <= box.min_y + 0.001)
            best = std::min(best, std::max(box.min_y - b.max_y, 0.0));
    }
    return best;
}

bool has_adjacent_solid_wall(const LocalWorldCache& cache, const Aabb& b, std::int32_t protocol) {
    // Raising the bottom by 0.0001 keeps the floor the player stands on from counting as a wall.
    // Sideways, anything reaching within 0.55 of the box counts.
    const Aabb q{b.min_x - 0.55, b.min_y + 0.0001, b.min_z - 0.55,
                 b.max_x + 0.55, b.max_y - 0.05,   b.max_z + 0.55};
    CollisionBoxList list;
    collect_collision_boxes(cache, q, protocol, list);
    return any_box_intersects(q, list.view());
}

// The solid part relies on the caller's boxes, which must cover the box after the shift by dy: a
// block not among them goes unnoticed.
bool is_offset_position_clear_of_solid_and_liquid(const LocalWorldCache& cache, const Aabb& box,
                                                  double dy, std::span<const Aabb> boxes) {
    const Aabb q = box.offset(0, dy, 0);
    if (any_box_intersects(q, boxes)) return false;
    // Without cached blocks only the collision boxes decide.
    if (cache.empty() || !cache.may_hold(cache_kind::liquid)) return true;
    return !any_cell(cache, box.min_x + 0.001, box.max_x - 0.001 - 1e-9, q.min_y + 0.001,
                     q.max_y - 0.001 - 1e-9, box.min_z + 0.001, box.max_z - 0.001 - 1e-9,
                     [](const BlockPos&, std::uint16_t s) {
                         const std::uint16_t id = block_id(s);
                         return id >= 8 && id <= 11;
                     });
}

bool has_recent_or_unloaded_support(const PlayerCheckData& player, const MovementTickInput& input,
                                    const Aabb& box) {
    const std::int32_t x0 = floor_cell(box.min_x), x1 = floor_cell(box.max_x);
    const std::int32_t z0 = floor_cell(box.min_z), z1 = floor_cell(box.max_z);
    // Looks at the feet's own layer and at those down to one block lower.
    const std::int32_t y0 = floor_cell(box.min_y - 1), y1 = floor_cell(box.min_y);
    if (x0 > x1 || y0 > y1 || z0 > z1) return false;
    const LocalWorldCache* c = input.cache;
    // Cancelled placements count for at least 400 ms, even where the window for the others is
    // shorter.
    const std::uint64_t cancel_window = std::max<std::uint64_t>(input.recent_place_window_ms, 400);
    // The counters are 64-bit so that stepping past the largest cell number cannot overflow.
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t z = z0; z <= z1; ++z)
            for (std::int64_t x = x0; x <= x1; ++x) {
                const BlockPos p{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                 static_cast<std::int32_t>(z)};
                // Where the world is not known, support cannot be ruled out, so the answer is yes.
                if (c == nullptr || c->empty() || !c->is_pos_loaded(p.x, p.z)) return true;
                if (input.recent_places) {
                    const auto it = input.recent_places->find(p);
                    if (it != input.recent_places->end() &&
                        (input.now_ms > it->second ? input.now_ms - it->second : 0) <=
                            input.recent_place_window_ms)
                        return true;
                }
                for (const auto& [pos, t] : player.cancelled_places) {
                    // At 1000 ms with a window of 250, a cancelled placement from 700 still
                    // counts, since 300 is within 400; one in recent_places of the same age does
                    // not.
                    if (pos == p && (input.now_ms > t ? input.now_ms - t : 0) <= cancel_window)
                        return true;
                }
            }
    return false;
}

}  // namespace orvane::anticheat
