// One simulated tick over small fixtures where client generations part:
// soul sand per cell, a sneaking jump at an edge, the swimmer's hop out of
// the water, stepping onto a ladder and how deep the box must be in water
// and lava.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "hypotheses.hpp"
#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/prediction.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

using testing::state_of;
using testing::VoxelWorld;

// The context does not own what it reads: it points to the cache and takes its view from the box
// list. The three are kept together so they last equally long.
struct Tick {
    LocalWorldCache cache;
    CollisionBoxList boxes;
    SimContext ctx;
};

// The context the prediction would build for a player at (x, y, z) on `world`.
Tick tick_at(const VoxelWorld& world, double x, double y, double z, bool on_ground,
             std::int32_t protocol) {
    Tick t;
    // The standing player's box, 0.6 wide and 1.8 high, with y at the feet.
    const Aabb box{x - 0.3, y, z - 0.3, x + 0.3, y + 1.8, z + 0.3};
    t.cache = LocalWorldCache::sample(world, "dz_arena", box);
    // Collects one block beyond the player on every side, so a move of ordinary length meets the
    // boxes it could run into and not just those it already touches.
    collect_collision_boxes(
        t.cache,
        {box.min_x - 1, box.min_y - 1, box.min_z - 1, box.max_x + 1, box.max_y + 1, box.max_z + 1},
        protocol, t.boxes);
    // Only friction, water and lava are carried over from the medium. A test that needs the rest,
    // such as the ladder or the web, has to apply the medium to the context itself.
    const MediumInfo med = detect_medium(t.cache, box, on_ground, protocol);
    t.ctx.box = box;
    t.ctx.friction = med.surface.friction;
    t.ctx.cache = &t.cache;
    t.ctx.in_water = med.in_water;
    t.ctx.in_lava = med.in_lava;
    t.ctx.protocol = protocol;
    t.ctx.on_ground = on_ground;
    return t;
}

SimResult run(Tick& t, double vx, double vy, double vz, double forward, bool jump) {
    // The view is taken here and not in tick_at, so a box a test pushes onto the list in between
    // is part of the simulation.
    t.ctx.boxes = t.boxes.view();
    // Sideways input and sprinting are off, which leaves the starting velocity, the forward input
    // and the jump as what the tests vary.
    return simulate_candidate(t.ctx, vx, vy, vz, forward, 0, false, jump, 0, false, 0);
}

// Before 1.15 each soul sand cell the box is in multiplies the horizontal speed by 0.4. The box is
// 0.6 wide, so at z 1.0 it spans 0.7 to 1.3 and lies in two cells, giving 0.16, and over a corner
// it lies in four. At 573 the block below decides and the factor applies once.
TEST(Simulation, SoulSandSlowsOncePerCellBeforeTheBlockBelowRules) {
    VoxelWorld w;
    // Soul sand is 7/8 high, so a player standing on it has its feet at 63.875, inside the block's
    // cell. That is also why the airborne row at 63.95 is still slowed.
    w.fill(-4, 63, -4, 4, 63, 4, state_of(88));
    const struct {
        const char* name;
        double x, y, z;
        bool on_ground;
        std::int32_t protocol;
        double factor;  // of vz, friction aside
    } cases[] = {
        {"one cell", 0.5, 63.875, 0.5, true, 47, 0.4},
        {"over a seam", 0.5, 63.875, 1.0, true, 47, 0.16},
        {"over a corner", 1.0, 63.875, 1.0, true, 47, 0.4 * 0.4 * 0.4 * 0.4},
        {"airborne inside the cell", 0.5, 63.95, 0.5, false, 47, 0.4},
        {"over a seam from 1.15", 0.5, 63.875, 1.0, true, 573, 0.4},
    };
    for (const auto& c : cases) {
        Tick t = tick_at(w, c.x, c.y, c.z, c.on_ground, c.protocol);
        // The downward speed is what a standing player carries: one step of gravity after drag, (0
        // - 0.08) x 0.98. It keeps the box pressed on the floor without changing vz.
        const SimResult r = run(t, 0, -0.0784000015258789, 0.1, 0, false);
        // No input is given, so what is left of vz is the start times the factor times friction.
        // For the seam that is 0.1 x 0.16 = 0.016 before friction.
        EXPECT_NEAR(r.vz, 0.1 * c.factor * t.ctx.friction, 1e-12) << c.name;
    }
}

