// Palm, pine, leafy, cherry and jungle trees in world coordinates.
#include <array>
#include <vector>

#include "orvane/world/original_maps/primitives.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

// Draws five kinds of tree into a MapCanvas, each as a trunk followed by a crown. Trunks go
// through plain_write, which replaces what is there, while crown layers, snow and vines go through
// air_write, which gives way to existing blocks, so a crown can be written across its own trunk.
// Later passes read the canvas back to see which leaves or logs really exist. Irregular details
// come from hash_at and depend on position and seed alone. Heights are added in 64 bits, and rows
// outside 0 to 255 are skipped.
constexpr BlockState kJungleLog = (17 << 4) | 3;
// A state is the block id shifted left by 4 plus a meta of four bits, so this one is 18 * 16 + 7 =
// 295. In leaf meta the low two bits choose the wood, and the bit worth 4 keeps the leaves from
// decaying.
constexpr BlockState kJungleLeaves = (18 << 4) | 7;
constexpr BlockState kSpruceLog = (17 << 4) | 1;
constexpr BlockState kSpruceLeaves = (18 << 4) | 5;
constexpr BlockState kSnowLayer = 78 << 4;
constexpr BlockState kDarkOakLog = (162 << 4) | 1;

// Writes only where nothing is stored.
void air_write(MapCanvas& c, std::int64_t x, std::int64_t y, std::int64_t z, BlockState s) {
    // Rows outside the world height are dropped quietly, so a tree near the limit is cut off and
    // does not fail.
    if (y < 0 || y > 255) return;
    const auto px = clamp_i64(x), py = static_cast<std::int32_t>(y), pz = clamp_i64(z);
    // States below 16 have block id 0, which is air whatever their meta.
    if (c.get(px, py, pz) >= 16) return;
    c.set(px, py, pz, s);
}
void plain_write(MapCanvas& c, std::int64_t x, std::int64_t y, std::int64_t z, BlockState s) {
    if (y < 0 || y > 255) return;
    c.set(clamp_i64(x), static_cast<std::int32_t>(y), clamp_i64(z), s);
}
std::int32_t sign(std::int32_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
// The position is part of the hash, so moving a tree changes its ragged edges even when the seed
// stays the same.
std::uint32_t hash_at(std::int64_t x, std::int64_t y, std::int64_t z, std::int32_t seed) {
    return position_hash(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                         static_cast<std::int32_t>(z), static_cast<std::uint32_t>(seed));
}

}  // namespace

