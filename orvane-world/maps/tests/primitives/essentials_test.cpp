// Team-base essentials, generator pads and support foundations.
#include <gtest/gtest.h>

#include "orvane/world/original_maps/primitives.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

constexpr BlockState kStone = 1 << 4;
// The fields are bottom, sub, body, alt and accent, in that order. Alt is 64, which equals 4 << 4,
// the same state as the bottom.
const IslandStrata kStrata{4 << 4, 3 << 4, 1 << 4, 64, 98 << 4};
// The bottom is left unset to exercise the fallback.
const IslandStrata kNoBottom{std::nullopt, 3 << 4, 1 << 4, 64, 98 << 4};
// In the stamped result these place the forge at x -7, the spawn at x -3, the two NPCs at x -4 and
// z 5 either side, the chests at x -6 and z 3 either side, the bed at x 3 and the end of the
// approach at x 9.
constexpr TeamBaseLayout kLayout{-7, -3, -4, 5, -6, 3, 3, 9};
// Local axes match the world's here, so local (x, y, z) is world (x, 64 + y, z).
const LocalFrame kEast{0, 64, 0, 1, 0, 0, 1};

TEST(Foundation, ColumnsAndTheirLevels) {
    struct Case {
        int depth;
        std::vector<BlockState> want;  // y - 1 downwards
    };
    // The column starts with sub and ends with bottom, with body between: depth 4 gives 3, 1, 1, 4
    // by id from y 63 down. Depth 1 still fills a second cell, and that one is body, not bottom.
    for (const Case& c : {Case{2, {3 << 4, 4 << 4}}, Case{1, {3 << 4, 1 << 4}},
                          Case{4, {3 << 4, 16, 16, 4 << 4}}}) {
        MapCanvas canvas(1);
        ensure_column_foundation(canvas, 0, 64, 0, 98 << 4, kStrata, c.depth);
        EXPECT_EQ(canvas.get(0, 64, 0), 98 << 4);
        for (std::size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(canvas.get(0, 63 - static_cast<int>(i), 0), c.want[i]) << c.depth << " " << i;
    }
    MapCanvas alt(1);
    // Without a bottom state the last cell, at y 62 for depth 2, takes alt.
    ensure_column_foundation(alt, 0, 64, 0, 98 << 4, kNoBottom, 2);
    EXPECT_EQ(alt.get(0, 62, 0), 64);
    MapCanvas keep(1);
    keep.set(0, 64, 0, kStone);
    keep.set(0, 62, 0, kStone);
    // Depth 3 covers y 63 to 61. The level of a cell decides its material, so the stone already at
    // y 62 does not shift the bottom away from y 61.
    ensure_column_foundation(keep, 0, 64, 0, 98 << 4, kStrata, 3);
    EXPECT_EQ(keep.get(0, 64, 0), kStone);  // full solid top stays
    EXPECT_EQ(keep.get(0, 63, 0), 3 << 4);
    EXPECT_EQ(keep.get(0, 62, 0), kStone);  // a solid block on the way does not end the column
    EXPECT_EQ(keep.get(0, 61, 0), 4 << 4);
    // Stairs, slabs and fences are not full blocks, so the top cell is replaced by the requested
    // state instead of being kept.
    for (BlockState open : {BlockState{53 << 4}, BlockState{44 << 4}, BlockState{85 << 4}}) {
        MapCanvas c(1);
        c.set(0, 64, 0, open);
        ensure_column_foundation(c, 0, 64, 0, 98 << 4, kStrata, 3);
        EXPECT_EQ(c.get(0, 64, 0), 98 << 4);
    }
    MapCanvas low(1);
    // From y 1 there is room for the top and one cell below it; the rest of the column would lie
    // under y 0.
    ensure_column_foundation(low, 0, 1, 0, 98 << 4, kStrata, 4);
    EXPECT_EQ(low.blocks().size(), 2u);
}

TEST(Foundation, SupportOnlyUnderDeckBlocksThatNeedIt) {
    for (auto [deck, wanted] : {std::pair{BlockState{18 << 4}, false},
                                {BlockState{106 << 4}, false},
                                {BlockState{78 << 4}, false},
                                {BlockState{9 << 4}, false},
                                {BlockState{31 << 4}, true},
                                {BlockState{44 << 4}, true}}) {
        // The deck block sits at y 65, and its kind decides whether y 64 gets a foundation.
        // Leaves, vines, snow layers and water do without, while grass and slabs need one.
        MapCanvas c(1);
        c.set(0, 65, 0, deck);
        support_base_foundations(c, kEast, 0, 0, 0, 0, 98 << 4, kStrata);
        EXPECT_EQ(c.get(0, 64, 0) != 0, wanted) << deck;
    }
}

TEST(GeneratorPad, PadAndPoint) {
    MapCanvas c(1);
    // These 27 blocks stand over the pad, so the total of 9 below proves that the headroom was
    // cleared.
    c.fill(-1, 65, -1, 1, 67, 1, kStone);
    const Point3 p = stamp_generator_pad(c, 0, 64, 0, 57 << 4, 98 << 4);
    // The point is the middle of the centre block's top face: half a block in on x and z, and one
    // above the pad's y.
    EXPECT_EQ(p, (Point3{0.5, 65, 0.5}));
    EXPECT_EQ(c.get(0, 64, 0), 57 << 4);
    EXPECT_EQ(c.get(1, 64, -1), 98 << 4);
    EXPECT_EQ(c.blocks().size(), 9u);
    MapCanvas top(1);
    // The point may lie at 256, above the last layer, and clearing the headroom there must not
    // fail.
    EXPECT_EQ(stamp_generator_pad(top, 0, 255, 0, 57 << 4, 98 << 4).y, 256.0);
    EXPECT_EQ(top.blocks().size(), 9u);
}

TEST(Essentials, TypicalLayoutInAnEastFrame) {
    MapCanvas c(1);
    // Grass differs from the stamped states, so a cell that still reads 2 << 4 was left alone.
    c.fill(-10, 64, -8, 10, 64, 8, 2 << 4);
    const BuiltTeam t = stamp_team_essentials(c, kEast, "green", kLayout, 98 << 4, 89 << 4);
    EXPECT_EQ(t.color, "green");
    // Local +x is world east, which is yaw -90.
    EXPECT_EQ(t.spawn, (FacingPoint{-2.5, 65, 0.5, -90.0F}));
    EXPECT_EQ(t.forge, (Point3{-6.5, 65, 0.5}));
    // Both NPCs look at (-1.5, 0.5), one block in front of the spawn. From z -4.5 the offsets are
    // 2 and 5, and -atan2(2, 5) is -21.8 degrees; from z 5.5 the offsets are 2 and -5, which gives
    // -158.2.
    EXPECT_EQ(t.shop_npc, (FacingPoint{-3.5, 65, -4.5, -21.8F}));
    EXPECT_EQ(t.upgrade_npc, (FacingPoint{-3.5, 65, 5.5, -158.2F}));
    EXPECT_EQ(t.bed_foot, (types::BlockPos{3, 65, 0}));
    EXPECT_EQ(t.bed_head, (types::BlockPos{4, 65, 0}));
    EXPECT_EQ(t.approach_end, (types::BlockPos{9, 64, 0}));
    EXPECT_EQ(c.get(-7, 64, 0), 42 << 4);
    EXPECT_EQ(c.get(-7, 64, 1), 41 << 4);
    EXPECT_EQ(c.get(-4, 64, 5), 89 << 4);
    // The two chests mirror each other across z 0 and both face +x, but they differ in kind: 54 on
    // the negative side and 130 on the positive.
    EXPECT_EQ(c.get(-6, 65, -3), (54 << 4) | 5);
    EXPECT_EQ(c.get(-6, 65, 3), (130 << 4) | 5);
    EXPECT_EQ(c.get(3, 64, 0), (35 << 4) | 5);
    EXPECT_EQ(c.get(3, 65, 0), (26 << 4) | 3);
    EXPECT_EQ(c.get(4, 65, 0), (26 << 4) | 11);
    EXPECT_EQ(c.get(0, 64, 3), 2 << 4);  // full solid ground keeps its block
    MapCanvas bare(1);
    (void)stamp_team_essentials(bare, kEast, "green", kLayout, 98 << 4, 89 << 4);
    EXPECT_EQ(bare.get(0, 64, 3), 98 << 4);  // over void the bed platform is two thick
    EXPECT_EQ(bare.get(0, 63, 3), 98 << 4);
    EXPECT_EQ(t.frame, kEast);
}

TEST(Essentials, OrientationEdgeCases) {
    MapCanvas c(1);
    // Axes of length 2 match no compass direction, so the yaw falls back to 0 and the bed to
    // direction 0.
    const LocalFrame odd{0, 64, 0, 2, 0, 0, 2};
    const BuiltTeam t = stamp_team_essentials(c, odd, "nonsense", kLayout, 98 << 4, 89 << 4);
    EXPECT_EQ(t.spawn.yaw, 0.0F);
    EXPECT_EQ(c.get_pos(t.bed_foot), 26 << 4);
    EXPECT_EQ(c.get_pos(odd.to_world(3, 0, 0)), 35 << 4);  // unknown colour: white
    MapCanvas n(1);
    // Local +x is world -z here, which is yaw 180.
    const LocalFrame north{0, 64, 0, 0, -1, 1, 0};
    EXPECT_EQ(stamp_team_essentials(n, north, "red", kLayout, 98 << 4, 89 << 4).spawn.yaw, 180.0F);
    MapCanvas dark(1);
    (void)stamp_team_essentials(dark, kEast, "red", kLayout, 98 << 4, 0);
    // A light state of 0 leaves the cell under the shop NPC empty.
    EXPECT_EQ(dark.get(-4, 64, -5), 0);
    // A full solid block under the bed platform keeps it and gets no floor under it.
    MapCanvas keep(1);
    keep.set(1, 64, 2, kStone);
    (void)stamp_team_essentials(keep, kEast, "red", TeamBaseLayout{-7, -3, -4, 5, -6, 3, 3, 0},
                                98 << 4, 89 << 4);
    EXPECT_EQ(keep.get(1, 64, 2), kStone);
    EXPECT_EQ(keep.get(1, 63, 2), 0);
    // The last layout field is 0 here, so the path that would run beyond the bed is not built.
    EXPECT_EQ(keep.get(8, 64, 0), 0);  // no approach
}

TEST(BlockClasses, Tables) {
    // Ids 192 here and 193 in the next list pin one edge of the table.
    for (std::uint16_t id : {0, 26, 44, 54, 85, 130, 139, 140, 144, 171, 192})
        EXPECT_FALSE(is_full_standable_solid(id)) << id;
    for (std::uint16_t id : {1, 43, 98, 193, 250}) EXPECT_TRUE(is_full_standable_solid(id)) << id;
    // Air, liquids, leaves, snow layers and vines may stay without ground under them.
    for (std::uint16_t id : {0, 8, 9, 10, 11, 18, 78, 106, 161})
        EXPECT_FALSE(requires_solid_deck_foundation(id)) << id;
    EXPECT_TRUE(requires_solid_deck_foundation(31));
}

}  // namespace
}  // namespace orvane::world::original_maps::primitives