TEST(Simulation, SneakingJumpStaysOnTheEdgeBefore1_14) {
    VoxelWorld w;
    // The floor ends at z 3. At z 3.2 the box starts at 2.9, so 0.1 of it is still supported, and
    // a push of 0.2 would carry it over the edge.
    w.fill(-2, 63, -2, 2, 63, 2, state_of(1));
    for (const std::int32_t protocol : {47, 340, 477}) {
        Tick t = tick_at(w, 0.5, 64, 3.2, true, protocol);
        t.ctx.sneaking = true;
        const SimResult r = run(t, 0, -0.0784000015258789, 0.2, 1, true);
        // Up to 340 the edge check also holds a player who jumps in this tick, and at 477 the jump
        // takes the box past the edge. The rise of 0.42 is the same for both, so only the sideways
        // move differs.
        if (protocol < v1_14)
            EXPECT_LT(r.collision.aabb.min_z, 3.0) << protocol;
        else
            EXPECT_GT(r.collision.aabb.min_z, 3.0) << protocol;
        EXPECT_NEAR(r.collision.dy, 0.42, 1e-12) << protocol;
    }
}

TEST(Simulation, SwimmerHopsOutWhereTheVelocityAfterDragLeavesTheWater) {
    VoxelWorld w;
    // A stone basin is filled first, then the water inside it, then the air above the water. Each
    // fill overwrites part of the one before, so the order matters.
    w.fill(-3, 58, -3, 3, 64, 5, state_of(1));
    w.fill(-2, 59, -2, 2, 63, 4, state_of(9));
    w.fill(-2, 64, -2, 2, 64, 4, 0);
    // Pressed against the wall at z = 5 while rising 0.1: the box lifted by
    // 0.6 less the rise plus the 0.06 left after drag clears the water.
    Tick t = tick_at(w, 0.5, 63.375, 4.7, false, 47);
    // The hop belongs to the movement in water, so the test first makes sure that the fixture
    // really starts there.
    ASSERT_TRUE(t.ctx.in_water);
    const SimResult r = run(t, 0, 0.06, 0.05, 1, true);
    EXPECT_TRUE(r.collision.collided_horizontally);
    // The rise is 0.06 plus the 0.04 that holding jump adds in water. Drag and sinking then leave
    // 0.1 x 0.8 - 0.02 = 0.06, the value used to look ahead.
    EXPECT_NEAR(r.collision.dy, 0.1, 1e-9);
    // After the move the feet are at 63.475. Lifted by 0.06 + 0.6 - 0.1 = 0.56 they come to
    // 64.035, above the water's cells, so the upward speed is set to 0.3 in single precision,
    // hence the long digits.
    EXPECT_DOUBLE_EQ(r.vy, 0.30000001192092896);
    // Deeper down the same push stays in the water.
    Tick deep = tick_at(w, 0.5, 62.0, 4.7, false, 47);
    // From 62.0 the same lift ends near 62.66, still in the water, so the speed is not raised to
    // 0.3.
    EXPECT_LT(run(deep, 0, 0.06, 0.05, 1, true).vy, 0.3);
}

// Whether the player climbs must be judged by the cell reached after the move. The centre starts
// in x cell 1 beside the ladder and ends in cell 2, the ladder's own.
TEST(Simulation, PressedAgainstALadderAsItStepsIntoItsCellClimbs) {
    VoxelWorld w;
    w.fill(-6, 63, -6, 6, 63, 6, state_of(1));
    w.fill(-6, 64, 3, 6, 70, 3, state_of(1));
    w.set(2, 64, 2, state_of(65, 2));
    // Against the ladder's face at z = 2.875, the centre about to cross x = 2.
    Tick t = tick_at(w, 1.9365, 64, 2.575, true, 47);
    // The ladder's face is put into the list by hand as a plate 1/8 thick, from z 2.875 to 3. The
    // box's front at 2.575 + 0.3 rests exactly against it.
    t.boxes.push({2, 64, 2.875, 3, 65, 3});
    // At yaw -45 forward points along +x and +z at once, so one input carries the player into the
    // ladder's cell and presses it against the face.
    t.ctx.yaw = -45.0F;
    // Confirms the start is off the ladder. Without this the climb could come from the old cell
    // and the test would show nothing.
    ASSERT_FALSE(detect_medium(t.cache, t.ctx.box, true, 47).on_climbable);
    const SimResult r = run(t, 0.0832, -0.0784000015258789, 0, 1, false);
    // The box's lower x plus half its width is the centre, which must have crossed into the
    // ladder's cell for the climb to count.
    ASSERT_GT(r.collision.aabb.min_x + 0.3, 2.0);
    EXPECT_TRUE(r.collision.collided_horizontally);
    // Pressing against a ladder sets the upward speed to 0.2, then gravity and drag apply: (0.2 -
    // 0.08) x 0.98 is about 0.1176.
    EXPECT_NEAR(r.vy, (0.2 - 0.08) * 0.9800000190734863, 1e-12);
}

