// Domes, arches, torii gates, pagoda and pitched roofs, crystal spires and
// stone lanterns.
#include <algorithm>
#include <cmath>

#include "orvane/world/original_maps/primitives.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

// Writes a block and silently drops it when y is outside 0 to 255, so shapes may stick out of the
// world's height and simply get cut off. The test runs on the 64-bit value, before the cast could
// wrap it into range.
void put(MapCanvas& c, std::int64_t x, std::int64_t y, std::int64_t z, BlockState s) {
    if (y < 0 || y > 255) return;
    c.set(clamp_i64(x), static_cast<std::int32_t>(y), clamp_i64(z), s);
}

// Packs a block state as id times 16 plus metadata: id 109 with meta 3 gives 1747. An id of 0
// yields plain 0, since adding the metadata would make a non-empty state out of air. Metadata must
// stay below 16 or it would change the id.
BlockState stair(std::uint16_t id, std::uint16_t meta) {
    return id == 0 ? 0 : static_cast<BlockState>((id << 4) | meta);
}

}  // namespace

// Builds the upper half of a hollow ellipsoid by testing every cell of each layer's square against
// a normalised distance, where 1.0 is the exact surface. The base layer gets no floor, because
// cells near the centre fall below the shell's inner limit.
void build_dome(MapCanvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t cz,
                double radius_h, double radius_v, BlockState panel, BlockState rib,
                BlockState cap) {
    const std::int32_t r = ceil_i32(radius_h), hd = ceil_i32(radius_v);
    if (hd < 0 || r < 0) return;
    // The loops run in 64 bits so that adding an offset to a centre near the 32-bit limit cannot
    // overflow.
    for (std::int64_t j = 0; j <= hd; ++j) {
        const std::int64_t level = std::int64_t{cy} + j;
        // Skips a layer outside the world before scanning its square; put would reject those cells
        // one by one.
        if (level < 0 || level > 255) continue;
        const double t = static_cast<double>(j) / radius_v;
        for (std::int64_t u = -std::int64_t{r}; u <= r; ++u)
            for (std::int64_t l = -std::int64_t{r}; l <= r; ++l) {
                const double d = std::sqrt(static_cast<double>(u * u + l * l)) / radius_h;
                const double v = std::sqrt(d * d + t * t);
                // The band from 0.86 to 1.06 sets the wall thickness. With both radii 5, a base
                // cell at distance 5 scores 1.0 and is kept, while one at distance 4 scores 0.8
                // and is dropped. Narrowing the band can open holes in the shell.
                if (v < 0.86 || v > 1.06) continue;
                BlockState s = panel;
                // The top two layers are all cap, which takes priority over ribs. Below them, ribs
                // run along both axes and both diagonals, giving eight lines.
                if (j >= std::int64_t{hd} - 1)
                    s = cap;
                else if (u == 0 || l == 0 || std::abs(u) == std::abs(l))
                    s = rib;
                put(canvas, std::int64_t{cx} + u, level, std::int64_t{cz} + l, s);
            }
    }
}

// Two pillars of height h stand at -w and w, joined by a stepped lintel, all in the single plane
// lx. The lintel rises one block for every two steps towards the middle, up to 2: with w = 4, the
// offsets 4, 3, 2, 1, 0 rise by 0, 0, 1, 1, 2.
void build_frame_arch(MapCanvas& canvas, const LocalFrame& f, std::int32_t lx, std::int32_t ly,
                      std::int32_t w, std::int32_t h, BlockState pillar, BlockState lintel,
                      std::uint16_t stair_id) {
    for (std::int32_t side : {-w, w})
        for (std::int32_t k = 0; k < h; ++k) f.set(canvas, lx, ly + k, side, pillar);
    if (w < 0) return;
    for (std::int32_t lz = -w; lz <= w; ++lz) {
        const std::int32_t rise = std::min((w - std::abs(lz)) / 2, 2);
        f.set(canvas, lx, ly + h + rise, lz, lintel);
        // Stairs sit just inside the pillars, directly under the lintel. The width check matters
        // because at w = 1 both would land on the same middle block.
        if (w >= 2 && std::abs(lz) == w - 1)
            f.set_stair(canvas, lx, ly + h - 1, lz, stair_id,
                        lz < 0 ? LocalDir::NegZ : LocalDir::PosZ, true);
    }
}

