// Trees, architecture pieces, windmills, cogwheels and buttresses.
#include <gtest/gtest.h>

#include <map>

#include "orvane/world/original_maps/primitives.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

// Counts blocks by state. Air is not stored in the canvas, so it never appears, and a cell written
// twice counts once under its last state.
std::map<BlockState, int> counts(const MapCanvas& c) {
    std::map<BlockState, int> out;
    for (const auto& [p, s] : c.blocks()) ++out[s];
    return out;
}

TEST(Trees, PalmLeansTwiceAndKeepsItsCrown) {
    MapCanvas c(1);
    // The trunk of 6 shifts by (1, 1) twice: y 65..67 at 0, y 68..69 at 1 and y 70 at 2. The crown
    // follows the lean and sits at (2, 71, 2).
    build_palm_tree(c, 0, 65, 0, 6, 1, 1);
    for (int i = 0; i <= 2; ++i) EXPECT_EQ(c.get(0, 65 + i, 0), (17 << 4) | 3);
    EXPECT_EQ(c.get(1, 68, 1), (17 << 4) | 3);
    EXPECT_EQ(c.get(1, 69, 1), (17 << 4) | 3);
    EXPECT_EQ(c.get(2, 70, 2), (17 << 4) | 3);
    EXPECT_EQ(c.get(2, 71, 2), (18 << 4) | 7);
    EXPECT_EQ(c.get(5, 70, 2), (18 << 4) | 7);  // the end of an axis frond hangs one lower
    MapCanvas flat(1);
    // Height 0 has no trunk and leaves the bare crown at the base: the centre, four axis fronds of
    // 3 and four diagonal fronds of 2, which is 21 leaves.
    build_palm_tree(flat, 0, 65, 0, 0, 1, 1);
    EXPECT_EQ(flat.get(0, 65, 0), (18 << 4) | 7);
    EXPECT_EQ(flat.blocks().size(), 1u + 4 * 3 + 4 * 2);
}

TEST(Trees, PineLayers) {
    MapCanvas one(1);
    // Leaves start two above the base, so a trunk of 1 leaves a gap at y 66.
    build_pine_tree(one, 0, 65, 0, 1, false);
    EXPECT_EQ(one.get(0, 65, 0), (17 << 4) | 1);
    EXPECT_EQ(one.get(0, 66, 0), 0);
    EXPECT_EQ(one.get(0, 67, 0), (18 << 4) | 5);
    MapCanvas six(1);
    build_pine_tree(six, 0, 65, 0, 6, true);
    const int radius[] = {2, 1, 2, 1, 1, 0};  // y 67 .. 72
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(six.get(radius[i], 67 + i, 0), 0) << i;
        // Compares the id alone and asks for no leaves one step outside the layer, since snow may
        // lie there on a wider layer below.
        EXPECT_NE(six.get(radius[i] + 1, 67 + i, 0) >> 4, 18) << i;
    }
    EXPECT_EQ(six.get(2, 67, 2), 0);  // corners of a wide layer are cut
    EXPECT_EQ(six.get(0, 73, 0), 78 << 4);
    // Snow must rest on leaves, so no layer may float or lie on the trunk.
    for (const auto& [p, s] : six.blocks()) {
        if (s == (78 << 4)) {
            EXPECT_EQ(six.get(p.x, p.y - 1, p.z) >> 4, 18);
        }
    }
}