// A sneaking client at a hole's corner, pushed across it on both axes: each
// alone still finds ground under the box, both together do not. The client
// steps both back by 0.05 in each round, the last round too: x ends at 0
// while z is stepped once more.
TEST(Simulation, SneakingAtACornerStepsBothAxesInTheLastRound) {
    VoxelWorld w;
    w.fill(-6, 3, 4, 2, 3, 12, state_of(1));
    // Removing one cell leaves a hole from x -3 to -2 and z 8 to 9. The box spans about x -2.57 to
    // -1.97 and z 7.79 to 8.39, so it rests on a thin strip along two sides of that hole.
    w.set(-3, 3, 8, 0);
    constexpr double kG = -0.0784000015258789;
    // In the first row x goes -0.1408, -0.0908, -0.0408, 0 while z goes 0.3454, 0.2954, 0.2454,
    // 0.1954: three rounds, with z shortened in the third as well. In the third row two rounds are
    // enough, since at x -0.02 the box still reaches past -2 and has ground.
    const struct {
        double vx, vz;
        double dx, dz;  // the move the edge check leaves
    } cases[] = {
        {-0.1407740259, 0.3453727393, 0.0, 0.1953727393},
        {-0.04, 0.3, 0.0, 0.25},
        {-0.12, 0.3, -0.02, 0.2},    // ground again before x reaches 0
        {-0.12, 0.12, -0.12, 0.12},  // ground under the box all the way
    };
    for (const auto& c : cases) {
        Tick t = tick_at(w, -2.2663170926195315, 4, 8.091815525788984, true, 47);
        t.ctx.sneaking = true;
        const SimResult r = run(t, c.vx, kG, c.vz, 0, false);
        EXPECT_NEAR(r.collision.dx, c.dx, 1e-9) << c.vx << " " << c.vz;
        EXPECT_NEAR(r.collision.dz, c.dz, 1e-9) << c.vx << " " << c.vz;
        // The edge check shortens the move, not the motion.
        EXPECT_NEAR(r.vx, c.vx * t.ctx.friction, 1e-9);
    }
}

// Places where collisions bend the candidates' moves: against a wall, at a
// slab, a pillar's corner, an edge while sneaking, under a ceiling, on a
// ladder, in water and in a cobweb.
struct SearchPlace {
    const char* name;
    double x, y, z;
    bool on_ground;
    std::int32_t protocol;
    // The velocity carried into the tick, which the search takes as its starting point before any
    // input is added.
    std::array<double, 3> motion;
    // An optional last change to the context, such as sneaking or an effect. The Search tests call
    // it after the rest of the context is set, so it has the final word.
    void (*tune)(SimContext&) = nullptr;
};

// One world serves all the places below, and their coordinates are chosen to fit it. Moving a
// block here means moving the rows that stand beside it.
VoxelWorld search_world() {
    VoxelWorld w;
    w.fill(-10, 63, -10, 10, 63, 10, state_of(1));
    w.fill(-10, 64, 4, 10, 66, 4, state_of(1));   // a wall along z = 4
    w.set(3, 64, 0, state_of(44));                // a bottom slab
    w.fill(-3, 64, -3, -3, 65, -3, state_of(1));  // a pillar
    w.fill(6, 64, -8, 9, 64, -5, state_of(1));    // a platform with edges
    w.fill(-8, 66, 6, -6, 66, 8, state_of(1));    // a low ceiling
    w.fill(-9, 64, -9, -7, 65, -7, state_of(9));  // a pool
    w.set(0, 64, 3, state_of(65, 2));             // a ladder on the wall
    w.set(5, 64, 2, state_of(30));                // a cobweb
    return w;
}

void sneaks(SimContext& c) {
    c.sneaking = true;
}
void sprints(SimContext& c) {
    // Sprinting now, before and recently are separate fields. Setting all three describes a player
    // who has been sprinting for a while, not one in the middle of a change.
    c.sprinting = c.was_sprinting = c.sprint_recent = true;
}
void boosts(SimContext& c) {
    c.jump_boost_level = 1;
    c.speed_level = 1;
}
void floats(SimContext& c) {
    c.levitation_level = 1;
}

