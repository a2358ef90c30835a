// One simulated tick over small fixtures where client generations part:
// soul sand per cell, a sneaking jump at an edge, the swimmer's hop out of
// the water, stepping onto a ladder and how deep the box must be in water
// and lava.
#include <cmath>

#include <gtest/gtest.h>

#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/prediction.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat {
namespace {

using testing::state_of;
using testing::VoxelWorld;

struct Tick {
    LocalWorldCache cache;
    CollisionBoxList boxes;
    SimContext ctx;
};

// The context the prediction would build for a player at (x, y, z) on `world`.
Tick tick_at(const VoxelWorld& world, double x, double y, double z, bool on_ground,
             std::int32_t protocol) {
    Tick t;
    const Aabb box{x - 0.3, y, z - 0.3, x + 0.3, y + 1.8, z + 0.3};
    t.cache = LocalWorldCache::sample(world, "dz_arena", box);
    collect_collision_boxes(
        t.cache,
        {box.min_x - 1, box.min_y - 1, box.min_z - 1, box.max_x + 1, box.max_y + 1, box.max_z + 1},
        protocol, t.boxes);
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
    t.ctx.boxes = t.boxes.view();
    return simulate_candidate(t.ctx, vx, vy, vz, forward, 0, false, jump, 0, false, 0);
}

TEST(Simulation, SoulSandSlowsOncePerCellBeforeTheBlockBelowRules) {
    VoxelWorld w;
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
        const SimResult r = run(t, 0, -0.0784000015258789, 0.1, 0, false);
        EXPECT_NEAR(r.vz, 0.1 * c.factor * t.ctx.friction, 1e-12) << c.name;
    }
}

TEST(Simulation, SneakingJumpStaysOnTheEdgeBefore1_14) {
    VoxelWorld w;
    w.fill(-2, 63, -2, 2, 63, 2, state_of(1));
    for (const std::int32_t protocol : {47, 340, 477}) {
        Tick t = tick_at(w, 0.5, 64, 3.2, true, protocol);
        t.ctx.sneaking = true;
        const SimResult r = run(t, 0, -0.0784000015258789, 0.2, 1, true);
        if (protocol < 477)
            EXPECT_LT(r.collision.aabb.min_z, 3.0) << protocol;
        else
            EXPECT_GT(r.collision.aabb.min_z, 3.0) << protocol;
        EXPECT_NEAR(r.collision.dy, 0.42, 1e-12) << protocol;
    }
}

TEST(Simulation, SwimmerHopsOutWhereTheVelocityAfterDragLeavesTheWater) {
    VoxelWorld w;
    w.fill(-3, 58, -3, 3, 64, 5, state_of(1));
    w.fill(-2, 59, -2, 2, 63, 4, state_of(9));
    w.fill(-2, 64, -2, 2, 64, 4, 0);
    // Pressed against the wall at z = 5 while rising 0.1: the box lifted by
    // 0.6 less the rise plus the 0.06 left after drag clears the water.
    Tick t = tick_at(w, 0.5, 63.375, 4.7, false, 47);
    ASSERT_TRUE(t.ctx.in_water);
    const SimResult r = run(t, 0, 0.06, 0.05, 1, true);
    EXPECT_TRUE(r.collision.collided_horizontally);
    EXPECT_NEAR(r.collision.dy, 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(r.vy, 0.30000001192092896);
    // Deeper down the same push stays in the water.
    Tick deep = tick_at(w, 0.5, 62.0, 4.7, false, 47);
    EXPECT_LT(run(deep, 0, 0.06, 0.05, 1, true).vy, 0.3);
}

TEST(Simulation, PressedAgainstALadderAsItStepsIntoItsCellClimbs) {
    VoxelWorld w;
    w.fill(-6, 63, -6, 6, 63, 6, state_of(1));
    w.fill(-6, 64, 3, 6, 70, 3, state_of(1));
    w.set(2, 64, 2, state_of(65, 2));
    // Against the ladder's face at z = 2.875, the centre about to cross x = 2.
    Tick t = tick_at(w, 1.9365, 64, 2.575, true, 47);
    t.boxes.push({2, 64, 2.875, 3, 65, 3});
    t.ctx.yaw = -45.0F;
    ASSERT_FALSE(detect_medium(t.cache, t.ctx.box, true, 47).on_climbable);
    const SimResult r = run(t, 0.0832, -0.0784000015258789, 0, 1, false);
    ASSERT_GT(r.collision.aabb.min_x + 0.3, 2.0);
    EXPECT_TRUE(r.collision.collided_horizontally);
    EXPECT_NEAR(r.vy, (0.2 - 0.08) * 0.9800000190734863, 1e-12);
}

TEST(Medium, WaterCountsInsideTheShrunkBoxBefore1_13) {
    VoxelWorld w;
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
    EXPECT_FALSE(tick_at(side, 0.75, 63.0, 0.5, false, 47).ctx.in_lava);
    EXPECT_TRUE(tick_at(side, 0.75, 63.0, 0.5, false, 393).ctx.in_lava);
}

}  // namespace
}  // namespace orvane::anticheat