// Later writes replace earlier ones where the beams cross the pillars. With w = 2 and h = 5, the
// pillars fill heights 0 to 4, the lower beam lies at 3 and the double top beam at 4 and 5, both
// beams reaching from -3 to 3. The slabs end up at -4 and 4, height 6.
void build_torii_gate(MapCanvas& canvas, const LocalFrame& f, std::int32_t lx, std::int32_t ly,
                      std::int32_t w, std::int32_t h) {
    constexpr BlockState kBase = 98 << 4;
    constexpr BlockState kRed = (159 << 4) | 14;
    constexpr BlockState kBlack = (159 << 4) | 15;
    constexpr BlockState kSlab = (126 << 4) | 5;
    for (std::int32_t side : {-w, w}) {
        f.set(canvas, lx, ly, side, kBase);
        if (h >= 2)
            for (std::int32_t k = 1; k <= h - 1; ++k) f.set(canvas, lx, ly + k, side, kRed);
    }
    for (std::int32_t lz = -(w + 1); lz <= w + 1; ++lz) f.set(canvas, lx, ly + h - 2, lz, kRed);
    for (std::int32_t lz = -(w + 2); lz <= w + 2; ++lz) {
        if (std::abs(lz) <= w + 1) {
            f.set(canvas, lx, ly + h, lz, kBlack);
            f.set(canvas, lx, ly + h - 1, lz, kRed);
        } else {
            // The tips lie one step beyond the top beam and one block above it, so the ends appear
            // to curl upwards.
            f.set(canvas, lx, ly + h + 1, lz, kSlab);
        }
    }
}

// Stacks square rings that shrink by one block per level, leaving the inside hollow. With r = 3,
// rings of radius 3, 2 and 1 lie at cy, cy + 1 and cy + 2, and the top lamp stands at cy + 3.
void build_pagoda_roof(MapCanvas& canvas, std::int32_t cx, std::int32_t cy, std::int32_t cz,
                       std::int32_t r, std::uint16_t stair_id, BlockState lamp_base,
                       BlockState tier_corner, BlockState lamp) {
    // Minecraft stair metadata 0 to 3 ascends east, west, south and north, so each side climbs
    // towards the centre. Corners must be handled before calling this, as they belong to two sides
    // at once.
    auto edge_stair = [&](std::int64_t dx, std::int64_t dz, std::int64_t n, std::int64_t y) {
        if (std::abs(dx) == n)
            put(canvas, cx + dx, y, cz + dz, stair(stair_id, dx > 0 ? 1 : 0));
        else
            put(canvas, cx + dx, y, cz + dz, stair(stair_id, dz > 0 ? 3 : 2));
    };
    if (r >= 0)
        for (std::int64_t dx = -r; dx <= r; ++dx)
            for (std::int64_t dz = -r; dz <= r; ++dz) {
                if (std::abs(dx) != r && std::abs(dz) != r) continue;
                if (std::abs(dx) == r && std::abs(dz) == r) {
                    // The eaves' corners carry a lamp on a base block, unlike the corners of the
                    // higher rings.
                    put(canvas, cx + dx, std::int64_t{cy} + 1, cz + dz, lamp);
                    put(canvas, cx + dx, cy, cz + dz, lamp_base);
                } else {
                    edge_stair(dx, dz, r, cy);
                }
            }
    for (std::int64_t n = std::int64_t{r} - 1; n >= 1; --n) {
        const std::int64_t y = std::int64_t{cy} + (r - n);
        for (std::int64_t dx = -n; dx <= n; ++dx)
            for (std::int64_t dz = -n; dz <= n; ++dz) {
                if (std::abs(dx) != n && std::abs(dz) != n) continue;
                if (std::abs(dx) == n && std::abs(dz) == n)
                    put(canvas, cx + dx, y, cz + dz, tier_corner);
                else
                    edge_stair(dx, dz, n, y);
            }
        // Closes the hole in the smallest ring, which gives the top lamp something to stand on.
        if (n == 1) put(canvas, cx, y, cz, lamp_base);
    }
    // For r below 2 no upper ring exists, so the lamp goes directly above the eaves' level.
    put(canvas, cx, r >= 2 ? std::int64_t{cy} + r : std::int64_t{cy} + 1, cz, lamp);
}

