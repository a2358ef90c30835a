// The windmill tower, flat and upright cogwheels and the sweeping buttress.
#include <array>
#include <cmath>

#include "orvane/world/original_maps/primitives.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

// Height is tested while still 64-bit, before the narrowing cast, and blocks outside 0 to 255 are
// dropped. The builders below rely on this instead of checking each block.
void put(MapCanvas& c, std::int64_t x, std::int64_t y, std::int64_t z, BlockState s) {
    if (y < 0 || y > 255) return;
    c.set(clamp_i64(x), static_cast<std::int32_t>(y), clamp_i64(z), s);
}

// Each state is the block id shifted over four metadata bits. A bare 17 << 4 is an upright log;
// adding 4 or 8 lays it along x or z.
constexpr BlockState kLog = 17 << 4;
constexpr BlockState kCobble = 4 << 4;
constexpr BlockState kPlanks = 5 << 4;
constexpr BlockState kSprucePlanks = (5 << 4) | 1;
constexpr BlockState kGlowstone = 89 << 4;
constexpr BlockState kPane = 102 << 4;
constexpr BlockState kFence = 85 << 4;
constexpr BlockState kWool = 35 << 4;

// The block of the tower body at (a = |f|, b = |l|) on layer h, or 0 for none.
BlockState tower_cell(int a, int b, int h) {
    // m is the number of the square ring around the centre, so m = 3 is the outer wall. As a and b
    // are absolute values, all four sides come out alike.
    const int m = std::max(a, b);
    if (h <= 2) {
        if (m != 3) return 0;
        if (a == 3 && b == 3) return kLog;
        // The foot is open: beside each corner log stands one cobble block on either side, at (3,
        // 2) and (2, 3), and the rest of the wall is left out.
        return std::min(a, b) == 2 ? kCobble : 0;
    }
    if (h == 3) {
        if (m != 3) return 0;
        if (a == 3 && b == 3) return kLog;
        return std::min(a, b) == 0 ? kGlowstone : kCobble;
    }
    if (h == 4) {
        // This layer is a full 7 by 7 floor. It needs no test on m because the caller's loops stop
        // at 3.
        if (a == 3 && b == 3) return kLog;
        if ((a == 2 && b == 2) || (a == 0 && b == 0)) return kGlowstone;
        return kPlanks;
    }
    if (h <= 8) {
        // From here the tower narrows, to 5 by 5 up to layer 8 and 3 by 3 up to layer 12. Both
        // parts are filled solid; layer 6 has a pane in the middle of each side and a light in its
        // core.
        if (m > 2) return 0;
        if (a == 2 && b == 2) return kLog;
        if (h == 6 && m == 2 && std::min(a, b) == 0) return kPane;
        if (h == 6 && a == 0 && b == 0) return kGlowstone;
        return kPlanks;
    }
    if (h <= 12) {
        if (m > 1) return 0;
        if (a == 1 && b == 1) return kLog;
        if (h == 10 && a == 0 && b == 0) return kGlowstone;
        return kPlanks;
    }
    if (h == 13) return (m <= 2 && !(a == 2 && b == 2)) ? kSprucePlanks : 0;
    if (h == 14) return m <= 1 ? kSprucePlanks : 0;
    if (h == 15) return m == 0 ? kFence : 0;
    if (h == 16) return m == 0 ? kGlowstone : 0;
    return 0;
}

}  // namespace

void build_windmill_tower(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                          std::uint8_t facing) {
    std::int32_t fx = 0, fz = 1;
    switch (facing) {
        case 2:
            fx = 0, fz = -1;
            break;
        case 4:
            fx = -1, fz = 0;
            break;
        case 5:
            fx = 1, fz = 0;
            break;
        // Facing 3 and any unknown value keep the +z direction set above.
        default:
            break;
    }
    // The sideways axis is the forward axis turned by a quarter: facing 5 has forward (1, 0) and
    // sideways (0, -1).
    const std::int32_t lx = fz, lz = -fx;
    auto at = [&](int f, int l, int h, BlockState s) {
        put(canvas, std::int64_t{x} + f * fx + l * lx, std::int64_t{y} + h,
            std::int64_t{z} + f * fz + l * lz, s);
    };
    for (int h = 0; h <= 16; ++h)
        for (int f = -3; f <= 3; ++f)
            for (int l = -3; l <= 3; ++l) {
                const BlockState s = tower_cell(std::abs(f), std::abs(l), h);
                // A 0 from tower_cell means leave alone, not air, so what the canvas already holds
                // in the open cells stays.
                if (s != 0) at(f, l, h, s);
            }
    // The axle lies along the facing direction. At layer 11 the body reaches only f = 1, so f = 2
    // is the first cell in front of the wall, and the sails share that plane.
    at(2, 0, 11, static_cast<BlockState>(kLog | (fx != 0 ? 4 : 8)));
    struct Arm {
        int sh, sl;
        bool along_h;  // the cloth lies one step further along h
    };
    // The flags alternate so that each cloth is the previous one turned by a quarter. Flipping one
    // of them breaks the pinwheel.
    static constexpr std::array<Arm, 4> arms{
        {{1, -1, true}, {1, 1, false}, {-1, 1, true}, {-1, -1, false}}};
    for (const auto& arm : arms)
        for (int k = 1; k <= 5; ++k) {
            at(2, k * arm.sl, 11 + k * arm.sh, kFence);
            // The innermost fence carries no cloth. At k = 2 the second arm has its fence at l =
            // 2, layer 13, and its wool at l = 3, layer 13.
            if (k < 2) continue;
            if (arm.along_h)
                at(2, k * arm.sl, 11 + (k + 1) * arm.sh, kWool);
            else
                at(2, (k + 1) * arm.sl, 11 + k * arm.sh, kWool);
        }
}