TEST(Trees, LeafyCrownAndJungleVines) {
    MapCanvas c(1);
    build_leafy_tree(c, 0, 65, 0, 5, 2, 396);
    EXPECT_EQ(c.get(0, 69, 0), (17 << 4) | 2);  // the trunk keeps the crown's centre
    // The top layer is a plus of five cells: the 3 by 3 square without its corners.
    int top = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz) top += c.get(dx, 71, dz) != 0;
    EXPECT_EQ(top, 5);
    MapCanvas j(1);
    build_jungle_tree(j, 0, 65, 0, 7, 610);
    // The base of 65 plus the trunk height of 7. Vines hang one step outside the leaves, at
    // distance 4 on this level, where the leaves reach 3, and at 3 on the level below.
    const int t = 72;
    for (auto [x, z] : {std::pair{3, 0}, {-3, 0}, {0, 3}, {0, -3}})
        EXPECT_EQ(j.get(x, t - 1, z) >> 4, 106);
    for (auto [x, z] : {std::pair{4, 0}, {-4, 0}, {0, 4}, {0, -4}})
        EXPECT_EQ(j.get(x, t, z) >> 4, 106);
    EXPECT_EQ(j.get(3, t, 0) >> 4, 18);
}

TEST(Trees, CherryOnlyFillsEmptyCells) {
    MapCanvas c(1);
    // Stone placed in the crown's space before the tree is built; leaves must grow around it.
    c.set(0, 70, 0, 16);
    build_cherry_tree(c, 0, 65, 0, 4, 701);
    EXPECT_EQ(c.get(0, 70, 0), 16);
    EXPECT_EQ(c.get(1, 67, 0), (162 << 4) | 1);  // branch stubs two below the crown
}

TEST(Architecture, ArchTorriiAndDome) {
    MapCanvas c(1);
    const LocalFrame f{0, 64, 0, 1, 0, 0, 1};
    build_frame_arch(c, f, 0, 1, 4, 7, 1 << 4, 5 << 4, 128);
    // Beam heights above y 65 for z -4..4. The beam rises from 7 at the pillars to 9 in the
    // middle.
    const int levels[] = {7, 7, 8, 8, 9, 8, 8, 7, 7};
    for (int lz = -4; lz <= 4; ++lz) EXPECT_EQ(c.get(0, 65 + levels[lz + 4], lz), 5 << 4) << lz;
    // Metadata 4 turns a stair upside down, so 7 is 4 | 3 and 6 is 4 | 2, one for each side of the
    // arch.
    EXPECT_EQ(c.get(0, 71, -3), (128 << 4) | 7);  // brace toward the nearer pillar, upside down
    EXPECT_EQ(c.get(0, 71, 3), (128 << 4) | 6);
    MapCanvas t(1);
    build_torii_gate(t, f, 15, 1, 3, 6);
    EXPECT_EQ(t.get(15, 65, 3), 98 << 4);
    // The beams reach one step beyond the pillars at z 3, and the roof slabs one further, so z 5
    // has a slab at y 72 and nothing under it.
    EXPECT_EQ(t.get(15, 70, -4), (159 << 4) | 14);
    EXPECT_EQ(t.get(15, 71, 4), (159 << 4) | 15);
    EXPECT_EQ(t.get(15, 72, -5), (126 << 4) | 5);
    EXPECT_EQ(t.get(15, 71, 5), 0);
    MapCanvas d(1);
    build_dome(d, 0, 64, 0, 2.8, 4.0, 1 << 4, 2 << 4, 89 << 4);
    for (const auto& [p, s] : d.blocks()) {
        // From y 67 up the cap state wins over the ribs. Below that, cells on the axes and
        // diagonals are ribs, and the panels between them are not checked.
        if (p.y >= 67) {
            EXPECT_EQ(s, 89 << 4);
        } else if (p.x == 0 || p.z == 0 || std::abs(p.x) == std::abs(p.z)) {
            EXPECT_EQ(s, 2 << 4);
        }
    }
}

