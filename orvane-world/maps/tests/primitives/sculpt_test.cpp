// The round and the framed island sculptors.
#include <gtest/gtest.h>

#include "orvane/world/original_maps/primitives.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

// Six distinct states, so a block read back tells which layer or role wrote it.
constexpr BlockState kTop = 2 << 4, kBottom = 4 << 4, kSub = 3 << 4, kBody = 1 << 4, kAlt = 48 << 4,
                     kAccent = 98 << 4;
const IslandStrata kStrata{kBottom, kSub, kBody, kAlt, kAccent};

// Collects states downward from top and stops at the first air cell or below y 0. The first
// element is the surface, and a gap hides whatever lies under it.
std::vector<BlockState> column(const MapCanvas& c, int x, int z, int top) {
    std::vector<BlockState> out;
    for (int y = top; y >= 0 && c.get(x, y, z) != 0; --y) out.push_back(c.get(x, y, z));
    return out;
}

TEST(PositionHash, KnownValue) {
    // The single-cell worked value relies on this remainder.
    EXPECT_EQ(position_hash(0, 0, 0, 0xA5A5) % 15, 3u);
}

TEST(RoundIsland, Outline) {
    MapCanvas c(1);
    sculpt_round_island(c, 0, 64, 0, 6.0, 6.0, 9, 1, kStrata,
                        [](int, int, double) { return kTop; });
    // The distance is measured in radii: (6, 1) gives sqrt(37) / 6 = 1.0138 and (6, 2) gives
    // sqrt(40) / 6 = 1.054. The limit of 1.02 checked below falls between them.
    EXPECT_NE(c.get(6, 64, 1), 0);  // d = 1.0138
    EXPECT_EQ(c.get(6, 64, 2), 0);  // d = 1.054
    MapCanvas e(1);
    // Counts the palette calls, because the checks inside the lambda would pass unnoticed if it
    // were never called.
    int calls = 0;
    sculpt_round_island(e, 0, 64, 0, 14.0, 10.0, 12, 1, kStrata, [&](int dx, int dz, double d) {
        ++calls;
        EXPECT_LE(d, 1.02);
        EXPECT_LE(std::abs(dx), 14);
        EXPECT_LE(std::abs(dz), 10);
        return kTop;
    });
    EXPECT_GT(calls, 0);
}

TEST(RoundIsland, RimColumnsAreTwoHighAndDepthZeroIsFlat) {
    MapCanvas c(1);
    sculpt_round_island(c, 0, 64, 0, 6.0, 6.0, 11, 5, kStrata,
                        [](int, int, double) { return kTop; });
    // At the rim the depth of 11 has tapered away, but a bottom block still closes the underside.
    EXPECT_EQ(column(c, 6, 0, 64), (std::vector<BlockState>{kTop, kBottom}));  // d = 1
    MapCanvas flat(1);
    sculpt_round_island(flat, 0, 64, 0, 4.0, 4.0, 0, 5, kStrata,
                        [](int, int, double) { return kTop; });
    // With depth 0 the island is the surface plus at most one layer, and that layer must be
    // bottom.
    for (const auto& [p, s] : flat.blocks()) EXPECT_TRUE(p.y == 64 || (p.y == 63 && s == kBottom));
    // A negative depth counts as 0.
    MapCanvas neg(1);
    sculpt_round_island(neg, 0, 64, 0, 4.0, 4.0, -7, 5, kStrata,
                        [](int, int, double) { return kTop; });
    EXPECT_EQ(neg.blocks(), flat.blocks());
}

TEST(RoundIsland, SameArgumentsSameBlocksAndSeedOnlyChangesTheUnderside) {
    // The palette depends on the offsets alone, so any change between two seeds must come from the
    // sculptor. The offset (3, 70, -2) also checks a centre away from the origin.
    auto build = [](std::uint32_t seed) {
        MapCanvas c(1);
        sculpt_round_island(c, 3, 70, -2, 8.0, 6.0, 12, seed, kStrata, [](int dx, int dz, double) {
            return (dx + dz) % 2 == 0 ? kTop : kAccent;
        });
        return c;
    };
    // No hidden state or global random source may take part: equal arguments have to give equal
    // maps.
    EXPECT_EQ(build(9).blocks(), build(9).blocks());
    const auto a = build(9), b = build(10);
    EXPECT_NE(a.blocks(), b.blocks());
    for (const auto& [p, s] : a.blocks()) {
        // Every surface block of the first island must appear in the second, so the seed may
        // change neither outline nor palette.
        if (p.y == 70) {
            EXPECT_EQ(b.get_pos(p), s);
        }
    }
    // Depth 12 plus one closing block is the furthest any column may reach, y 57 here.
    for (const auto& [p, s] : a.blocks()) EXPECT_GE(p.y, 70 - 13);
}

TEST(FramedIsland, SingleCellWorkedValue) {
    MapCanvas c(1);
    const LocalFrame f{0, 64, 0, 1, 0, 0, 1};
    sculpt_framed_island(
        c, f, 0, 0, 0, 0, 12, 0, kStrata, [](int, int) { return true; },
        [](int, int) { return kTop; });
    // Nine blocks from y 64 to 56, although the depth allowed is 12: the surface, two sub, one
    // alt, four body and the bottom. The list depends on the hash, so a change to that function
    // changes this result.
    const std::vector<BlockState> want{kTop, kSub, kSub, kAlt, kBody, kBody, kBody, kBody, kBottom};
    EXPECT_EQ(column(c, 0, 0, 64), want);
}

TEST(FramedIsland, FootprintDecidesTheOutlineAndFramesTurnIt) {
    // This outline is not symmetric in x, so a frame applied the wrong way round would show.
    auto footprint = [](int x, int z) { return x + std::abs(z) <= 6; };
    auto palette = [](int x, int z) {
        return static_cast<BlockState>((x + z) % 3 == 0 ? kTop : kAccent);
    };
    MapCanvas a(1), b(1);
    const LocalFrame east{0, 64, 0, 1, 0, 0, 1}, north{0, 64, 0, 0, -1, 1, 0};
    sculpt_framed_island(a, east, -5, 5, -5, 5, 10, 7, kStrata, footprint, palette);
    // The same local box, seed and callbacks in a turned frame. The noise must therefore follow
    // local coordinates, since hashing world positions would give the two islands different
    // undersides.
    sculpt_framed_island(b, north, -5, 5, -5, 5, 10, 7, kStrata, footprint, palette);
    EXPECT_EQ(a.blocks().size(), b.blocks().size());
    for (int x = -5; x <= 5; ++x)
        for (int z = -5; z <= 5; ++z) {
            // k runs to 11 to cover the depth of 10 and the closing block.
            for (int k = 0; k <= 11; ++k) EXPECT_EQ(east.get(a, x, -k, z), north.get(b, x, -k, z));
            EXPECT_EQ(a.get(x, 64, z) != 0, footprint(x, z));
        }
    MapCanvas none(1);
    // An x range of 3..2 is empty and draws nothing; the corners are not swapped as they are in
    // fill.
    sculpt_framed_island(none, east, 3, 2, 0, 0, 10, 7, kStrata, footprint, palette);
    EXPECT_TRUE(none.blocks().empty());
}

}  // namespace
}  // namespace orvane::world::original_maps::primitives