void build_cogwheel_horizontal(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                               std::int32_t radius, BlockState rim, BlockState spoke,
                               BlockState hub) {
    // The whole wheel lies in one layer, so one test covers it all.
    if (y < 0 || y > 255) return;
    const std::int64_t r = radius;
    const double rd = static_cast<double>(radius);
    for (std::int64_t dx = -(r + 1); dx <= r + 1; ++dx)
        for (std::int64_t dz = -(r + 1); dz <= r + 1; ++dz) {
            const double d = std::sqrt(static_cast<double>(dx * dx + dz * dz));
            BlockState s = 0;
            // A separate flag is needed because 0 is a valid state to write: a hub or spoke of 0
            // clears its cells, while cells between the spokes stay untouched.
            bool write = true;
            // The hub is tested first and so wins over rim and spokes on small wheels. The limit
            // 1.5 takes in the diagonals at 1.41, giving a 3 by 3 hub. With radius 4 the rim spans
            // 3.35 to 4.55: (3, 3) at 4.24 is rim, (2, 2) is spoke and (2, 1) is skipped.
            if (d <= 1.5)
                s = hub;
            else if (rd - 0.65 <= d && d <= rd + 0.55)
                s = rim;
            else if (d < rd - 0.65 && (dx == 0 || dz == 0 || std::abs(dx) == std::abs(dz)))
                s = spoke;
            else
                write = false;
            if (write) put(canvas, x + dx, y, z + dz, s);
        }
    // Places the diagonal teeth at about the same distance as the straight ones. Radius 4 gives 5
    // * 0.72 = 3.6, rounded to 4, so (4, 4) lies just outside the rim.
    const std::int64_t t = round_i32((rd + 1.0) * 0.72);
    const std::array<std::pair<std::int64_t, std::int64_t>, 8> teeth{
        {{r + 1, 0}, {-(r + 1), 0}, {0, r + 1}, {0, -(r + 1)}, {t, t}, {-t, t}, {t, -t}, {-t, -t}}};
    for (const auto& [dx, dz] : teeth) put(canvas, x + dx, y, z + dz, rim);
}

void build_cogwheel_vertical(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                             std::int32_t radius, bool along_x, BlockState rim, BlockState spoke,
                             BlockState hub) {
    const std::int64_t r = radius;
    const double rd = static_cast<double>(radius);
    // a runs along the chosen horizontal axis and b runs upwards. Rows can differ in being inside
    // the world, so the height is left to put for each block.
    auto at = [&](std::int64_t a, std::int64_t b, BlockState s) {
        if (along_x)
            put(canvas, x + a, y + b, z, s);
        else
            put(canvas, x, y + b, z + a, s);
    };
    for (std::int64_t a = -r; a <= r; ++a)
        for (std::int64_t b = -r; b <= r; ++b) {
            const double d = std::sqrt(static_cast<double>(a * a + b * b));
            // The limit 1.4 shuts out the diagonals at 1.41, so this hub is a plus of five blocks,
            // unlike the 3 by 3 hub of the flat wheel. Spokes also follow only the two axes.
            if (d <= 1.4)
                at(a, b, hub);
            else if (rd - 0.65 <= d && d <= rd + 0.5)
                at(a, b, rim);
            else if (d < rd - 0.65 && (a == 0 || b == 0))
                at(a, b, spoke);
        }
    const std::int64_t t = round_i32((rd + 1.0) * 0.72);
    const std::array<std::pair<std::int64_t, std::int64_t>, 8> teeth{
        {{r + 1, 0}, {-(r + 1), 0}, {0, r + 1}, {0, -(r + 1)}, {t, t}, {-t, t}, {t, -t}, {-t, -t}}};
    for (const auto& [a, b] : teeth) at(a, b, rim);
}

void build_sweeping_buttress(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                             double dir_x, double dir_z, double start, double end, double rise,
                             BlockState body, BlockState cap) {
    // There are 41 samples whatever the length, so their spacing grows with the span: from start
    // to end over 20 blocks they lie 0.5 apart. These distances are in blocks only if (dir_x,
    // dir_z) has length one.
    for (int m = 0; m <= 40; ++m) {
        const double t = static_cast<double>(m) / 40.0;
        const double r = start + (end - start) * t;
        // The curve climbs fast and then flattens, reaching exactly rise at t = 1. With rise 10,
        // half way along it is already at 10 * (1 - 0.287), about 7.1.
        const double lift = rise * (1.0 - std::pow(1.0 - t, 1.8));
        const std::int64_t cx = std::int64_t{x} + round_i32(dir_x * r);
        const std::int64_t cy = std::int64_t{y} + round_i32(lift);
        const std::int64_t cz = std::int64_t{z} + round_i32(dir_z * r);
        put(canvas, cx, cy, cz, body);
        // The cap goes one above the body. Where the next sample climbs one block in the same
        // column, its body replaces this cap, so only the top keeps one.
        put(canvas, cx, cy + 1, cz, cap);
    }
}

}  // namespace orvane::world::original_maps::primitives