TEST(Architecture, PagodaRoofsAndSpires) {
    MapCanvas one(1);
    build_pagoda_roof(one, 0, 64, 0, 1, 164, 5 << 4, 126 << 4, 89 << 4);
    EXPECT_EQ(one.blocks().size(), 4u + 4 * 2 + 1);
    EXPECT_EQ(one.get(0, 65, 0), 89 << 4);
    // Stair metadata 1 on the +x side rises toward the centre.
    EXPECT_EQ(one.get(1, 64, 0), (164 << 4) | 1);
    MapCanvas zero(1);
    // Size 0 shrinks to one block with the finial on top, and a negative size leaves a single
    // block instead of failing.
    build_pagoda_roof(zero, 0, 64, 0, 0, 164, 5 << 4, 126 << 4, 89 << 4);
    EXPECT_EQ(zero.get(0, 64, 0), 5 << 4);
    EXPECT_EQ(zero.get(0, 65, 0), 89 << 4);
    MapCanvas neg(1);
    build_pagoda_roof(neg, 0, 64, 0, -1, 164, 5 << 4, 126 << 4, 89 << 4);
    EXPECT_EQ(neg.blocks().size(), 1u);
    MapCanvas s(1);
    build_crystal_spire(s, 0, 64, 0, 0, 1, 0, 1, 1 << 4, 2 << 4, 89 << 4);
    EXPECT_EQ(s.blocks().size(), 2u);
    MapCanvas s6(1);
    build_crystal_spire(s6, 0, 64, 0, 0, 1, 0, 6, 1 << 4, 2 << 4, 89 << 4);
    EXPECT_EQ(s6.blocks().size(), 7u + 3 * 4);
}

TEST(Architecture, PitchedRoof) {
    MapCanvas c(1);
    const LocalFrame f{0, 64, 0, 1, 0, 0, 1};
    build_pitched_roof(c, f, -6, 6, -6, 6, 9, 134, 5 << 4, 44 << 4, false);
    // Thirteen rows in z climb one level per row from each eave at y 73, so the two slopes meet at
    // z 0, six higher, in a ridge along the whole length.
    for (int lx = -6; lx <= 6; ++lx) EXPECT_EQ(c.get(lx, 79, 0), 44 << 4);
    EXPECT_EQ(c.get(0, 73, -6), (134 << 4) | 2);
    EXPECT_EQ(c.get(0, 73, 6), (134 << 4) | 3);
    EXPECT_EQ(c.get(-6, 74, 0), 5 << 4);  // gable
    MapCanvas odd(1);
    // Four rows have no middle one: the stairs at z 1 and 2 touch back to back, and the ridge
    // becomes two slabs side by side.
    build_pitched_roof(odd, f, 0, 0, 0, 3, 0, 134, 5 << 4, 44 << 4, false);
    EXPECT_EQ(odd.get(0, 64, 0), (134 << 4) | 2);
    EXPECT_EQ(odd.get(0, 64, 3), (134 << 4) | 3);
    EXPECT_EQ(odd.get(0, 65, 1), (134 << 4) | 2);  // the last stairs touch
    EXPECT_EQ(odd.get(0, 65, 2), (134 << 4) | 3);
    EXPECT_EQ(odd.get(0, 66, 1), 44 << 4);
    EXPECT_EQ(odd.get(0, 66, 2), 44 << 4);
}

TEST(Machines, WindmillCellsAndFacings) {
    MapCanvas south(1), odd(1);
    build_windmill_tower(south, 0, 66, 0, 3);
    // 6 is not a horizontal facing and gives the same tower as 3.
    build_windmill_tower(odd, 0, 66, 0, 6);
    EXPECT_EQ(south.blocks().size(), 313u);
    EXPECT_EQ(south.blocks(), odd.blocks());
    MapCanvas west(1), east(1);
    build_windmill_tower(west, 0, 66, 0, 4);
    build_windmill_tower(east, 0, 66, 0, 5);
    // East is west turned by half a circle around the tower's axis. States are compared unchanged,
    // which holds as long as the tower uses none that a half turn alters; a stair would break
    // this.
    for (const auto& [p, s] : west.blocks()) EXPECT_EQ(east.get(-p.x, p.y, -p.z), s);
    // The hub log lies along the facing: axis bit 4 for x and 8 for z.
    EXPECT_EQ(west.get(-2, 77, 0), (17 << 4) | 4);
    EXPECT_EQ(south.get(0, 77, 2), (17 << 4) | 8);
    MapCanvas open(1);
    open.set(0, 66, 3, 16);
    build_windmill_tower(open, 0, 66, 0, 3);
    EXPECT_EQ(open.get(0, 66, 3), 16);  // the doorways are not written
}

