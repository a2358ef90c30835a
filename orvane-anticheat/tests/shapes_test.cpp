// Block facts, collision shapes per protocol, the block cache and the
// collision queries, as case tables over a small voxel world.
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/anticheat/blocks.hpp"
#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/setback.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat {
namespace {

using testing::state_of;
using testing::VoxelWorld;
using types::BlockPos;

// Shapes local to their block, for the cases below.
std::vector<Aabb> shape(const VoxelWorld& w, BlockPos pos, std::uint16_t state, int protocol,
                        bool los = false) {
    // The state under test is passed by hand and need not be placed in the world. The world only
    // answers for the cells the shape asks about, such as the neighbours a fence or a pane joins.
    std::vector<Aabb> out;
    auto reader = [&](const BlockPos& p) { return w.get_block("dz_arena", p); };
    // Boxes arrive in world coordinates, and taking the block's position off gives one expected
    // list that holds wherever the block stands. A fence post at x 10 that starts at 10.375 is
    // stored as 0.375. Coordinates in sixteenths survive this exactly, so the tests can compare
    // with plain equality.
    auto sink = [&](const Aabb& b) { out.push_back(b.offset(-pos.x, -pos.y, -pos.z)); };
    emit_block_boxes(pos, state, protocol, los, reader, sink);
    return out;
}

// Shape of a state with nothing around it. Kinds that join their neighbours come out in their
// unjoined form, a fence as its bare post for instance.
std::vector<Aabb> alone(std::uint16_t state, int protocol, bool los = false) {
    const VoxelWorld empty;
    return shape(empty, {0, 0, 0}, state, protocol, los);
}

// Denies solidity for every state, which shows whether a block fact respects the lookup's own
// answer. sample_box leaves the buffer as it was, so this stub suits checks on single states and
// not the sampling of a region.
class NeverSolid final : public world::BlockLookup {
public:
    std::uint16_t get_block(std::string_view, const BlockPos&) const override { return 0; }
    bool is_chunk_loaded(std::string_view, const BlockPos&) const override { return true; }
    bool is_solid(std::uint16_t) const override { return false; }
    void sample_box(std::string_view, std::int32_t, std::int32_t, std::int32_t, std::size_t,
                    std::size_t, std::size_t, std::uint16_t*, std::size_t) const override {}
};

// The opposite stub: everything is solid, liquids included. It shows that a solid answer alone is
// not enough to make a state a full cube or something to place against.
class AlwaysSolid final : public world::BlockLookup {
public:
    std::uint16_t get_block(std::string_view, const BlockPos&) const override { return 0; }
    bool is_chunk_loaded(std::string_view, const BlockPos&) const override { return true; }
    bool is_solid(std::uint16_t) const override { return true; }
    void sample_box(std::string_view, std::int32_t, std::int32_t, std::int32_t, std::size_t,
                    std::size_t, std::size_t, std::uint16_t*, std::size_t) const override {}
};

// Both facts depend on the lookup as well as on the state. Stone (16) is full and placeable with
// the plain lookup but neither with one that calls it not solid, while water (9) stays neither
// even when the lookup calls it solid.
TEST(BlockFacts, FullCubeAndPlaceableCases) {
    const EmptyBlockLookup plain;
    const NeverSolid never;
    const AlwaysSolid always;
    // The lookup is held by pointer so that one table can mix three lookup types. The pointed-to
    // objects are the locals above and outlive the table.
    struct Case {
        const world::BlockLookup* lookup;
        std::uint16_t state;
        bool full, placeable;
    };
    // Full implies placeable in these rows, but not the reverse. A slab (44), tall grass (31) and
    // an extended piston (33 with metadata 9) can be placed against without filling their cell,
    // the same piston retracted (metadata 1) is full, and fire (51) is neither. Id 198 lies past
    // the 1.8 ids and counts as a full cube.
    const Case cases[] = {
        {&plain, 16, true, true},
        {&plain, state_of(33, 9), false, true},
        {&plain, state_of(33, 1), true, true},
        {&never, 16, false, false},
        {&always, state_of(9), false, false},
        {&plain, state_of(31, 1), false, true},
        {&plain, state_of(141), false, true},
        {&plain, state_of(44), false, true},
        {&plain, state_of(198), true, true},
        {&plain, state_of(51), false, false},
    };
    // A failure prints the state number. 16 stands in the table twice, so the expected value is
    // what tells its two rows apart.
    for (const Case& c : cases) {
        EXPECT_EQ(is_full_cube(*c.lookup, c.state), c.full) << c.state;
        EXPECT_EQ(is_placeable_against(*c.lookup, c.state), c.placeable) << c.state;
    }
}

// An open trapdoor above a ladder can be climbed from 1.9 on, so the same cell answers yes at
// protocol 107 and no at 47. The two columns differ only in the trapdoor's open bit, metadata 4,
// so a closed one failing at 107 is down to that bit.
TEST(BlockFacts, ClimbableTrapdoorOverLadder) {
    VoxelWorld w;
    w.set(0, 63, 0, state_of(65, 2));
    w.set(0, 64, 0, state_of(96, 4));  // open
    w.set(1, 63, 0, state_of(65, 2));
    w.set(1, 64, 0, state_of(96, 0));  // closed
    EXPECT_TRUE(is_climbable_at(w, "dz_arena", {0, 64, 0}, 107));
    EXPECT_FALSE(is_climbable_at(w, "dz_arena", {0, 64, 0}, 47));
    EXPECT_FALSE(is_climbable_at(w, "dz_arena", {1, 64, 0}, 107));
    // The ladder's own cell is climbable at 47 too, which shows that the refusal above concerns
    // the trapdoor and not the ladder under it.
    EXPECT_TRUE(is_climbable_at(w, "dz_arena", {0, 63, 0}, 47));
}

// An empty optional means the state has no top to stand on. The tops are fractions with a power of
// two below the line, such as 15/16 = 0.9375 and 3/32 = 0.09375, so exact comparison of doubles
// holds.
TEST(BlockFacts, CollisionTopsAndHeights) {
    using O = std::optional<double>;
    struct Case {
        std::uint16_t state;
        int protocol;
        O top;
    };
    // Metadata decides many rows. Snow (78) stands metadata eighths high, so 3 gives 0.375 and 0
    // gives no top. Bit 4 opens a gate (107, 183) and takes away its 1.5 top, and bit 8 lifts a
    // slab (44) from 0.5 to 1.0. Farmland (60) drops to 15/16 at 210, and a lily pad (111) grows
    // from 1/64 to 3/32 at 107.
    const Case tops[] = {
        {state_of(60), 47, 1.0},
        {state_of(60), 210, 0.9375},
        {state_of(78, 3), 47, 0.375},
        {state_of(78, 0), 47, std::nullopt},
        {state_of(107, 4), 47, std::nullopt},
        {state_of(107, 0), 47, 1.5},
        {state_of(183, 4), 47, std::nullopt},
        {state_of(183, 0), 47, 1.5},
        {state_of(44, 8), 47, 1.0},
        {state_of(44, 0), 47, 0.5},
        {state_of(111), 106, 0.015625},
        {state_of(111), 107, 0.09375},
        {state_of(31), 47, std::nullopt},
        {state_of(180), 47, 1.0},
        {state_of(96, 0), 47, 0.1875},
        {state_of(96, 8), 47, 1.0},
    };
    for (const Case& c : tops)
        EXPECT_EQ(block_collision_top_y_for_protocol(c.state, c.protocol), c.top) << c.state;
    // The pair carries a second height where a block may be stood on at two levels. Farmland at
    // 210 still admits the full 1.0 beside 0.9375, and at 340 only the lower value is left.
    EXPECT_EQ(block_collision_heights_for_protocol(state_of(60), 210),
              (std::pair<O, O>{0.9375, 1.0}));
    EXPECT_EQ(block_collision_heights_for_protocol(state_of(60), 340),
              (std::pair<O, O>{0.9375, std::nullopt}));
    // Stairs give the low half and the step, 0.5 and 1.0. Upside down (bit 4) the upper face is
    // whole, so one height remains.
    EXPECT_EQ(block_collision_heights_for_protocol(state_of(53), 47), (std::pair<O, O>{0.5, 1.0}));
    EXPECT_EQ(block_collision_heights_for_protocol(state_of(53, 4), 47),
              (std::pair<O, O>{1.0, std::nullopt}));
    // Snow with metadata 0 has the height 0.0 here, while the top query above gives nothing for
    // the same state and protocol. A caller must not treat the two as interchangeable.
    EXPECT_EQ(block_collision_heights_for_protocol(state_of(78, 0), 47),
              (std::pair<O, O>{0.0, std::nullopt}));
}

// A world that is not in the map reads as air, and sampling it must respect both the size of the
// region and the size of the buffer. The sentinel 7 differs from air (0), so each slot shows
// whether it was written.
TEST(BlockFacts, EmptyLookupSamplesAirIntoTheBufferOnly) {
    const WorldMapLookup::Map none;
    const WorldMapLookup map(none);
    std::vector<std::uint16_t> buf(20, 7);
    // The region has 2 x 2 x 2 = 8 cells but the stated capacity is 5, so five slots turn to 0 and
    // the other fifteen keep their 7.
    map.sample_box("dz_missing", 0, 0, 0, 2, 2, 2, buf.data(), 5);
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 0), 5);
    std::fill(buf.begin(), buf.end(), 7);
    map.sample_box("dz_missing", 0, 0, 0, 2, 2, 2, buf.data(), buf.size());
    // Now the buffer is the larger side: eight cells are written and slot 8, the first one past
    // the region, keeps its 7.
    EXPECT_EQ(std::count(buf.begin(), buf.begin() + 8, 0), 8);
    EXPECT_EQ(buf[8], 7);
    EXPECT_EQ(map.get_block("dz_missing", {0, 0, 0}), 0);
    // Air and not loaded are separate answers. get_block gives 0 for a missing world, so a caller
    // that must tell empty space from unknown space has to ask this as well.
    EXPECT_FALSE(map.is_chunk_loaded("dz_missing", {0, 0, 0}));
}