// Works in p, across the slope, and q, along the ridge, so one loop serves both orientations; at
// and stair_at map them back to x and z. Each layer moves both eaves inwards by one block and up
// by one. A reversed q range builds nothing.
void build_pitched_roof(MapCanvas& canvas, const LocalFrame& f, std::int32_t lx0, std::int32_t lx1,
                        std::int32_t lz0, std::int32_t lz1, std::int32_t ly, std::uint16_t stair_id,
                        BlockState gable, BlockState ridge, bool slopes_along_x) {
    const std::int32_t p0 = slopes_along_x ? lx0 : lz0, p1 = slopes_along_x ? lx1 : lz1;
    const std::int32_t q0 = slopes_along_x ? lz0 : lx0, q1 = slopes_along_x ? lz1 : lx1;
    if (q1 < q0) return;
    auto at = [&](std::int32_t p, std::int32_t q, std::int32_t y, BlockState s) {
        if (slopes_along_x)
            f.set(canvas, p, y, q, s);
        else
            f.set(canvas, q, y, p, s);
    };
    auto stair_at = [&](std::int32_t p, std::int32_t q, std::int32_t y, bool toward_plus) {
        const LocalDir d = slopes_along_x ? (toward_plus ? LocalDir::PosX : LocalDir::NegX)
                                          : (toward_plus ? LocalDir::PosZ : LocalDir::NegZ);
        if (slopes_along_x)
            f.set_stair(canvas, p, y, q, stair_id, d, false);
        else
            f.set_stair(canvas, q, y, p, stair_id, d, false);
    };
    const std::int32_t span = std::max(p1 - p0, 0);
    const std::int32_t half = span / 2;
    for (std::int32_t j = 0; j <= half; ++j) {
        const std::int32_t lo = p0 + j, hi = p1 - j, y = ly + j;
        for (std::int32_t q = q0; q <= q1; ++q) {
            // On an even span the two slopes meet in one column, which becomes the ridge. From 0
            // to 4, the stairs stand at 0 and 4, then 1 and 3, and the ridge at 2.
            if (lo == hi) {
                at(lo, q, y, ridge);
                continue;
            }
            stair_at(lo, q, y, true);
            stair_at(hi, q, y, false);
            // Only the two end slices are filled between the stairs, which closes the gables and
            // leaves the attic open.
            if (lo + 1 < hi && (q == q0 || q == q1))
                for (std::int32_t p = lo + 1; p <= hi - 1; ++p) at(p, q, y, gable);
        }
    }
    // On an odd span the slopes end side by side, so a ridge two blocks wide goes one level
    // higher. From 0 to 5, the last stairs are at 2 and 3 and the ridge covers both.
    if (span % 2 == 1)
        for (std::int32_t q = q0; q <= q1; ++q) {
            at(p0 + half, q, ly + half + 1, ridge);
            at(p1 - half, q, ly + half + 1, ridge);
        }
}

// Places length + 1 core blocks along a slanted line. Each position is rounded from the start
// point rather than from the previous block, so rounding errors do not add up. The first two
// blocks are base, then main and alternate take turns.
void build_crystal_spire(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                         double step_x, double step_y, double step_z, std::int32_t length,
                         BlockState main, BlockState alternate, BlockState base) {
    if (length < 0) return;
    for (std::int32_t i = 0; i <= length; ++i) {
        const double di = static_cast<double>(i);
        const std::int64_t sx = std::int64_t{x} + round_i32(step_x * di);
        const std::int64_t sy = std::int64_t{y} + round_i32(step_y * di);
        const std::int64_t sz = std::int64_t{z} + round_i32(step_z * di);
        const BlockState s = i < 2 ? base : (i % 2 == 0 ? main : alternate);
        put(canvas, sx, sy, sz, s);
        // Thickens the lower part with four side blocks per step, so the spire tapers: with length
        // 8, steps 0 to 3 get them.
        if (i < length / 2) {
            for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                // The height check is repeated because the canvas is read and written directly
                // here, without put.
                if (sy < 0 || sy > 255) continue;
                const auto px = clamp_i64(sx + dx), pz = clamp_i64(sz + dz);
                const auto py = static_cast<std::int32_t>(sy);
                // States below 16 have block id 0, which is air. Filling just those keeps terrain
                // and core blocks already placed.
                if (canvas.get(px, py, pz) < 16) canvas.set(px, py, pz, main);
            }
        }
    }
}

// Stacks four blocks upwards from y. The height is widened to 64 bits before adding, and a lantern
// at the world's top loses its upper blocks instead of being skipped.
void build_stone_lantern(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                         BlockState post, BlockState light, BlockState cap) {
    put(canvas, x, y, z, post);
    put(canvas, x, std::int64_t{y} + 1, z, post);
    put(canvas, x, std::int64_t{y} + 2, z, light);
    put(canvas, x, std::int64_t{y} + 3, z, cap);
}

}  // namespace orvane::world::original_maps::primitives