TEST(Machines, Cogwheels) {
    MapCanvas zero(1);
    build_cogwheel_horizontal(zero, 0, 64, 0, 0, 1 << 4, 2 << 4, 3 << 4);
    // Radius 0 still gives a full 3 by 3 wheel, with the hub in the middle and eight cells around
    // it.
    EXPECT_EQ(counts(zero), (std::map<BlockState, int>{{1 << 4, 8}, {3 << 4, 1}}));
    MapCanvas r3(1);
    build_cogwheel_horizontal(r3, 0, 64, 0, 3, 1 << 4, 2 << 4, 3 << 4);
    // Teeth stand one step beyond the radius. On a diagonal, 4 * 0.707 is 2.83, which rounds to 3.
    for (auto [x, z] : {std::pair{4, 0}, {-4, 0}, {0, 4}, {0, -4}, {3, 3}, {-3, -3}})
        EXPECT_EQ(r3.get(x, 64, z), 1 << 4);
    EXPECT_EQ(counts(r3)[3 << 4], 9);
    EXPECT_EQ(counts(r3)[2 << 4], 4);
    MapCanvas r7(1);
    build_cogwheel_horizontal(r7, 0, 64, 0, 7, 1 << 4, 2 << 4, 3 << 4);
    EXPECT_EQ(counts(r7), (std::map<BlockState, int>{{1 << 4, 56}, {2 << 4, 32}, {3 << 4, 9}}));
    MapCanvas v0(1);
    build_cogwheel_vertical(v0, 0, 64, 0, 0, true, 1 << 4, 2 << 4, 3 << 4);
    EXPECT_EQ(counts(v0), (std::map<BlockState, int>{{1 << 4, 8}, {3 << 4, 1}}));
    MapCanvas v5(1);
    build_cogwheel_vertical(v5, 0, 78, 0, 5, false, 1 << 4, 2 << 4, 3 << 4);
    // The upright wheel of radius 5 has a hub of 5 cells, unlike the 9 of the flat wheels above.
    // With the flag false the wheel stands in the plane of x 0.
    EXPECT_EQ(counts(v5), (std::map<BlockState, int>{{1 << 4, 44}, {2 << 4, 12}, {3 << 4, 5}}));
    for (const auto& [p, s] : v5.blocks()) EXPECT_EQ(p.x, 0);
}

TEST(Machines, Buttress) {
    MapCanvas c(1);
    // The foot starts 11.5 out and rounds to x 12. The curve reaches x 0 at the top, 65 + 19 = 84,
    // and the cap goes one above that.
    build_sweeping_buttress(c, 0, 65, 0, 1, 0, 11.5, 0, 19, 1 << 4, 2 << 4);
    EXPECT_EQ(c.get(12, 65, 0), 1 << 4);
    EXPECT_EQ(c.get(0, 84, 0), 1 << 4);
    EXPECT_EQ(c.get(0, 85, 0), 2 << 4);
    MapCanvas column(1);
    // Equal start and end distances give a straight column of 20 blocks, because both end heights
    // are included.
    build_sweeping_buttress(column, 0, 65, 0, 1, 0, 3, 3, 19, 1 << 4, 2 << 4);
    for (int y = 65; y <= 84; ++y) EXPECT_EQ(column.get(3, y, 0), 1 << 4);
    EXPECT_EQ(column.get(3, 85, 0), 2 << 4);
    MapCanvas bare(1);
    bare.set(3, 86, 0, 16);
    // A cap state of 0 must leave the cell above the column empty.
    build_sweeping_buttress(bare, 0, 65, 0, 1, 0, 3, 3, 19, 1 << 4, 0);
    EXPECT_EQ(bare.get(3, 85, 0), 0);
}

}  // namespace
}  // namespace orvane::world::original_maps::primitives