// The bounded search skips candidates it can rule out, and must still give the same winner, ties
// and budget as the search that weighs them all. Each place is tried against a grid of observed
// moves, including ones no input could produce.
TEST(Search, TheBoundedSearchPicksAsTheFullSearch) {
    const VoxelWorld w = search_world();
    constexpr double kG = -0.0784000015258789;
    const SearchPlace places[] = {
        {"open floor", 0.5, 64, 0.5, true, 47, {0.1, kG, 0.1}},
        {"against a wall", 0.5, 64, 3.7, true, 47, {0.0, kG, 0.2}, sprints},
        {"against a wall, newer client", 0.5, 64, 3.7, true, 770, {0.1, kG, 0.2}, sprints},
        {"at a slab", 3.5, 64, -0.35, true, 47, {0.0, kG, 0.15}},
        {"at a slab, x/z by size", 2.65, 64, 0.5, true, 477, {0.2, kG, 0.05}, boosts},
        {"a pillar's corner", -2.2, 64, -3.8, true, 477, {-0.1, kG, 0.25}},
        {"sneaking at an edge", 8.5, 65, -5.1, true, 47, {0.0, kG, 0.05}, sneaks},
        {"sneaking at an edge, newer client", 8.5, 65, -5.1, true, 477, {0.05, kG, 0.05}, sneaks},
        {"falling beside the wall", 0.5, 65.2, 3.6, false, 47, {0.05, -0.3, 0.1}},
        {"rising under levitation", 1.5, 64.5, 1.5, false, 340, {0.0, 0.1, 0.1}, floats},
        {"on a ladder", 0.5, 64, 3.7, true, 340, {0.0, 0.2, 0.0}},
        {"in the pool", -8.0, 64.2, -8.0, false, 393, {0.1, -0.02, 0.05}, sprints},
        {"in a cobweb", 5.5, 64, 2.5, true, 47, {0.0, kG, 0.0}},
        {"under a low ceiling", -7.0, 64, 7.0, true, 47, {0.1, kG, 0.0}, sprints},
    };
    for (const SearchPlace& place : places) {
        Tick t = tick_at(w, place.x, place.y, place.z, place.on_ground, place.protocol);
        const MediumInfo med = detect_medium(t.cache, t.ctx.box, place.on_ground, place.protocol);
        apply_medium(t.ctx, med);
        t.ctx.boxes = t.boxes.view();
        // A yaw off the axes makes each input act on both x and z, so an error in one axis cannot
        // stay hidden.
        t.ctx.yaw = 20.0F;
        if (place.tune) place.tune(t.ctx);
        const MotionBase base{0, 0, place.motion[0], place.motion[1], place.motion[2]};
        std::size_t weighed = 0;
        // The heights cover standing, level, a jump (0.42), a climb (0.1176), a fall and a step up
        // (0.6).
        for (const double dy : {kG, 0.0, 0.42, 0.1176, -0.3, 0.6}) {
            // Eight values from -0.35 to 0.35. The limit is 0.36 because repeated adding of 0.1 is
            // inexact and could otherwise lose the last one. With dz and six heights that makes
            // 384 targets for each place.
            for (double dx = -0.35; dx <= 0.36; dx += 0.1) {
                for (double dz = -0.35; dz <= 0.36; dz += 0.1) {
                    SearchBest full, bounded;
                    // Each mode has its own budget of 400 for one target. It is shared by the
                    // search with jump, the search without and the strafe probe below, so a
                    // difference early on carries over to the later calls.
                    std::uint32_t full_left = 400, bounded_left = 400;
                    for (const bool all : {true, false}) {
                        // Each mode works on its own copy of the context, so the two runs start
                        // alike and differ only in the budget they draw from and the mode switch.
                        SimContext c = t.ctx;
                        c.budget_left = all ? &full_left : &bounded_left;
                        set_full_search(all);
                        search_inputs_for_base(c, base, dx, dy, dz, true, false, true,
                                               all ? full : bounded);
                        search_inputs_for_base_no_jump(c, base, dx, dy, dz, false, true,
                                                       all ? full : bounded);
                    }
                    // The probe gets a fresh result but the budget left by the searches, so it is
                    // also compared in the state a shortened budget leaves it in.
                    SilentStrafeFit full_fit, bounded_fit;
                    for (const bool all : {true, false}) {
                        SimContext c = t.ctx;
                        c.budget_left = all ? &full_left : &bounded_left;
                        set_full_search(all);
                        (all ? full_fit : bounded_fit) =
                            probe_silent_strafe_yaw(c, base, dx, dy, dz, true);
                    }
                    // The switch is not part of the context and stays set between calls. It is put
                    // back before the assertions, since a failing ASSERT leaves the test at once
                    // and later tests would inherit the full mode.
                    set_full_search(false);
                    weighed += 400 - full_left;
                    // Builds the description on demand. The text streamed into a gtest assertion
                    // is evaluated only when it fails, so the thousands of passing checks do not
                    // pay for the strings.
                    const auto at = [&] {
                        return std::string(place.name) + " dx " + std::to_string(dx) + " dy " +
                               std::to_string(dy) + " dz " + std::to_string(dz);
                    };
                    // Skipped candidates must cost the same budget as weighed ones. Otherwise the
                    // bounded search would have more left and could reach candidates the full one
                    // does not.
                    ASSERT_EQ(full_left, bounded_left) << at();
                    ASSERT_EQ(full.kind, bounded.kind) << at();
                    // Exact equality is intended: both modes run the same arithmetic on the
                    // winner, so any difference means that another candidate was picked.
                    ASSERT_TRUE(full.res == bounded.res && full.h_res == bounded.h_res &&
                                full.v_res == bounded.v_res)
                        << at();
                    EXPECT_EQ(full.collided_tie, bounded.collided_tie) << at();
                    EXPECT_TRUE(full.sim.vx == bounded.sim.vx && full.sim.vy == bounded.sim.vy &&
                                full.sim.vz == bounded.sim.vz)
                        << at();
                    EXPECT_EQ(full.sim.collision.aabb, bounded.sim.collision.aabb) << at();
                    EXPECT_EQ(full.sim.collision.on_ground, bounded.sim.collision.on_ground)
                        << at();
                    EXPECT_TRUE(full_fit.yaw == bounded_fit.yaw &&
                                full_fit.best.res == bounded_fit.best.res &&
                                full_fit.best.collided_tie == bounded_fit.best.collided_tie &&
                                full_fit.best.sim.vx == bounded_fit.best.sim.vx &&
                                full_fit.best.sim.vz == bounded_fit.best.sim.vz)
                        << at();
                }
            }
        }
        // If no candidate was ever weighed, both results would be equal and empty, so each place
        // must have used some budget.
        EXPECT_GT(weighed, 0U) << place.name;
    }
}

