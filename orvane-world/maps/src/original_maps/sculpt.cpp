// The round and the framed island sculptors. Every formula keeps its written
// order of operations so that builds give the same blocks everywhere.
#include <algorithm>
#include <cmath>
#include <vector>

#include "orvane/world/original_maps/primitives.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

// k counts layers down from the surface and n is the column's count including the surface. The
// bottom test comes first so that it also holds in the shortest column: with n = 2, layer 1 is
// already the bottom and not subsoil.
BlockState layer_state(const IslandStrata& s, std::int32_t k, std::int32_t n, std::uint32_t hash) {
    if (k == n - 1) return s.bottom ? *s.bottom : s.body_alt;
    if (k <= 2) return s.subsoil;
    // Must stay ahead of the test for 3, since every multiple of 9 is also one of 3. An even hash
    // gives accent in 1 of 9 blocks, body_alt in 2 and body in 6.
    if (hash % 9 == 0) return s.accent;
    if (hash % 3 == 0) return s.body_alt;
    return s.body;
}

// Limits the column to between 2 and depth + 2 layers, so there is always one layer under the
// surface. With depth 6, a raw 9.6 rounds to 10 and is cut to 8. The callers raise a negative
// depth to 0 first, which keeps the upper limit at 2 or more.
std::int32_t block_count(double raw, std::int32_t depth) {
    const double r = std::round(raw);
    const double hi = static_cast<double>(depth) + 2.0;
    return saturate_i32(std::min(std::max(r, 2.0), hi));
}

// The three weights add up to 0.45 + 0.35 + 0.09 = 0.89, so the result already lies within the -1
// to 1 that the callers clamp to.
double wave(double a, double b, double t, double t2, double t3) {
    // a is the z-like, b the x-like offset.
    return std::sin((a * 0.19 + b * 0.27) + t) * 0.45 +
           std::cos((a * -0.31 + b * 0.17) + t2) * 0.35 +
           std::sin((a + b) * 0.43 + t3) * 0.45 * 0.2;
}

}  // namespace

void sculpt_round_island(MapCanvas& canvas, std::int32_t cx, std::int32_t y, std::int32_t cz,
                         double rx, double rz, std::int32_t depth, std::uint32_t seed,
                         const IslandStrata& strata, const RoundPalette& palette) {
    depth = std::max(depth, 0);
    const std::int32_t ext_x = ceil_i32(rx), ext_z = ceil_i32(rz);
    if (ext_x < 0 || ext_z < 0) return;
    // The seed only shifts the phases of the waves, so islands of one size with different seeds
    // have different undersides.
    const double t = static_cast<double>(seed) * 0.137;
    const double t2 = 1.7 * t, t3 = 0.5 * t;
    const double depth_d = static_cast<double>(depth);
    for (std::int64_t dx64 = -std::int64_t{ext_x}; dx64 <= ext_x; ++dx64) {
        for (std::int64_t dz64 = -std::int64_t{ext_z}; dz64 <= ext_z; ++dz64) {
            const auto dx = static_cast<std::int32_t>(dx64), dz = static_cast<std::int32_t>(dz64);
            const double a = static_cast<double>(dz) / rz, b = static_cast<double>(dx) / rx;
            const double d = std::sqrt(a * a + b * b);
            // The slack past 1 keeps cells that only just miss the ellipse.
            if (d > 1.02) continue;
            const std::int32_t x = clamp_i64(std::int64_t{cx} + dx);
            const std::int32_t z = clamp_i64(std::int64_t{cz} + dz);
            canvas.set(x, y, z, palette(dx, dz, d));
            // Cells between 1 and 1.02 pass the test above, so d is capped: a negative base with a
            // fractional exponent would give NaN.
            const double v = std::pow(1.0 - std::min(d, 1.0), 0.72);
            const double w = std::clamp(wave(dz, dx, t, t2, t3), -1.0, 1.0) * 2.1;
            // About one column in 13 away from the edge hangs 2.5 layers lower. The changed seed
            // keeps this choice apart from the hash that picks the layer blocks.
            const double drip =
                (d < 0.72 && position_hash(dx, 0, dz, seed ^ 0x5A5Au) % 13 == 0) ? 2.5 : 0.0;
            // At the centre v is 1, so with depth 10, no wave and no drip the column has 10
            // layers: the surface and 9 below.
            const double raw = drip + (v * depth_d + w);
            const std::int32_t n = block_count(raw, depth);
            for (std::int32_t k = 1; k <= n - 1; ++k) {
                const std::int32_t ly = clamp_i64(std::int64_t{y} - k);
                // The hash takes offsets for x and z but the world height, so moving an island
                // sideways keeps its block pattern and raising it changes the pattern.
                canvas.set(x, ly, z, layer_state(strata, k, n, position_hash(dx, ly, dz, seed)));
            }
        }
    }
}