// Shapes of blocks without neighbours, with rows on both sides of the protocols where a shape
// changes. The expected lists are compared whole, so the order in which the boxes are emitted is
// part of what is tested.
TEST(BlockShapes, SingleBlockCases) {
    struct Case {
        std::uint16_t state;
        int protocol;
        std::vector<Aabb> want;
    };
    const double s = 1.0 / 16;
    // Snow uses the low three metadata bits: 8 acts as 0, and 7 gives 7/8 up to 392 but a whole
    // block at 393. At 47 no layers still leave a flat box of height 0, and at 107 nothing. Cake
    // (92) starts at (1 + 2 x bites)/16, and metadata 7 is held to six bites, hence 13/16. The
    // cauldron (118) is a floor 5/16 high and four walls, five boxes in all.
    const std::vector<Case> cases = {
        {state_of(198), 47, {{0, 0, 0, 1, 1, 1}}},
        {16, 47, {{0, 0, 0, 1, 1, 1}}},
        {0, 47, {}},
        {state_of(30), 47, {}},
        {state_of(78, 0), 47, {{0, 0, 0, 1, 0, 1}}},
        {state_of(78, 0), 107, {}},
        {state_of(78, 8), 47, {{0, 0, 0, 1, 0, 1}}},
        {state_of(78, 7), 392, {{0, 0, 0, 1, 7.0 / 8, 1}}},
        {state_of(78, 7), 393, {{0, 0, 0, 1, 1, 1}}},
        {state_of(60), 209, {{0, 0, 0, 1, 1, 1}}},
        {state_of(60), 210, {{0, 0, 0, 1, 15 * s, 1}}},
        {state_of(111), 106, {{s, 0, s, 15 * s, 1.0 / 64, 15 * s}}},
        {state_of(111), 107, {{s, 0, s, 15 * s, 3.0 / 32, 15 * s}}},
        {state_of(102), 106, {{7 * s, 0, 0, 9 * s, 1, 1}, {0, 0, 7 * s, 1, 1, 9 * s}}},
        {state_of(102), 107, {{7 * s, 0, 7 * s, 9 * s, 1, 9 * s}}},
        {state_of(127, 8), 47, {{0.25, 3 * s, 7 * s, 0.75, 0.75, 15 * s}}},
        {state_of(33, 9), 47, {{0, 0, 0, 1, 0.75, 1}}},
        {state_of(92, 7), 47, {{13 * s, 0, s, 15 * s, 0.5, 15 * s}}},
        {state_of(144, 6), 47, {{0.25, 0, 0.25, 0.75, 0.5, 0.75}}},
        {state_of(107, 1), 47, {{3.0 / 8, 0, 0, 5.0 / 8, 1.5, 1}}},
        {state_of(107, 4), 47, {}},
        {state_of(85), 47, {{3.0 / 8, 0, 3.0 / 8, 5.0 / 8, 1.5, 5.0 / 8}}},
        {state_of(118),
         47,
         {{0, 0, 0, 1, 5 * s, 1},
          {0, 0, 0, 0.125, 1, 1},
          {0.875, 0, 0, 1, 1, 1},
          {0, 0, 0, 1, 1, 0.125},
          {0, 0, 0.875, 1, 1, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(alone(c.state, c.protocol), c.want) << c.state;
    // Line-of-sight shapes stay in their cell.
    EXPECT_EQ(alone(state_of(85), 47, true),
              (std::vector<Aabb>{{3.0 / 8, 0, 3.0 / 8, 5.0 / 8, 1, 5.0 / 8}}));
    // A closed gate is 1.5 high for collision, as in the table above, but is cut at 1 for sight,
    // so that a ray passing over the block is not stopped by the extra half.
    EXPECT_EQ(alone(state_of(107, 0), 47, true),
              (std::vector<Aabb>{{0, 0, 3.0 / 8, 1, 1, 5.0 / 8}}));
    // The flat box that snow without layers has for collision at 47 is left out for sight, since
    // it has no height to hide anything.
    EXPECT_TRUE(alone(state_of(78, 0), 47, true).empty());
}

// Sweeps the state numbers for a set of protocols and checks bounds instead of exact shapes. The
// protocols come mostly in pairs around a change, such as 106 and 107 or 392 and 393, so both
// sides of each cut are run.
TEST(BlockShapes, EveryStateStaysBoundedAtEveryCut) {
    VoxelWorld w;
    // A fence to the east, a chest to the south and an upper door half above give the joining
    // kinds something to react to, so the bounds are tested on more than the unjoined forms.
    w.set(1, 0, 0, state_of(85));
    w.set(0, 0, 1, state_of(54));
    w.set(0, 1, 0, state_of(64, 9));
    for (int protocol : {47, 106, 107, 209, 210, 334, 335, 392, 393, 477, 763}) {
        // The counter is 32 bits wide because a 16-bit one would wrap to 0 before it reached 65536
        // and the loop would not end.
        for (std::uint32_t s = 0; s < 65536; s += 1) {
            const auto boxes = shape(w, {0, 0, 0}, static_cast<std::uint16_t>(s), protocol);
            // Five is the cauldron's count, the largest in the case table above. Code that keeps a
            // block's boxes in a small buffer can rely on this limit.
            ASSERT_LE(boxes.size(), 5U);
            for (const Aabb& b : boxes) {
                ASSERT_GE(b.min_x, 0.0);
                ASSERT_LE(b.max_x, 1.0);
                ASSERT_GE(b.min_y, 0.0);
                ASSERT_LE(b.max_y, 1.5);
                // Equality is allowed because snow without layers is a box of height 0 at 47. A
                // strict comparison would fail on it.
                ASSERT_LE(b.min_y, b.max_y);
            }
            // With the loop's own step this advances 16 at a time, one metadata value per id:
            // after 4096 come 4097, 4113 and so on up to 65521.
            if (s > 4096) s += 15;  // above the 1.8 ids every state is a cube
        }
    }
}

// may_rise_above_cell lets a caller skip the cell below a box, so a state that rises without being
// named by it would lose collisions. The check runs one way: a state that is named but stays
// inside its cell would pass the sweep.
TEST(BlockShapes, OnlyTheStatesSaidToRiseReachAboveTheirCell) {
    // Neighbours that connect fences, walls and panes every way, and none at all.
    VoxelWorld joined;
    for (const BlockPos n :
         {BlockPos{1, 0, 0}, BlockPos{-1, 0, 0}, BlockPos{0, 0, 1}, BlockPos{0, 0, -1}})
        joined.set(n.x, n.y, n.z, state_of(1));
    const VoxelWorld bare;
    // Counts the rising shapes so the sweep cannot pass by finding none.
    std::size_t rising = 0;
    for (int protocol : {47, 106, 107, 209, 210, 334, 335, 392, 393, 477, 763}) {
        for (std::uint32_t s = 0; s < 4096; ++s) {
            const auto state = static_cast<std::uint16_t>(s);
            // The cast gives both pointers one type. joined is not const while bare is, and a
            // braced list in a range-for needs all its elements to agree.
            for (const VoxelWorld* w : {&bare, static_cast<const VoxelWorld*>(&joined)}) {
                bool above = false;
                for (const Aabb& b : shape(*w, {0, 0, 0}, state, protocol))
                    above = above || b.max_y > 1.0;
                if (above) ++rising;
                ASSERT_TRUE(!above || may_rise_above_cell(state))
                    << "state " << s << " protocol " << protocol;
            }
        }
    }
    EXPECT_GT(rising, 0U);
    EXPECT_TRUE(may_rise_above_cell(state_of(85)));
    EXPECT_TRUE(may_rise_above_cell(state_of(139)));
    EXPECT_TRUE(may_rise_above_cell(state_of(107)));
    // The negative answers matter as much as the positive ones, since a function that always said
    // yes would pass the sweep. A top slab ends exactly at 1.0 and must not count as rising.
    EXPECT_FALSE(may_rise_above_cell(state_of(44, 8)));
    EXPECT_FALSE(may_rise_above_cell(4000));
}

// Shapes that depend on the blocks beside them. The world is changed step by step and cleared
// between groups, so each expectation rests on the sets since the last clear, and moving one
// changes what the later ones see.
TEST(BlockShapes, NeighbourCases) {
    VoxelWorld w;
    const BlockPos at{10, 64, 10};
    auto local = [&](std::uint16_t state, int protocol) { return shape(w, at, state, protocol); };
    // Panes: pumpkin up to 334, cobblestone wall from 107.
    w.set(11, 64, 10, state_of(86));
    EXPECT_EQ(local(state_of(102), 334).size(), 1U);
    EXPECT_EQ(local(state_of(102), 334)[0].max_x, 1.0);
    // From 335 the pumpkin no longer joins, so the pane ends at the far side of its own post,
    // 9/16, instead of at the cell's edge.
    EXPECT_EQ(local(state_of(102), 335)[0].max_x, 9.0 / 16);
    w.set(11, 64, 10, state_of(139));
    EXPECT_EQ(local(state_of(102), 107)[0].max_x, 1.0);
    EXPECT_EQ(local(state_of(102), 106).size(), 2U);  // the unconnected cross
    // Fences and gates.
    w.clear();
    w.set(11, 64, 10, state_of(107, 0));
    EXPECT_EQ(local(state_of(85), 47)[0].max_x, 1.0);
    EXPECT_EQ(local(state_of(85), 393)[0].max_x, 1.0);
    w.clear();
    // The gate with metadata 0 spans x. A fence to its west meets its end and joins at every
    // protocol tested, while a fence to its north faces its broad side and joins up to 392 but not
    // at 393, where it stops at the post's 5/8.
    w.set(10, 64, 11, state_of(107, 0));
    EXPECT_EQ(local(state_of(85), 392)[0].max_z, 1.0);
    EXPECT_EQ(local(state_of(85), 393)[0].max_z, 5.0 / 8);
    w.clear();
    // A nether brick fence (113) does not join an oak one, and another wooden fence (189) does, so
    // the arm east of the post appears only for the second.
    w.set(11, 64, 10, state_of(113));
    EXPECT_EQ(local(state_of(85), 47)[0].max_x, 5.0 / 8);
    w.set(11, 64, 10, state_of(189));
    EXPECT_EQ(local(state_of(85), 47)[0].max_x, 1.0);
    w.clear();
    // Stone to the north and east makes a corner of two boxes that both contain the post. One box
    // around both arms would wrongly fill the outer corner of the cell.
    w.set(10, 64, 9, 16);
    w.set(11, 64, 10, 16);
    EXPECT_EQ(local(state_of(85), 47), (std::vector<Aabb>{{3.0 / 8, 0, 0, 5.0 / 8, 1.5, 5.0 / 8},
                                                          {3.0 / 8, 0, 3.0 / 8, 1, 1.5, 5.0 / 8}}));
    // Chests.
    w.clear();
    w.set(11, 64, 10, state_of(54, 2));
    w.set(9, 64, 10, state_of(54, 2));
    EXPECT_EQ(local(state_of(54, 2), 393)[0].max_x, 1.0);
    w.clear();
    // Chests lie to the south and to the west at once, and the shape has to reach the south face.
    // The order in which the sides are tried therefore matters.
    w.set(10, 64, 11, state_of(54));
    w.set(9, 64, 10, state_of(54));
    EXPECT_EQ(local(state_of(54), 47)[0].max_z, 1.0);
    w.clear();
    // A trapped chest (146) does not pair with a plain one, so the box keeps its 1/16 gap at
    // 15/16.
    w.set(10, 64, 11, state_of(146));
    EXPECT_EQ(local(state_of(54), 47)[0].max_z, 15.0 / 16);
    // Doors.
    w.clear();
    // A door's state is split over its halves: the lower one holds open and facing, the upper one
    // the hinge. With metadata 9 above, the open door lies along z 13/16 to 1.
    w.set(10, 65, 10, state_of(64, 9));
    EXPECT_EQ(local(state_of(64, 4), 47), (std::vector<Aabb>{{0, 0, 13.0 / 16, 1, 1, 1}}));
    w.clear();
    // Without an upper half the hinge falls back to the other side, and the same lower half now
    // lies along z 0 to 3/16.
    EXPECT_EQ(local(state_of(64, 4), 47), (std::vector<Aabb>{{0, 0, 0, 1, 1, 3.0 / 16}}));
    // Stairs: east-facing with a south-facing stair behind is an outer quarter,
    // unless a same stair lies to the north.
    w.set(11, 64, 10, state_of(53, 2));
    // The lower slab comes first, then the step. Straight, the step would fill x 0.5 to 1 over the
    // whole of z; the corner cuts it to the quarter with z from 0.5.
    EXPECT_EQ(local(state_of(53, 0), 47),
              (std::vector<Aabb>{{0, 0, 0, 1, 0.5, 1}, {0.5, 0.5, 0.5, 1, 1, 1}}));
    w.set(10, 64, 9, state_of(53, 0));
    EXPECT_EQ(local(state_of(53, 0), 47),
              (std::vector<Aabb>{{0, 0, 0, 1, 0.5, 1}, {0.5, 0.5, 0, 1, 1, 1}}));
    // Inner corner: a north-facing stair on the low side.
    w.clear();
    w.set(9, 64, 10, state_of(53, 3));
    // An inner corner keeps the whole half step and adds a third box, the north-west quarter, so
    // the list grows to three.
    EXPECT_EQ(local(state_of(53, 0), 47),
              (std::vector<Aabb>{
                  {0, 0, 0, 1, 0.5, 1}, {0.5, 0.5, 0, 1, 1, 1}, {0, 0.5, 0, 0.5, 1, 0.5}}));
}

// A 1.8 pane or bar has no post: each side's arm ends at the cell centre, so a one-sided pane
// stops at 1/2 and a corner leaves the square past the centre open. From 1.9 the post returns.
TEST(BlockShapes, LegacyPanesAreArmsWithoutAPost) {
    struct Case {
        bool north, south, east, west;
        std::vector<Aabb> want;
    };
    const double lo = 7.0 / 16, hi = 9.0 / 16;
    // ns and ew are bars through the whole cell, and the four below are halves that meet at 0.5.
    // They are arms and not posts, which is why none of them ends at 7/16 or 9/16 along its own
    // length.
    const Aabb ns{lo, 0, 0, hi, 1, 1}, ew{0, 0, lo, 1, 1, hi};
    const Aabb n{lo, 0, 0, hi, 1, 0.5}, s{lo, 0, 0.5, hi, 1, 1};
    const Aabb e{0.5, 0, lo, 1, 1, hi}, w{0, 0, lo, 0.5, 1, hi};
    // All sixteen combinations of the four sides. No side joined gives the full cross, two
    // opposite sides give one full bar, and the north-south box comes before the east-west one
    // whenever both exist.
    const std::vector<Case> cases = {
        {false, false, false, false, {ns, ew}}, {true, false, false, false, {n}},
        {false, true, false, false, {s}},       {false, false, true, false, {e}},
        {false, false, false, true, {w}},       {true, true, false, false, {ns}},
        {false, false, true, true, {ew}},       {true, false, true, false, {n, e}},
        {true, false, false, true, {n, w}},     {false, true, true, false, {s, e}},
        {false, true, false, true, {s, w}},     {true, true, true, false, {ns, e}},
        {true, true, false, true, {ns, w}},     {true, false, true, true, {n, ew}},
        {false, true, true, true, {s, ew}},     {true, true, true, true, {ns, ew}},
    };
    // A negative x also checks that the shift to local coordinates works on that side of the
    // origin.
    const BlockPos at{-3, 70, 5};
    // Each connector kind on a different side: glass, stained glass, a pane, bars.
    const std::uint16_t north_block = 20, south_block = state_of(95, 14),
                        east_block = state_of(102), west_block = state_of(101);
    for (std::uint16_t id : {101, 102, 160}) {
        for (const Case& c : cases) {
            VoxelWorld world;
            if (c.north) world.set(at.x, at.y, at.z - 1, north_block);
            if (c.south) world.set(at.x, at.y, at.z + 1, south_block);
            if (c.east) world.set(at.x + 1, at.y, at.z, east_block);
            if (c.west) world.set(at.x - 1, at.y, at.z, west_block);
            // A fence beside is no connector and changes nothing.
            if (!c.north) world.set(at.x, at.y, at.z - 1, state_of(85));
            // Metadata 3 is passed for all three ids, though it means a colour only for stained
            // panes (160), so the shape must not depend on it.
            for (int protocol : {47, 106})
                EXPECT_EQ(shape(world, at, state_of(id, 3), protocol), c.want)
                    << id << " at " << protocol << ": " << c.north << c.south << c.east << c.west;
        }
    }
    // From 1.9 the post is part of the shape; fences and walls before 1.9 keep theirs too.
    VoxelWorld world;
    world.set(at.x, at.y, at.z - 1, 20);
    // The same one-sided pane that ends at 1/2 up to 106 now reaches 9/16, the far side of the
    // post.
    EXPECT_EQ(shape(world, at, state_of(102), 107), (std::vector<Aabb>{{lo, 0, 0, hi, 1, hi}}));
    world.set(at.x, at.y, at.z - 1, 16);
    // A fence joined to the north ends at its post's far side, 5/8, and the wall below it at 3/4,
    // both already at protocol 47.
    EXPECT_EQ(shape(world, at, state_of(85), 47),
              (std::vector<Aabb>{{3.0 / 8, 0, 0, 5.0 / 8, 1.5, 5.0 / 8}}));
    EXPECT_EQ(shape(world, at, state_of(139), 47),
              (std::vector<Aabb>{{0.25, 0, 0, 0.75, 1.5, 0.75}}));
    // A wall joined on two opposite sides only is the thinner bar, without its post.
    for (int protocol : {47, 340, 765}) {
        VoxelWorld line;
        line.set(at.x - 1, at.y, at.z, state_of(139));
        line.set(at.x + 1, at.y, at.z, state_of(139));
        // The bar is 6/16 wide, from 5/16 to 11/16, against the post's 8/16, and it keeps the 1.5
        // height. The three protocols span the change at 1.13 on purpose: this form is the same on
        // both sides of it.
        EXPECT_EQ(shape(line, at, state_of(139), protocol),
                  (std::vector<Aabb>{{0, 0, 5.0 / 16, 1, 1.5, 11.0 / 16}}))
            << protocol;
        line.clear();
        // A full block on one side and a wall on the other count as the same kind of straight run,
        // now along z.
        line.set(at.x, at.y, at.z - 1, 16);
        line.set(at.x, at.y, at.z + 1, state_of(139));
        EXPECT_EQ(shape(line, at, state_of(139), protocol),
                  (std::vector<Aabb>{{5.0 / 16, 0, 0, 11.0 / 16, 1.5, 1}}))
            << protocol;
    }
    // Any other wall: before 1.13 one box over the post and its joins, from
    // 1.13 on the post and the thinner bar to each join.
    const Aabb post{0.25, 0, 0.25, 0.75, 1.5, 0.75};
    const struct {
        const char* what;
        std::vector<BlockPos> walls;
        std::vector<Aabb> before, after;
    } walls[] = {
        {"an end",
         {{at.x - 1, at.y, at.z}},
         {{0, 0, 0.25, 0.75, 1.5, 0.75}},
         {post, {0, 0, 5.0 / 16, 11.0 / 16, 1.5, 11.0 / 16}}},
        {"a corner",
         {{at.x, at.y, at.z - 1}, {at.x + 1, at.y, at.z}},
         {{0.25, 0, 0, 1, 1.5, 0.75}},
         {post,
          {5.0 / 16, 0, 0, 11.0 / 16, 1.5, 11.0 / 16},
          {5.0 / 16, 0, 5.0 / 16, 1, 1.5, 11.0 / 16}}},
        {"alone", {}, {post}, {post}},
    };
    // For the corner, the single box before 1.13 runs from x 0.25 to 1 and z 0 to 0.75, so it also
    // covers the empty outer corner. The later list leaves that open: the post comes first, then a
    // bar for each joined side, each overlapping the post.
    for (const auto& c : walls) {
        VoxelWorld near;
        for (const BlockPos& cell : c.walls) near.set(cell.x, cell.y, cell.z, state_of(139));
        for (int protocol : {47, 340})
            EXPECT_EQ(shape(near, at, state_of(139), protocol), c.before) << c.what << protocol;
        for (int protocol : {393, 765})
            EXPECT_EQ(shape(near, at, state_of(139), protocol), c.after) << c.what << protocol;
    }
}

// The list holds 96 boxes. With 93 in it, the cauldron's five boxes find room for three, and the
// rest are dropped without disturbing what is there.
TEST(BlockShapes, FullListKeepsTheFirstBoxes) {
    CollisionBoxList list;
    for (int i = 0; i < 93; ++i) list.push({});
    const VoxelWorld w;
    auto reader = [&](const BlockPos& p) { return w.get_block("dz_arena", p); };
    push_block_collision_boxes({0, 0, 0}, state_of(118), 47, reader, list);
    EXPECT_EQ(list.count, 96U);
    // Index 95 holds the cauldron's third box, the wall at x 0.875, so the boxes kept are its
    // first ones in emission order.
    EXPECT_EQ(list.boxes[95], (Aabb{0.875, 0, 0, 1, 1, 1}));
}

// A small box is sampled with margins. Here x 0.2 to 0.8 is cell 0 and gets one cell on each side,
// giving -1 to 1, while y gets two below and one above, so cells 64 and 65 become 62 to 66.
TEST(BlockCache, SampleRegions) {
    VoxelWorld w;
    w.set(0, 63, 0, 16);
    auto c = LocalWorldCache::sample(w, "dz_arena", {0.2, 64, 0.2, 0.8, 65.8, 0.8});
    EXPECT_EQ(c.origin_x, -1);
    EXPECT_EQ(c.origin_y, 62);
    EXPECT_EQ(c.size_x, 3U);
    EXPECT_EQ(c.size_y, 5U);
    EXPECT_EQ(c.size_z, 3U);
    EXPECT_EQ(c.get_or_air({0, 63, 0}), 16);
    EXPECT_TRUE(c.is_pos_loaded(0, 0));
    EXPECT_FALSE(c.contains({5, 63, 0}));
    // Takes no state: a cell marked this way reads back as 16, stone. Outside the sampled region
    // it returns false.
    EXPECT_TRUE(c.set_if_in_bounds({1, 64, 1}));
    EXPECT_EQ(c.get_or_air({1, 64, 1}), 16);
    EXPECT_FALSE(c.set_if_in_bounds({9, 64, 1}));

    // 20 blocks long and thin: the plain range.
    c = LocalWorldCache::sample(w, "dz_arena", {0.2, 64, 0.2, 20.2, 65.8, 0.4});
    // x covers cells 0 to 20 and z the single cell 0, so this long shape is kept without sideways
    // margins instead of being cut down.
    EXPECT_EQ(c.size_x, 21U);
    EXPECT_EQ(c.size_y, 4U);
    EXPECT_EQ(c.size_z, 1U);
    // Too large even without margins: the 6-cube around the centre.
    c = LocalWorldCache::sample(w, "dz_arena", {0, 64, 0, 20, 65.8, 20});
    EXPECT_EQ(c.size_x * c.size_y * c.size_z, 216U);
    // The centre is x 10 and the cube covers 7 to 12, three cells before the centre cell and two
    // after it.
    EXPECT_EQ(c.origin_x, 7);

    // A coordinate that is not a number or lies just past 30 million cannot be turned into cells.
    // The cache is then empty and answers air and not loaded, so callers need no check of their
    // own before asking.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 30000001.0}) {
        c = LocalWorldCache::sample(w, "dz_arena", {bad, 64, 0, 1, 65, 1});
        EXPECT_TRUE(c.empty());
        EXPECT_EQ(c.get_or_air({0, 63, 0}), 0);
        EXPECT_FALSE(c.is_pos_loaded(0, 0));
    }
}

// The box sits in column 15, but its margin reaches x 16, the first column of the unloaded chunk.
// The overall flag therefore turns false while the column under the box still counts as loaded.
TEST(BlockCache, UnloadedColumnAnswersPerColumn) {
    VoxelWorld w;
    w.unload_chunk(1, 0);
    const auto c = LocalWorldCache::sample(w, "dz_arena", {15.2, 64, 5.2, 15.8, 65.8, 5.8});
    EXPECT_FALSE(c.all_chunks_loaded);
    EXPECT_TRUE(c.is_pos_loaded(15, 5));
    EXPECT_FALSE(c.is_pos_loaded(16, 5));
}

// A cache read again in place, as a moving player's kept blocks are, answers each region as
// a fresh sample of it does, also where the region before it was larger or other kinds.
TEST(BlockCache, AFillInPlaceAnswersAsAFreshSample) {
    VoxelWorld w;
    w.fill(-2, 63, -2, 22, 63, 22, 16);
    w.set(1, 64, 1, state_of(9));
    w.set(12, 64, 12, state_of(65));
    w.set(16, 64, 5, state_of(30));
    w.unload_chunk(1, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The order is part of the test. The first region holds the ladder and the next one the water
    // instead, so a kind or a cell left over from the larger region would show. Later an empty
    // region follows a filled one and is followed by a filled one again.
    const Aabb regions[] = {
        {0, 64, 0, 20, 65.8, 20},            // the 6-cube, every cell
        {0.2, 64, 0.2, 0.8, 65.8, 0.8},      // small, with the water
        {15.2, 64, 5.2, 15.8, 65.8, 5.8},    // over the unloaded column
        {nan, 64, 0, 1, 65, 1},              // unreadable: empty
        {0.2, 64, 0.2, 20.2, 65.8, 0.4},     // long and thin, over the unloaded column
        {11.2, 64, 11.2, 12.8, 65.8, 12.8},  // the ladder
    };
    LocalWorldCache kept = LocalWorldCache::sample(w, "dz_arena", regions[0]);
    for (const Aabb& r : regions) {
        SCOPED_TRACE(r.min_x);
        // Refills the same object each time. Sizes, origin, cell states, kinds and the loaded
        // flags must all be replaced and not merged with the previous ones.
        kept.fill_cells(w, "dz_arena", LocalWorldCache::cells_of(r));
        const LocalWorldCache fresh = LocalWorldCache::sample(w, "dz_arena", r);
        EXPECT_EQ(kept.empty(), fresh.empty());
        EXPECT_EQ(kept.kinds, fresh.kinds);
        EXPECT_EQ(kept.all_chunks_loaded, fresh.all_chunks_loaded);
        EXPECT_EQ(kept.chunk_loaded, fresh.chunk_loaded);
        EXPECT_EQ(std::tie(kept.origin_x, kept.origin_y, kept.origin_z, kept.size_x, kept.size_y,
                           kept.size_z),
                  std::tie(fresh.origin_x, fresh.origin_y, fresh.origin_z, fresh.size_x,
                           fresh.size_y, fresh.size_z));
        // The ranges reach past each sampled region, so the answers for cells outside it are
        // compared as well as the cells inside.
        for (std::int32_t x = -4; x <= 24; ++x) {
            for (std::int32_t z = -4; z <= 24; ++z) {
                EXPECT_EQ(kept.is_pos_loaded(x, z), fresh.is_pos_loaded(x, z)) << x << " " << z;
                for (std::int32_t y = 60; y <= 70; ++y) {
                    const BlockPos p{x, y, z};
                    ASSERT_EQ(kept.contains(p), fresh.contains(p)) << x << " " << y << " " << z;
                    ASSERT_EQ(kept.get_or_air(p), fresh.get_or_air(p)) << x << " " << y << " " << z;
                }
            }
        }
    }
}

TEST(CollisionQueries, StrictOverlapAndTallBlocksBelow) {
    VoxelWorld w;
    w.set(0, 63, 0, 16);
    w.set(1, 63, 0, state_of(85));
    const auto c = LocalWorldCache::sample(w, "dz_arena", {0, 64, 0, 2, 65.8, 1});
    CollisionBoxList out;
    // Overlap is strict. The stone's top at 64 equals the query's lower face and is left out,
    // while the fence one cell over reaches 63 + 1.5 = 64.5 and is kept, though its cell lies
    // wholly below the query.
    collect_collision_boxes(c, {0.1, 64, 0.1, 1.9, 65.8, 0.9}, 47, out);
    ASSERT_EQ(out.count, 1U);  // the stone's top touches only; the fence post reaches in
    EXPECT_EQ(out.boxes[0].max_y, 64.5);
}

// The body's own boxes, collected in full, as the encased check is defined.
bool body_overlaps_collected(const LocalWorldCache& c, const types::Location& at, double h,
                             int protocol) {
    // The tested body is smaller than the player: 0.24 to each side instead of 0.3, and 0.1 off at
    // both ends. At height 1.8 it runs from y + 0.1 to y + 1.7. The floor of 0.25 keeps its top
    // above its bottom for very small heights.
    const Aabb q{at.x - 0.24, at.y + 0.1, at.z - 0.24, at.x + 0.24, at.y + std::max(h - 0.1, 0.25),
                 at.z + 0.24};
    CollisionBoxList out;
    collect_collision_boxes(c, q, protocol, out);
    // The comparisons are strict, so faces that only touch do not count, and a coordinate that is
    // not a number makes them false.
    for (const Aabb& b : out.view())
        if (b.max_x > q.min_x && b.min_x < q.max_x && b.max_y > q.min_y && b.min_y < q.max_y &&
            b.max_z > q.min_z && b.min_z < q.max_z)
            return true;
    return false;
}

// is_cached_body_encased answers without building the list, so it is compared with the plain
// definition above over many blocks, places, positions and versions.
TEST(CollisionQueries, TheEncasedBodyIsFoundAsTheCollectedBoxesFindIt) {
    struct Block {
        const char* what;
        std::uint16_t state;
    };
    // The list mixes blocks that rise above their cell, partial blocks, joining blocks and blocks
    // with no collision such as tall grass, because a shortcut is most likely to differ where a
    // shape is not a plain cube.
    const Block blocks[] = {
        {"stone", state_of(1)},
        {"oak fence", state_of(85)},
        {"nether brick fence", state_of(113)},
        {"cobblestone wall", state_of(139)},
        {"closed gate", state_of(107, 0)},
        {"closed gate across", state_of(107, 1)},
        {"open gate", state_of(107, 4)},
        {"bottom slab", state_of(44, 0)},
        {"top slab", state_of(44, 8)},
        {"carpet", state_of(171)},
        {"glass pane", state_of(102)},
        {"iron bars", state_of(101)},
        {"stairs", state_of(53, 0)},
        {"upside-down stairs", state_of(53, 6)},
        {"snow layer", state_of(78, 2)},
        {"soul sand", state_of(88)},
        {"chest", state_of(54, 2)},
        {"enchanting table", state_of(116)},
        {"farmland", state_of(60)},
        {"open trapdoor", state_of(96, 4)},
        {"lower door", state_of(64, 0)},
        {"hopper", state_of(154)},
        {"lily pad", state_of(111)},
        {"glass", state_of(20)},
        {"tall grass", state_of(31, 1)},
    };
    // Where the block goes, from the floor cell under the body at (0, 64, 0).
    const BlockPos places[] = {{0, 63, 0}, {1, 63, 0}, {0, 63, -1}, {0, 64, 0},
                               {1, 64, 0}, {0, 65, 0}, {-1, 65, 1}, {0, 62, 0}};
    // The x values sit at the limits of the 0.24 half width. At 0.24 and 0.76 the body's side
    // meets the cell's edge, at 1.23 it still reaches 0.99 inside cell 0, and at 1.3 it has left
    // it.
    const double xs[] = {0.24, 0.5, 0.75, 0.76, 0.99, 1.23, 1.3};
    // The heights aim at the tops of shapes. From 64.4 the body starts at about 64.5, the top of a
    // fence on the floor level, so the outcome there turns on touching against overlapping.
    const double ys[] = {63.5, 64.0, 64.0625, 64.125, 64.4, 64.5, 64.9, 65.0};
    std::size_t encased = 0, clear = 0;
    for (const Block& block : blocks) {
        for (const BlockPos& place : places) {
            VoxelWorld w;
            w.fill(-3, 63, -3, 3, 63, 3, state_of(1));
            w.set(place.x, place.y, place.z, block.state);
            for (double x : xs)
                for (double z : {0.5, 0.24, 0.8})
                    for (double y : ys)
                        for (double h : {1.8, 1.65, 1.5})
                            for (int protocol : {47, 107, 393, 477, 763}) {
                                const types::Location at{x, y, z, 0, 0, true};
                                // The sample is taken from the whole player box, which is wider
                                // than the tested body, so the cells the check needs lie inside
                                // the cache.
                                const auto c = LocalWorldCache::sample(
                                    w, "dz_arena", {x - 0.3, y, z - 0.3, x + 0.3, y + h, z + 0.3});
                                const bool full = body_overlaps_collected(c, at, h, protocol);
                                ASSERT_EQ(is_cached_body_encased(c, at, h, protocol), full)
                                    << block.what << " at " << place.x << ' ' << place.y << ' '
                                    << place.z << ", body at " << x << ' ' << y << ' ' << z << " h "
                                    << h << " protocol " << protocol;
                                // Both outcomes are counted, since the agreement would mean little
                                // if the fixtures only produced one of them.
                                ++(full ? encased : clear);
                            }
        }
    }
    EXPECT_GT(encased, 0U);
    EXPECT_GT(clear, 0U);
    // A fence under the body reaches into it; a stone under it only touches.
    VoxelWorld w;
    w.set(0, 63, 0, state_of(85));
    const types::Location on{0.5, 64.2, 0.5, 0, 0, true};
    const auto c = LocalWorldCache::sample(w, "dz_arena", {0.2, 64.2, 0.2, 0.8, 66, 0.8});
    // The body starts at 64.3 and the fence ends at 64.5, so they overlap by 0.2 although the
    // fence's cell is below the feet.
    EXPECT_TRUE(is_cached_body_encased(c, on, 1.8, 47));
    w.set(0, 63, 0, state_of(1));
    // A cache holds the cells as they were when sampled, so each change to the world needs a new
    // sample before the question is asked again.
    const auto d = LocalWorldCache::sample(w, "dz_arena", {0.2, 64.2, 0.2, 0.8, 66, 0.8});
    EXPECT_FALSE(is_cached_body_encased(d, on, 1.8, 47));
    EXPECT_FALSE(is_cached_body_encased(LocalWorldCache{}, on, 1.8, 47));
    w.set(0, 64, 0, state_of(1));
    const auto e = LocalWorldCache::sample(w, "dz_arena", {0.2, 64.2, 0.2, 0.8, 66, 0.8});
    EXPECT_TRUE(is_cached_body_encased(e, on, 1.8, 47));
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // No outcome is written down for a height that is not finite. The fast check only has to
        // agree with the collected one.
        const types::Location odd{0.5, bad, 0.5, 0, 0, true};
        EXPECT_EQ(is_cached_body_encased(e, odd, 1.8, 47),
                  body_overlaps_collected(e, odd, 1.8, 47));
    }
}

// Sight lines against collision shapes. A segment of no length still counts as blocked when its
// point lies inside a block.
TEST(CollisionQueries, SegmentCases) {
    VoxelWorld w;
    w.set(0, 64, 0, 16);
    w.set(3, 64, 0, state_of(44));  // bottom slab
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(segment_blocked_by_3d_boxes({0.5, 64.5, 0.5}, {0.5, 64.5, 0.5}, std::nullopt, w,
                                            "dz_arena", 47));
    // The optional position names a block the segment may pass through, so the same point inside
    // the stone is free once that block is exempt.
    EXPECT_FALSE(segment_blocked_by_3d_boxes({0.5, 64.5, 0.5}, {0.5, 64.5, 0.5}, BlockPos{0, 64, 0},
                                             w, "dz_arena", 47));
    // An endpoint that is not a number counts as blocked, so bad input cannot produce a clear
    // line.
    EXPECT_TRUE(
        segment_blocked_by_3d_boxes({nan, 64.5, 0.5}, {1, 1, 1}, std::nullopt, w, "dz_arena", 47));
    // The slab's top is at 64.5: a line at 64.75 passes over it and the next one at 64.25 hits it.
    // A test by whole cells would block both.
    EXPECT_FALSE(segment_blocked_by_3d_boxes({2.5, 64.75, 0.5}, {4.5, 64.75, 0.5}, std::nullopt, w,
                                             "dz_arena", 47));
    EXPECT_TRUE(segment_blocked_by_3d_boxes({2.5, 64.25, 0.5}, {4.5, 64.25, 0.5}, std::nullopt, w,
                                            "dz_arena", 47));
}

}  // namespace
}  // namespace orvane::anticheat
