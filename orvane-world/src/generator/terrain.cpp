// The terrain generator: rolling land from fractal value noise, a sea at 62,
// sand shores, trees, and (with structures) villages and an underground room.
#include <algorithm>
#include <cmath>
#include <limits>

#include "orvane/world/generator.hpp"

namespace orvane::world {
namespace {

// Turns a seed into land: layered noise gives each column a height, the height decides its blocks
// and biome, and buildings, trees and a buried room are added on top of that. Every choice comes
// from hashes of the seed and coordinates, so a chunk comes out the same whatever was generated
// before it. The height grid filled in the first pass is what the later passes read, so it must be
// complete before them. Those passes write without relighting, and one full skylight pass at the
// end covers them.
constexpr std::uint64_t K1 = 0x9E3779B97F4A7C15ULL, K2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint16_t kStone = 16, kGrass = 32, kDirt = 48, kBedrock = 112, kWater = 144,
                        kSand = 192, kLog = 272, kLeaves = 288, kMossy = 768, kChest = 866,
                        kTorch = 805, kStoneBrick = 1568, kBars = 1616;

// Casting a double outside the target range is undefined, so such values are clamped and NaN
// becomes 0. The upper test includes 2^63, which does not fit, while the lower one lets -2^63
// through, which does.
std::int64_t floor_to_i64(double v) {
    if (std::isnan(v)) return 0;
    const double f = std::floor(v);
    if (f >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (f < -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(f);
}

// Halves round away from zero: 62.5 becomes 63.
std::int32_t round_to_i32(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// The low 32 bits of the hash are scaled to -1 to 1: 0 gives -1 and 0xFFFFFFFF gives 1.
double corner(std::uint64_t s, std::int64_t a, std::int64_t b) {
    const std::uint64_t h =
        mix64(s ^ (static_cast<std::uint64_t>(a) * K1) ^ (static_cast<std::uint64_t>(b) * K2));
    return static_cast<double>(static_cast<std::uint32_t>(h)) / 4294967295.0 * 2.0 - 1.0;
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1, with zero slope at both ends, so neighbouring noise cells
// join without a visible crease.
double fade(double t) {
    return t * t * t * (t * (6.0 * t - 15.0) + 10.0);
}
double lerp(double p, double q, double t) {
    return (q - p) * t + p;
}

std::uint64_t column_hash(std::uint64_t salt, std::int64_t wx, std::int64_t wz) {
    return mix64(salt ^ (static_cast<std::uint64_t>(wx) * K1) ^
                 (static_cast<std::uint64_t>(wz) * K2));
}

void put(Chunk& c, int x, int y, int z, std::uint16_t state) {
    if (y < 0 || y > 255 || x < 0 || x > 15 || z < 0 || z > 15) return;
    c.set_block_raw(static_cast<unsigned>(x), static_cast<unsigned>(y), static_cast<unsigned>(z),
                    state);
}

}  // namespace

// Each octave doubles the frequency, halves the weight and has its own seed. Dividing by the sum
// of weights, 1.75 for three octaves, keeps the result within -1 to 1; zero octaves give 0.
double fbm_2d(std::uint64_t seed, double x, double z, std::uint32_t octaves) {
    double sum = 0.0, amp_sum = 0.0, freq = 1.0, amp = 1.0;
    for (std::uint32_t i = 0; i < octaves; ++i) {
        const std::uint64_t s = seed + std::uint64_t{i} * 0x5851F42D4C957F2DULL;
        const double px = x * freq, pz = z * freq;
        const std::int64_t x0 = floor_to_i64(px), z0 = floor_to_i64(pz);
        const double fx = px - std::floor(px), fz = pz - std::floor(pz);
        const double u = fade(fx), w = fade(fz);
        const double n = lerp(lerp(corner(s, x0, z0), corner(s, x0 + 1, z0), u),
                              lerp(corner(s, x0, z0 + 1), corner(s, x0 + 1, z0 + 1), u), w);
        sum += n * amp;
        amp_sum += amp;
        freq *= 2.0;
        amp *= 0.5;
    }
    return amp_sum > 0.0 ? sum / amp_sum : 0.0;
}

// The three layers can add at most 18 + 12 + 3 = 33 either way, so heights stay between 32 and 98.
std::int32_t TerrainGenerator::raw_height(std::int32_t x, std::int32_t z) const {
    const double dx = x, dz = z;
    const double h = ((18.0 * fbm_2d(seed_, dx / 96.0, dz / 96.0, 3) + 65.0) +
                      12.0 * fbm_2d(seed_ + 1013904223ULL, dx / 36.0, dz / 36.0, 4)) +
                     3.0 * fbm_2d(seed_ + 1664525ULL, dx / 12.0, dz / 12.0, 2);
    return round_to_i32(h);
}

std::int32_t TerrainGenerator::surface_height(std::int32_t x, std::int32_t z) const {
    return std::clamp(raw_height(x, z), 8, 200);
}

// Over water the player is placed just above the sea and the flag is false: a height of 50 gives y
// 63, a height of 70 gives y 71 and true.
types::Location TerrainGenerator::spawn_location() const {
    const std::int32_t e = raw_height(0, 0);
    const std::int32_t y = std::min(std::max(e, 62), 200) + 1;
    return {0.5, static_cast<double>(y), 0.5, 0.0F, 0.0F, e > 61};
}

Chunk TerrainGenerator::generate_chunk(std::int32_t cx, std::int32_t cz) const {
    Chunk c(cx, cz);
    ColumnHeights grid{};
    const std::int64_t bx = std::int64_t{cx} * 16, bz = std::int64_t{cz} * 16;
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            const auto wx = static_cast<std::int32_t>(bx + x),
                       wz = static_cast<std::int32_t>(bz + z);
            // The unclamped height picks biome, sand and water; the clamped one says how far the
            // column is filled.
            const std::int32_t e = raw_height(wx, wz);
            const std::int32_t h = std::clamp(e, 8, 200);
            grid[static_cast<std::size_t>(x)][static_cast<std::size_t>(z)] = h;
            c.biomes[static_cast<std::size_t>(z * 16 + x)] = e < 61 ? 0 : e < 64 ? 16 : 1;
            auto place = [&](int y, std::uint16_t s) {
                if (c.set_block_raw(static_cast<unsigned>(x), static_cast<unsigned>(y),
                                    static_cast<unsigned>(z), s)
                        .needs_full_relight)
                    c.recalculate_skylight_inner(true);
            };
            place(0, kBedrock);
            // For h = 70 on land this gives stone at 1 to 66, dirt at 67 to 69 and grass at 70.
            for (int y = 1; y <= h; ++y) {
                if (y == h)
                    place(y, e < 64 ? kSand : kGrass);
                else if (y + 3 < h)
                    place(y, kStone);
                else
                    place(y, e < 64 ? kSand : kDirt);
            }
            // A bed at 58 gets water at 59 to 62.
            if (e < 62)
                for (int y = h + 1; y <= 62; ++y) place(y, kWater);
        }

    const bool origin = cx >= -1 && cx <= 1 && cz >= -1 && cz <= 1;
    bool village = false;
    if (structures_ && !origin) {
        const std::uint64_t v = chunk_hash(cx, cz, seed_ ^ 0x243F6A8885A308D3ULL);
        // Column 7, 7 is the centre of both footprints, so this cheap test comes before the full
        // scan.
        if (v % 20 == 0 && grid[7][7] >= 65) {
            const bool well = (v / 20) % 2 == 1;
            // These bounds must match the columns that the two stamps write.
            const int lo = well ? 5 : 4, hi = well ? 9 : 10;
            std::int32_t low = std::numeric_limits<std::int32_t>::max(), high = 0;
            for (int x = lo; x <= hi; ++x)
                for (int z = lo; z <= hi; ++z) {
                    low = std::min(low,
                                   grid[static_cast<std::size_t>(x)][static_cast<std::size_t>(z)]);
                    high = std::max(high,
                                    grid[static_cast<std::size_t>(x)][static_cast<std::size_t>(z)]);
                }
            // The ground may differ by at most 3: 65 to 68 passes, 64 to 68 does not. The floor
            // goes at the highest column, and the grid lets the stamp fill the lower ones with
            // cobble.
            if (low >= 63 && high - low <= 3) {
                if (well)
                    place_village_well(c, high, &grid);
                else
                    place_village_cottage(c, high, &grid);
                village = true;
            }
        }
    }

    // A chunk with a village building gets no trees, so none can grow into it.
    if (!village) {
        const std::uint64_t tree_salt = seed_ ^ 0x517CC1B727220A95ULL;
        const std::uint64_t size_salt = seed_ ^ 0x9E3779B97F4A7C15ULL;
        // Trunks keep 2 blocks from the chunk's edge, so a crown of radius 2 never reaches into a
        // neighbour.
        for (int x = 2; x <= 13; ++x)
            for (int z = 2; z <= 13; ++z) {
                const std::int32_t h =
                    grid[static_cast<std::size_t>(x)][static_cast<std::size_t>(z)];
                // Below 64 the surface is sand, which carries no trees.
                if (h < 64 || h > 110) continue;
                const std::int64_t wx = bx + x, wz = bz + z;
                if (wx >= -1 && wx <= 1 && wz >= -1 && wz <= 1) continue;
                const std::uint64_t t = column_hash(tree_salt, wx, wz);
                if (t % 1000 > 14) continue;
                bool beaten = false;
                // Of all candidates within 2 blocks the lowest hash wins, so trunks do not crowd:
                // with t = 2003, a neighbour at 1007 beats it. Neighbours are judged by hash
                // alone, even across the chunk border, so a candidate still counts when its own
                // height rules it out.
                for (int dx = -2; dx <= 2 && !beaten; ++dx)
                    for (int dz = -2; dz <= 2; ++dz) {
                        if (dx == 0 && dz == 0) continue;
                        const std::uint64_t o = column_hash(tree_salt, wx + dx, wz + dz);
                        if (o < t && o % 1000 <= 14) {
                            beaten = true;
                            break;
                        }
                    }
                if (beaten) continue;
                // Trunks are 4 to 6 blocks high.
                const int n = static_cast<int>(column_hash(size_salt, wx, wz) % 3) + 4;
                auto leaf_layer = [&](int y, int r) {
                    for (int dx = -r; dx <= r; ++dx)
                        for (int dz = -r; dz <= r; ++dz) {
                            // Leaving out the corners makes 21 blocks at radius 2 and a cross of 5
                            // at radius 1.
                            if ((dx == -r || dx == r) && (dz == -r || dz == r)) continue;
                            if (y < 0 || y > 255) continue;
                            // Only states up to 15 are replaced, which is below every block
                            // constant used here, so leaves never cut into ground or an earlier
                            // trunk.
                            if (c.get_block(static_cast<unsigned>(x + dx), static_cast<unsigned>(y),
                                            static_cast<unsigned>(z + dz)) <= 15)
                                put(c, x + dx, y, z + dz, kLeaves);
                        }
                };
                // With h = 70 and n = 5 the wide layers lie at 74 and 75 and the narrow ones at 76
                // and 77. The trunk, 71 to 75, is written last and replaces the leaves at its
                // centre.
                leaf_layer(h + n - 1, 2);
                leaf_layer(h + n, 2);
                leaf_layer(h + n + 1, 1);
                leaf_layer(h + n + 2, 1);
                for (int y = h + 1; y <= h + n; ++y) put(c, x, y, z, kLog);
            }
    }

    if (structures_ && !origin) {
        // The separate salt makes the room independent of the village choice, so a chunk can have
        // both.
        const std::uint64_t r = chunk_hash(cx, cz, seed_ ^ 0x13198A2E03707344ULL);
        std::int32_t low = std::numeric_limits<std::int32_t>::max();
        for (int x = 4; x <= 10; ++x)
            for (int z = 4; z <= 10; ++z)
                low = std::min(low, grid[static_cast<std::size_t>(x)][static_cast<std::size_t>(z)]);
        // The room's top is at 18, so a lowest column of 22 leaves four blocks of ground above it.
        if (r % 28 == 0 && low >= 22) {
            for (int x = 4; x <= 10; ++x)
                for (int y = 14; y <= 18; ++y)
                    for (int z = 4; z <= 10; ++z) {
                        const bool shell =
                            x == 4 || x == 10 || z == 4 || z == 10 || y == 14 || y == 18;
                        // The sum of local coordinates fixes the pattern: 4, 14, 6 adds up to 24
                        // and is mossy, while 4, 14, 4 adds up to 22 and is brick.
                        if (shell)
                            put(c, x, y, z, (x + y + z) % 3 == 0 ? kMossy : kStoneBrick);
                        else
                            put(c, x, y, z, 0);
                    }
            put(c, 7, 15, 10, kBars);
            put(c, 7, 16, 10, kBars);
            put(c, 6, 15, 9, kChest);
            for (int y = 15; y <= 17; ++y) put(c, 9, y, 5, kMossy);
            put(c, 7, 15, 7, kTorch);
        }
    }
    // put drops the relight request that a write may return, so this full pass must follow the
    // last block.
    c.recalculate_skylight_inner(true);
    c.dirty = false;
    return c;
}

}  // namespace orvane::world