void sculpt_framed_island(MapCanvas& canvas, const LocalFrame& frame, std::int32_t x_min,
                          std::int32_t x_max, std::int32_t z_min, std::int32_t z_max,
                          std::int32_t depth, std::uint32_t seed, const IslandStrata& strata,
                          const Footprint& footprint, const FramedPalette& palette) {
    depth = std::max(depth, 0);
    if (x_max < x_min || z_max < z_min) return;
    const std::int64_t nx = std::int64_t{x_max} - x_min + 1;
    const std::int64_t nz = std::int64_t{z_max} - z_min + 1;
    // The footprint is called once per cell and remembered, because the edge search below looks at
    // up to 49 cells for each column.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(nx * nz), 0);
    auto index = [&](std::int64_t x, std::int64_t z) {
        return static_cast<std::size_t>((x - x_min) * nz + (z - z_min));
    };
    for (std::int64_t x = x_min; x <= x_max; ++x)
        for (std::int64_t z = z_min; z <= z_max; ++z)
            mask[index(x, z)] =
                footprint(static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)) ? 1 : 0;
    auto island = [&](std::int64_t x, std::int64_t z) {
        // Everything outside the rectangle counts as not island. This keeps the edge search inside
        // the mask and makes the rectangle's border an edge.
        if (x < x_min || x > x_max || z < z_min || z > z_max) return false;
        return mask[index(x, z)] != 0;
    };

    const double cx = static_cast<double>(std::int64_t{x_min} + x_max) * 0.5;
    const double cz = static_cast<double>(std::int64_t{z_min} + z_max) * 0.5;
    // At least 1, so a strip one cell wide does not divide by zero.
    const double hx = std::max(static_cast<double>(std::int64_t{x_max} - x_min) * 0.5, 1.0);
    const double hz = std::max(static_cast<double>(std::int64_t{z_max} - z_min) * 0.5, 1.0);
    const double t = static_cast<double>(seed) * 0.137;
    const double t2 = 1.7 * t, t3 = 0.5 * t;
    const double depth_d = static_cast<double>(depth);

    for (std::int64_t x64 = x_min; x64 <= x_max; ++x64) {
        for (std::int64_t z64 = z_min; z64 <= z_max; ++z64) {
            if (!island(x64, z64)) continue;
            const auto x = static_cast<std::int32_t>(x64), z = static_cast<std::int32_t>(z64);
            frame.set(canvas, x, 0, z, palette(x, z));
            // e becomes the distance in steps along x and z to the nearest cell off the island,
            // from 1 at the edge up to a cap of 4.
            std::int32_t e = 4;
            for (std::int32_t ddx = -3; ddx <= 3; ++ddx)
                for (std::int32_t ddz = -3; ddz <= 3; ++ddz)
                    if (!island(x64 + ddx, z64 + ddz))
                        e = std::min(e, std::abs(ddx) + std::abs(ddz));
            const double rxn = (static_cast<double>(x) - cx) / hx;
            const double rzn = (static_cast<double>(z) - cz) / hz;
            const double r = std::sqrt(rzn * rzn * 0.52 + rxn * rxn * 0.52);
            // In a corner of the rectangle r is the root of 1.04, just over 1, so it is capped
            // before the fractional power.
            const double rc = std::min(r, 1.0);
            const double core = std::pow(1.0 - rc, 0.65);
            const double w = std::clamp(wave(z, x, t, t2, t3), -1.0, 1.0) * 1.7;
            const double drip =
                (rc < 0.72 && position_hash(x, 0, z, seed ^ 0xA5A5u) % 15 == 0) ? 2.5 : 0.0;
            const double edge = std::min(std::max(static_cast<double>(e) * 0.25, 0.0), 1.0);
            // Mixes closeness to the edge with closeness to the centre. With depth 8 and no wave
            // or drip, the centre of a wide island gets 8 layers; the middle of a straight side
            // has edge 0.25 and core about 0.44, which gives about 3.
            const double raw = w + (edge * 0.35 + core * 0.65) * depth_d + drip;
            const std::int32_t n = block_count(raw, depth);
            // Position and hash both use local coordinates, so the same island placed through
            // differently turned frames keeps the same blocks.
            for (std::int32_t k = 1; k <= n - 1; ++k)
                frame.set(canvas, x, -k, z,
                          layer_state(strata, k, n, position_hash(x, -k, z, seed)));
        }
    }
}

}  // namespace orvane::world::original_maps::primitives