// What the search's bound rests on: the collision never lengthens any part of
// the move a candidate asks for, but for a step up.
TEST(Search, TheCollisionOnlyShortensTheAskedMove) {
    const VoxelWorld w = search_world();
    for (const SearchPlace& place : {
             SearchPlace{"against a wall", 0.5, 64, 3.7, true, 47, {0.0, -0.08, 0.2}},
             SearchPlace{"at a slab", 3.5, 64, -0.35, true, 477, {0.0, -0.08, 0.15}},
             SearchPlace{"a pillar's corner", -2.2, 64, -3.8, true, 770, {-0.1, -0.08, 0.25}},
             SearchPlace{"sneaking at an edge", 8.5, 65, -5.1, true, 47, {0.0, -0.08, 0.1}, sneaks},
             SearchPlace{"landing", 0.5, 64.3, 3.6, false, 340, {0.05, -0.5, 0.3}},
         }) {
        Tick t = tick_at(w, place.x, place.y, place.z, place.on_ground, place.protocol);
        t.ctx.boxes = t.boxes.view();
        if (place.tune) place.tune(t.ctx);
        // 24 directions with nine input pairs, with and without a jump, give 432 moves for each
        // place.
        for (int yaw = 0; yaw < 360; yaw += 15) {
            t.ctx.yaw = static_cast<float>(yaw);
            for (const double f : {-1.0, 0.0, 1.0})
                for (const double s : {-1.0, 0.0, 1.0})
                    for (const bool jump : {false, true}) {
                        // begin_candidate gives the move asked for and finish_candidate runs it
                        // through the collision, so the two can be compared. Sprint is asked for
                        // only with forward input.
                        const CandidateMove m =
                            begin_candidate(t.ctx, place.motion[0], place.motion[1],
                                            place.motion[2], f, s, f > 0, jump, 0, false, 0);
                        const auto c = finish_candidate(t.ctx, m).collision;
                        // The result must lie between 0 and the asked value, whichever sign that
                        // has. For an asked -0.2 anything from -0.2 to 0 passes: no lengthening
                        // and no push back the other way.
                        EXPECT_TRUE(c.dx >= std::min(m.mdx, 0.0) && c.dx <= std::max(m.mdx, 0.0))
                            << place.name << " yaw " << yaw;
                        EXPECT_TRUE(c.dz >= std::min(m.mdz, 0.0) && c.dz <= std::max(m.mdz, 0.0))
                            << place.name << " yaw " << yaw;
                        EXPECT_GE(c.dy, std::min(m.mdy, 0.0) - 1e-6) << place.name;
                        // Upward the step height is the one exception, since walking against a low
                        // block may lift the player further than it asked. The small tolerance
                        // covers rounding in the vertical result.
                        EXPECT_LE(c.dy, std::max({m.mdy, 0.0, t.ctx.step_height}) + 1e-6)
                            << place.name;
                        // The distance between the simulated move and an observed one of (0.1,
                        // 0.3, -0.2), a target that most of the candidates miss.
                        const double ex = 0.1 - c.dx, ey = 0.3 - c.dy, ez = -0.2 - c.dz;
                        // The floor may be lower than the real residual but not higher. If it were
                        // higher, the search could skip the candidate that fits best.
                        EXPECT_LE(residual_floor(t.ctx, m, 0.1, 0.3, -0.2),
                                  std::sqrt(ex * ex + ey * ey + ez * ez))
                            << place.name;
                    }
        }
    }
}