void build_palm_tree(MapCanvas& canvas, std::int32_t x0, std::int32_t y, std::int32_t z0,
                     std::int32_t height, std::int32_t lean_x, std::int32_t lean_z) {
    // Only the direction of the lean counts: 5 acts like 1, and 0 keeps that axis upright.
    const std::int32_t sx = sign(lean_x), sz = sign(lean_z);
    std::int64_t x = x0, z = z0;
    for (std::int32_t i = 0; i < height; ++i) {
        // Shifts before writing, once halfway up and once at the last block. Height 6 shifts at i
        // 3 and 5. For heights 1 and 2 both conditions name the same block, so the trunk moves
        // only once.
        if (i == height / 2 || i == height - 1) x += sx, z += sz;
        plain_write(canvas, x, std::int64_t{y} + i, z, kJungleLog);
    }
    const std::int64_t top = std::int64_t{y} + height;
    plain_write(canvas, x, top, z, kJungleLeaves);
    static constexpr std::array<std::pair<int, int>, 8> fronds{
        {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};
    for (std::size_t f = 0; f < fronds.size(); ++f) {
        const auto [dx, dz] = fronds[f];
        // The first four entries are the straight fronds with three leaves, the diagonal ones get
        // two. The last leaf of a frond hangs one block lower.
        const int n = f < 4 ? 3 : 2;
        for (int k = 1; k <= n; ++k)
            air_write(canvas, x + k * dx, k == n ? top - 1 : top, z + k * dz, kJungleLeaves);
    }
}

void build_pine_tree(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                     std::int32_t height, bool snowy) {
    if (height <= 0) return;
    for (std::int32_t i = 0; i < height; ++i)
        plain_write(canvas, x, std::int64_t{y} + i, z, kSpruceLog);
    std::vector<std::array<std::int64_t, 3>> snow;
    for (std::int64_t layer = 2; layer <= std::int64_t{height} + 1; ++layer) {
        // Distance from the tip, which sets the radius. Height 6 gives layers 2 to 7 the radii 2,
        // 1, 2, 1, 1 and 0, so wide and narrow rings alternate below a slim top.
        const std::int64_t d = std::int64_t{height} + 1 - layer;
        const int r = d == 0 ? 0 : (d <= 2 ? 1 : 1 + static_cast<int>(d % 2));
        const std::int64_t ly = std::int64_t{y} + layer;
        for (int dx = -r; dx <= r; ++dx)
            for (int dz = -r; dz <= r; ++dz) {
                // Trims the four corners when r is 2. For r 1 the sum is at most 2, so the square
                // stays whole.
                if (std::abs(dx) + std::abs(dz) > r + 1) continue;
                air_write(canvas, std::int64_t{x} + dx, ly, std::int64_t{z} + dz, kSpruceLeaves);
                if (snowy && (std::abs(dx) == r || std::abs(dz) == r))
                    snow.push_back({std::int64_t{x} + dx, ly, std::int64_t{z} + dz});
            }
    }
    // Snow waits until all leaves are placed. Laid earlier, it would fill cells that the next
    // layer needs, and air_write would skip those leaves.
    for (const auto& [cx, cy, cz] : snow) {
        if (cy < 0 || cy > 255) continue;
        const BlockState s =
            canvas.get(clamp_i64(cx), static_cast<std::int32_t>(cy), clamp_i64(cz));
        // A recorded cell may have been occupied by something else, so snow is laid only where a
        // leaf block is found.
        if ((s >> 4) == 18) air_write(canvas, cx, cy + 1, cz, kSnowLayer);
    }
}

void build_leafy_tree(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                      std::int32_t height, std::uint8_t wood, std::int32_t seed) {
    // The same two bits select the wood of the trunk and of the leaves, so they match. Larger
    // values of wood wrap round.
    const std::uint16_t w = wood & 3;
    for (std::int32_t i = 0; i < height; ++i)
        plain_write(canvas, x, std::int64_t{y} + i, z, static_cast<BlockState>((17 << 4) | w));
    const std::int64_t top = std::int64_t{y} + height;
    const auto leaves = static_cast<BlockState>((18 << 4) | (4 + w));
    for (int dy = -1; dy <= 1; ++dy) {
        const int r = dy == 1 ? 1 : 2;
        for (int dx = -r; dx <= r; ++dx)
            for (int dz = -r; dz <= r; ++dz) {
                const std::int64_t cx = std::int64_t{x} + dx, cy = top + dy,
                                   cz = std::int64_t{z} + dz;
                // The top layer loses its corners and becomes a plus. In the two layers below, the
                // lowest hash bit decides for each corner.
                if (std::abs(dx) == r && std::abs(dz) == r) {
                    if (dy == 1) continue;
                    if ((hash_at(cx, cy, cz, seed) & 1) == 0) continue;
                }
                air_write(canvas, cx, cy, cz, leaves);
            }
    }
}

void build_cherry_tree(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                       std::int32_t height, std::int32_t seed) {
    for (std::int32_t i = 0; i < height; ++i)
        plain_write(canvas, x, std::int64_t{y} + i, z, kDarkOakLog);
    const std::int64_t top = std::int64_t{y} + height;
    const std::int64_t b = top - 2;
    if (b >= 0 && b <= 255) {
        plain_write(canvas, std::int64_t{x} + 1, b, z, kDarkOakLog);
        plain_write(canvas, std::int64_t{x} - 1, b, z, kDarkOakLog);
        plain_write(canvas, x, b, std::int64_t{z} + 1, kDarkOakLog);
        plain_write(canvas, x, b, std::int64_t{z} - 1, kDarkOakLog);
    }
    // Radius per layer for dy -1 to 2, widest at the trunk's top. The limit r * r + 1 below rounds
    // the square: with r 2 it keeps (2, 1) at 5 and drops (2, 2) at 8.
    static constexpr std::array<int, 4> radius{2, 3, 2, 1};
    for (int dy = -1; dy <= 2; ++dy) {
        const int r = radius[static_cast<std::size_t>(dy + 1)];
        for (int dx = -r; dx <= r; ++dx)
            for (int dz = -r; dz <= r; ++dz) {
                const int dd = dx * dx + dz * dz;
                if (dd > r * r + 1) continue;
                const std::int64_t cx = std::int64_t{x} + dx, cy = top + dy,
                                   cz = std::int64_t{z} + dz;
                const std::uint32_t h = hash_at(cx, cy, cz, seed);
                // Frays only the lowest layer, by dropping outermost cells with an even hash.
                if (dy == -1 && dd == r * r + 1 && (h & 1) == 0) continue;
                BlockState s = (35 << 4) | 6;
                // Of seven remainders, two give glass, one each the second wool and the clay, and
                // the other three keep the default wool.
                switch (h % 7) {
                    case 0:
                    case 1:
                        s = (95 << 4) | 6;
                        break;
                    case 2:
                        s = (35 << 4) | 2;
                        break;
                    case 3:
                        s = (159 << 4) | 6;
                        break;
                    default:
                        break;
                }
                air_write(canvas, cx, cy, cz, s);
            }
    }
    // set_if_air is called here without the helpers, so the height has to be checked before the
    // cast. The petals hang one row below the lowest crown layer.
    if (b >= 0 && b <= 255) {
        const auto by = static_cast<std::int32_t>(b);
        constexpr BlockState petal = (95 << 4) | 6;
        canvas.set_if_air(clamp_i64(std::int64_t{x} + 2), by, clamp_i64(std::int64_t{z} + 1),
                          petal);
        canvas.set_if_air(clamp_i64(std::int64_t{x} - 2), by, clamp_i64(std::int64_t{z} - 1),
                          petal);
        canvas.set_if_air(clamp_i64(std::int64_t{x} + 1), by, clamp_i64(std::int64_t{z} - 2),
                          petal);
        canvas.set_if_air(clamp_i64(std::int64_t{x} - 1), by, clamp_i64(std::int64_t{z} + 2),
                          petal);
    }
}

void build_jungle_tree(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                       std::int32_t height, std::int32_t seed) {
    for (std::int32_t i = 0; i < height; ++i)
        plain_write(canvas, x, std::int64_t{y} + i, z, kJungleLog);
    const std::int64_t top = std::int64_t{y} + height;
    for (int dy = -1; dy <= 1; ++dy) {
        const int r = dy == 0 ? 3 : 2;
        for (int dx = -r; dx <= r; ++dx)
            for (int dz = -r; dz <= r; ++dz)
                if (dx * dx + dz * dz <= r * r + 1)
                    air_write(canvas, std::int64_t{x} + dx, top + dy, std::int64_t{z} + dz,
                              kJungleLeaves);
    }
    struct Side {
        int dx, dz;
        std::uint16_t meta;
    };
    // The meta names the side on which a vine clings: 1 south, 2 west, 4 north, 8 east. The vine
    // east of the trunk holds on to its west side, hence 2.
    static constexpr std::array<Side, 4> trunk_vines{
        {{1, 0, 2}, {-1, 0, 8}, {0, 1, 4}, {0, -1, 1}}};
    for (const auto& v : trunk_vines) {
        // A vine starts one or two blocks above the ground, chosen by hash, and ends at height -
        // 2, just below the lowest leaves.
        const std::int32_t k0 =
            1 + static_cast<std::int32_t>(
                    hash_at(std::int64_t{x} + v.dx, y, std::int64_t{z} + v.dz, seed) % 2);
        if (std::int64_t{k0} >= std::int64_t{height} - 1) continue;
        for (std::int64_t k = k0; k <= std::int64_t{height} - 2; ++k) {
            const std::int64_t ty = std::int64_t{y} + k;
            if (ty < 0 || ty > 255) continue;
            if ((canvas.get(x, static_cast<std::int32_t>(ty), z) >> 4) != 17) continue;
            air_write(canvas, std::int64_t{x} + v.dx, ty, std::int64_t{z} + v.dz,
                      static_cast<BlockState>((106 << 4) | v.meta));
        }
    }
    if (canvas.empty()) return;
    struct Hang {
        int ax, az, bx, bz;
        std::uint16_t meta;
    };
    // ax and az give the vine's cell, bx and bz the leaf that carries it. The lower layer has
    // radius 2 and takes vines at distance 3. The upper has radius 3, so there distance 3 is
    // already leaf and the entries at 4 apply.
    static constexpr std::array<Hang, 8> canopy_vines{{{3, 0, 2, 0, 2},
                                                       {-3, 0, -2, 0, 8},
                                                       {0, 3, 0, 2, 4},
                                                       {0, -3, 0, -2, 1},
                                                       {4, 0, 3, 0, 2},
                                                       {-4, 0, -3, 0, 8},
                                                       {0, 4, 0, 3, 4},
                                                       {0, -4, 0, -3, 1}}};
    for (const auto& v : canopy_vines)
        for (std::int64_t level : {top - 1, top}) {
            if (level < 0 || level > 255) continue;
            const BlockState support =
                canvas.get(clamp_i64(std::int64_t{x} + v.bx), static_cast<std::int32_t>(level),
                           clamp_i64(std::int64_t{z} + v.bz));
            if ((support >> 4) != 18) continue;
            air_write(canvas, std::int64_t{x} + v.ax, level, std::int64_t{z} + v.az,
                      static_cast<BlockState>((106 << 4) | v.meta));
        }
}

}  // namespace orvane::world::original_maps::primitives