TEST(Medium, WaterCountsInsideTheShrunkBoxBefore1_13) {
    VoxelWorld w;
    // The water fills y 66 to 67. At 64.42 the box's top is 66.22, but with 0.4 taken off it ends
    // at 65.82, below the water; from 64.65 it ends at 66.05 and counts. At 393 the full box is
    // used, so 64.42 is already in.
    w.fill(-2, 66, -2, 2, 66, 2, state_of(9));
    const struct {
        double y;  // the box is 1.8 high
        std::int32_t protocol;
        bool in_water;
    } cases[] = {
        {64.42, 47, false},
        {64.65, 47, true},
        {64.42, 340, false},
        {64.42, 393, true},
    };
    for (const auto& c : cases) {
        const Tick t = tick_at(w, 0.5, c.y, 0.5, false, c.protocol);
        EXPECT_EQ(t.ctx.in_water, c.in_water) << c.y << " at " << c.protocol;
    }
}

TEST(Medium, LavaCountsInsideTheShrunkBoxBefore1_13) {
    VoxelWorld w;
    // The lava ends at y 64 and is met from above, so here the lower face matters. Raised by 0.4,
    // feet at 63.59 come to 63.99 and are in, and at 63.61 they come to 64.01 and are out.
    w.fill(-2, 62, -2, 2, 63, 2, state_of(11));
    const struct {
        double y;
        std::int32_t protocol;
        bool in_lava;
    } cases[] = {
        {63.89, 47, false},
        {63.59, 47, true},
        {63.61, 340, false},
        {63.89, 393, true},
    };
    for (const auto& c : cases) {
        const Tick t = tick_at(w, 0.5, c.y, 0.5, false, c.protocol);
        EXPECT_EQ(t.ctx.in_lava, c.in_lava) << c.y << " at " << c.protocol;
    }
    // Sideways the client's box is 0.1 narrower: lava beside the feet only.
    VoxelWorld side;
    side.fill(1, 63, -2, 1, 63, 2, state_of(11));
    // The box reaches x 1.05 and the lava starts at 1. Narrowed by 0.1 it ends at 0.95 and stays
    // out before 1.13, while the full box at 393 is in.
    EXPECT_FALSE(tick_at(side, 0.75, 63.0, 0.5, false, 47).ctx.in_lava);
    EXPECT_TRUE(tick_at(side, 0.75, 63.0, 0.5, false, 393).ctx.in_lava);
}

// A sample's kinds are what each of its cells holds: every state, in the cells a sample
// reads in bulk and in the few after them, alone in a floor of stone.
TEST(Medium, ASampleNotesTheKindOfEveryState) {
    // With its margins this box samples 3 x 5 x 3 = 45 cells. The three positions are the lowest
    // corner, a cell in the middle and the highest corner.
    const Aabb box{0.2, 64.0, 0.2, 0.8, 65.8, 0.8};
    for (const types::BlockPos at :
         {types::BlockPos{-1, 62, -1}, types::BlockPos{0, 64, 0}, types::BlockPos{1, 66, 1}}) {
        VoxelWorld w;
        w.fill(-1, 63, -1, 1, 63, 1, state_of(1));
        // Goes through all 65536 states with a 32-bit counter, since a 16-bit one would never
        // exceed 0xFFFF. The same cell is overwritten each time, so one state is tested at a time.
        for (std::uint32_t s = 0; s <= 0xFFFF; ++s) {
            const auto state = static_cast<std::uint16_t>(s);
            w.set(at.x, at.y, at.z, state);
            const LocalWorldCache c = LocalWorldCache::sample(w, "dz_arena", box);
            // Stone adds no kind of its own, so the sample's kinds have to equal those of the
            // single state. A missing bit would let a later scan be skipped wrongly.
            ASSERT_EQ(c.kinds, cache_kind::of(state)) << s << " at y " << at.y;
        }
    }
}

// The cache notes the rare kinds it holds and the scans for absent kinds are skipped: each
// fixture is read once from the sampled cache and once from the same cells marked as holding
// every kind, and both must find the same. A cell written after sampling counts as well.
TEST(Medium, TheScansTheCacheSkipsFindWhatTheFullScansFind) {
    const struct {
        const char* name;
        std::uint16_t state;
        std::int32_t x0, y0, z0, x1, y1, z1;
        // The kinds the cache should note after the block is in place. Stone is not among the rare
        // kinds, so the dry row expects 0.
        std::uint8_t kinds;
        bool written;  // set in the cache after sampling instead of in the world
    } cases[] = {
        {"dry stone", state_of(1), -2, 63, -2, 2, 63, 2, 0, false},
        {"still water", state_of(9), -2, 64, -2, 2, 65, 2, cache_kind::water, false},
        {"flowing water", state_of(8, 3), 0, 64, 0, 0, 64, 0, cache_kind::water, false},
        {"lava", state_of(11), -2, 64, -2, 2, 64, 2, cache_kind::lava, false},
        {"web", state_of(30), 0, 65, 0, 0, 65, 0, cache_kind::web, false},
        {"soul sand", state_of(88), -1, 63, -1, 1, 63, 1, cache_kind::soul_sand, false},
        {"ladder", state_of(65, 4), 1, 64, 0, 1, 65, 0, cache_kind::ladder, false},
        {"water written in", state_of(9), 0, 64, 0, 0, 64, 0, cache_kind::water, true},
        {"web written in", state_of(30), 0, 65, 0, 0, 65, 0, cache_kind::web, true},
    };
    for (const auto& c : cases) {
        VoxelWorld w;
        w.fill(-2, 63, -2, 2, 63, 2, state_of(1));
        if (!c.written) w.fill(c.x0, c.y0, c.z0, c.x1, c.y1, c.z1, c.state);
        const Aabb box{0.2, 64.0, 0.2, 0.8, 65.8, 0.8};
        LocalWorldCache sampled = LocalWorldCache::sample(w, "dz_arena", box);
        if (c.written) {
            // Nothing rare is noted before the write. set_state therefore has to add the kind
            // itself, or the scans for it would be skipped even though the cell is there.
            EXPECT_EQ(sampled.kinds, 0) << c.name;
            EXPECT_TRUE(sampled.set_state({c.x0, c.y0, c.z0}, c.state)) << c.name;
        }
        EXPECT_EQ(sampled.kinds, c.kinds) << c.name;
        LocalWorldCache full = sampled;
        // Claiming every kind switches the skipping off while the cells stay the same, so this
        // copy gives the reference answer.
        full.kinds = cache_kind::all;
        for (const std::int32_t protocol : {47, 340, 393, 578, 763}) {
            // The box moves within one cache: level with the floor, 0.3 above it and 0.1 into it.
            // Which cells it touches changes, the noted kinds do not.
            for (const double y : {64.0, 64.3, 63.9}) {
                const Aabb b = box.offset(0, y - 64.0, 0);
                const MediumInfo a = detect_medium(sampled, b, true, protocol);
                const MediumInfo e = detect_medium(full, b, true, protocol);
                // Lists the fields by hand as a tuple, so one comparison covers them all. A field
                // added to MediumInfo is not compared until it is added here.
                const auto fields = [](const MediumInfo& m) {
                    return std::tuple{m.water_depth,
                                      m.in_water,
                                      m.touching_water,
                                      m.in_lava,
                                      m.in_web,
                                      m.on_climbable,
                                      m.on_soul_sand,
                                      m.on_ice,
                                      m.on_slime,
                                      m.on_bed,
                                      m.liquid_near_feet,
                                      m.eyes_in_water,
                                      m.in_flowing_water,
                                      m.surface.friction,
                                      m.surface.alt_friction,
                                      m.surface.no_center_support,
                                      m.surface.corner_support};
                };
                EXPECT_EQ(fields(a), fields(e)) << c.name << " at " << protocol << " y " << y;
                // Widens the box by 0.6 on all sides, so boxes a move could meet are gathered and
                // not just those around the resting player.
                const Aabb sweep{b.min_x - 0.6, b.min_y - 0.6, b.min_z - 0.6,
                                 b.max_x + 0.6, b.max_y + 0.6, b.max_z + 0.6};
                CollisionBoxList got, want;
                collect_move_boxes(sampled, sweep, b, protocol, protocol, got);
                collect_move_boxes(full, sweep, b, protocol, protocol, want);
                // The count has to stop the test on a difference, because the loop below reads
                // both lists up to the same index.
                ASSERT_EQ(got.count, want.count) << c.name << " at " << protocol;
                for (std::size_t i = 0; i < got.count; ++i)
                    EXPECT_EQ(got.boxes[i], want.boxes[i]) << c.name << " box " << i;
                // This query looks for solids and liquids at a shifted height, so a wrongly
                // skipped liquid scan would show up as a clear position.
                for (const double dy : {-0.5, 0.0, 0.6})
                    EXPECT_EQ(is_offset_position_clear_of_solid_and_liquid(sampled, b, dy, {}),
                              is_offset_position_clear_of_solid_and_liquid(full, b, dy, {}))
                        << c.name << " dy " << dy;
            }
        }
    }
}

// A recorded move asks only what the box is in: those fields come out as the
// full read finds them, in every medium, whatever the ground under the box.
TEST(Medium, WhatTheBoxIsInComesAsTheFullReadFindsIt) {
    // One row for each medium, and one with ice as the floor to show that the block underfoot does
    // not leak into what the body is in.
    const struct {
        const char* name;
        std::uint16_t state;
        std::int32_t x0, y0, z0, x1, y1, z1;
    } cases[] = {
        {"dry stone", state_of(1), -2, 63, -2, 2, 63, 2},
        {"still water", state_of(9), -2, 64, -2, 2, 65, 2},
        {"flowing water", state_of(8, 3), 0, 64, 0, 0, 64, 0},
        {"lava", state_of(11), -2, 64, -2, 2, 64, 2},
        {"web", state_of(30), 0, 65, 0, 0, 65, 0},
        {"ice under him", state_of(79), -2, 63, -2, 2, 63, 2},
        {"ladder", state_of(65, 4), 0, 64, 0, 0, 65, 0},
    };
    for (const auto& c : cases) {
        VoxelWorld w;
        w.fill(-2, 63, -2, 2, 63, 2, state_of(1));
        // Runs after the stone floor is laid, so the ice row replaces the floor while rows higher
        // up stand on it.
        w.fill(c.x0, c.y0, c.z0, c.x1, c.y1, c.z1, c.state);
        const Aabb box{0.2, 64.0, 0.2, 0.8, 65.8, 0.8};
        const LocalWorldCache cache = LocalWorldCache::sample(w, "dz_arena", box);
        // Just the seven fields both reads have in common here. Friction, ice, slime and the
        // support flags belong to the ground and are left out.
        const auto fields = [](const MediumInfo& m) {
            return std::tuple{m.water_depth, m.in_water,     m.touching_water,  m.in_lava,
                              m.in_web,      m.on_climbable, m.in_flowing_water};
        };
        for (const std::int32_t protocol : {47, 393, 763}) {
            for (const double y : {64.0, 64.3, 63.9}) {
                const Aabb b = box.offset(0, y - 64.0, 0);
                // The full read is told whether the player stands on the ground and the body read
                // is not. Trying both values shows that these fields do not depend on it.
                for (const bool ground : {true, false})
                    EXPECT_EQ(fields(detect_body_medium(cache, b, protocol)),
                              fields(detect_medium(cache, b, ground, protocol)))
                        << c.name << " at " << protocol << " y " << y;
            }
        }
    }
}

}  // namespace
}  // namespace orvane::anticheat
