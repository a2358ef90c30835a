// Box geometry: nearest points, rays, collision with step-up and the voxel walk.
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/anticheat/aabb.hpp"

namespace orvane::anticheat {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const Aabb kUnit{0, 0, 0, 1, 1, 1};

// The cell floor agrees with the library floor everywhere it is in range, and
// clamps outside it.
TEST(AabbGeometry, FloorCellCases) {
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    const std::pair<double, std::int32_t> cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.999999, 0},
        {-1e-300, -1},
        {-0.5, -1},
        {-1.0, -1},
        {-1.0000001, -2},
        {63.99999999999999, 63},
        {-29999999.7, -30000000},
        {2147483646.5, 2147483646},
        {2147483647.0, hi},
        {-2147483646.5, -2147483647},
        {-2147483647.0, -2147483647},
        {-2147483647.5, lo},
        {1e300, hi},
        {-kInf, lo},
        {kInf, hi},
        {kNaN, 0},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(floor_cell(v), want) << v;
    for (double v = -3.0; v <= 3.0; v += 0.0625)
        EXPECT_EQ(floor_cell(v), static_cast<std::int32_t>(std::floor(v))) << v;
}

TEST(AabbGeometry, ClosestPointCases) {
    struct Case {
        Aabb box;
        Vec3 p;
        Vec3 want;
    };
    const Case cases[] = {
        {kUnit, {0.5, 0.25, 0.75}, {0.5, 0.25, 0.75}},
        {kUnit, {2, -1, 0.5}, {1, 0, 0.5}},
        {kUnit, {kNaN, 0.5, 0.5}, {0, 0.5, 0.5}},
        {{1, 0, 0, 0, 1, 1}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},
        {{1, 0, 0, 0, 1, 1}, {3, 0.5, 0.5}, {1, 0.5, 0.5}},
        {{-kInf, 0, 0, 2, 1, 1}, {0.5, 0.5, 0.5}, {2, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        const Vec3 got = c.box.closest_point(c.p.x, c.p.y, c.p.z);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.z, c.want.z);
    }
    EXPECT_DOUBLE_EQ(kUnit.distance_to_point(4, 5, 0.5), 5.0);
    EXPECT_EQ(kUnit.distance_to_point(0.5, 0.5, 0.5), 0.0);
}

TEST(AabbGeometry, RayIntersectsCases) {
    struct Case {
        Vec3 o, d;
        double max_t;
        bool want;
    };
    const Case cases[] = {
        {{0, 1, 0.5}, {0, 1, 0}, 0.0, true},          // on a face, max_t 0
        {{0.5, 0.5, 0.5}, {1, 0, 0}, -1.0, false},    // negative max_t even from inside
        {{0.5, 0.5, 0.5}, {1, 0, 0}, -0.0, true},     // -0.0 accepted
        {{-1, 0.5, 0.5}, {1, 1e-13, 0}, 5.0, true},   // tiny component is parallel
        {{-1, 1.5, 0.5}, {1, 1e-13, 0}, 5.0, false},  // parallel outside the slab
        {{-1, 0.5, 0.5}, {1, 0, 0}, 0.5, false},      // too short
        {{-1, 0.5, 0.5}, {-1, 0, 0}, 5.0, false},     // pointing away
        {{kNaN, 0, 0}, {1, 0, 0}, 5.0, false},       {{-1, 0.5, 0.5}, {1, 0, 0}, kInf, false},
    };
    for (const Case& c : cases) EXPECT_EQ(kUnit.ray_intersects(c.o, c.d, c.max_t), c.want);
}

TEST(AabbGeometry, RayHitFaceCases) {
    auto hit = kUnit.ray_hit_face({0.5, 2, 0.5}, {0, -1, 0}, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->t, 1.0);
    EXPECT_EQ(hit->face, 1);
    // Along an edge plane counts as touching.
    hit = kUnit.ray_hit_face({-1, 1, 0.5}, {1, 0, 0}, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->face, 4);
    // From inside with a direction below the parallel threshold: nearest face.
    hit = kUnit.ray_hit_face({0.5, 0.9, 0.5}, {1e-13, 0, 0}, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->t, 0.0);
    EXPECT_EQ(hit->face, 1);
    // Two axes entering at the same t keep the earlier axis.
    hit = kUnit.ray_hit_face({-1, -1, 0.5}, {1, 1, 0}, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->face, 4);
    // From inside: the face behind the origin.
    hit = kUnit.ray_hit_face({0.5, 0.5, 0.5}, {0, 1, 0}, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->t, 0.0);
    EXPECT_EQ(hit->face, 0);
    EXPECT_FALSE((Aabb{1, 0, 0, 0, 1, 1}.ray_hit_face({-1, 0.5, 0.5}, {1, 0, 0}, 5)));
    EXPECT_FALSE(kUnit.ray_hit_face({-1, 0.5, 0.5}, {1, 0, 0}, 0.5));
    EXPECT_EQ(kUnit.closest_face_from_inside(0.5, 0.5, 0.5), 0);
    EXPECT_EQ(kUnit.closest_face_from_inside(0.5, 0.5, 0.95), 3);
    EXPECT_EQ(kUnit.closest_face_from_inside(0.5, kNaN, 0.5), 2);
}

TEST(AabbGeometry, SweepClipsWithMargin) {
    const Aabb wall{1, 0, 0, 2, 1, 1};
    const std::vector<Aabb> walls{wall};
    struct Case {
        double max_x;  // moving box's max x
        double dx;
        double want;
    };
    const Case cases[] = {
        {1.0, 0.5, 0.0},          // touching
        {1.0 - 5e-8, 0.5, 5e-8},  // 5e-8 short
        {1.0 + 5e-8, 0.5, 0.0},   // 5e-8 inside: stopped, not pushed back
        {0.5, 0.3, 0.3},          // free
        {0.5, 0.0, 0.0},          // zero skips
    };
    for (const Case& c : cases) {
        const Aabb m{c.max_x - 0.6, 0, 0.2, c.max_x, 0.9, 0.8};
        const auto s = aabb::sweep_horizontal(m, c.dx, 0, false, walls);
        EXPECT_NEAR(s.dx, c.want, 1e-15) << c.max_x;
    }
    // Overlap on another axis below the margin does not block.
    const Aabb grazing{0.4, 0, 1.0 - 5e-8, 1.0, 0.9, 1.6};
    EXPECT_EQ(aabb::sweep_horizontal(grazing, 0.5, 0, false, walls).dx, 0.5);
    EXPECT_TRUE(std::isnan(aabb::clip_axis(0, kNaN, grazing, walls)));
}

TEST(AabbGeometry, StepOntoSlabPerGeneration) {
    // A player on a full block touching a bottom slab ahead in +x.
    const std::vector<Aabb> boxes{
        {0, 63, 0, 1, 64, 1}, {1, 63, 0, 2, 64, 1}, {1, 64, 0, 2, 64.5, 1}};
    const Aabb player{0.4, 64, 0.2, 1.0, 65.8, 0.8};
    for (int protocol : {47, 477}) {
        const auto r = aabb::resolve_entity_collision_versioned(player, 0.3, -0.0784, 0, 0.6, true,
                                                                boxes, protocol);
        EXPECT_TRUE(r.stepped) << protocol;
        EXPECT_DOUBLE_EQ(r.dx, 0.3);
        EXPECT_NEAR(r.dy, 0.5, 1e-12);
        EXPECT_FALSE(r.collided_x);
        EXPECT_TRUE(r.collided_y);
        EXPECT_TRUE(r.on_ground);
        // A jump's rise steps up onto the slab too, but ends in the air.
        const auto jump = aabb::resolve_entity_collision_versioned(player, 0.3, 0.42, 0, 0.6, true,
                                                                   boxes, protocol);
        EXPECT_TRUE(jump.stepped) << protocol;
        EXPECT_NEAR(jump.dy, 0.5, 1e-12);
        EXPECT_TRUE(jump.collided_y);
        EXPECT_FALSE(jump.on_ground) << protocol;
    }
    // No step when step height is 0, or airborne and not landing.
    auto r =
        aabb::resolve_entity_collision_versioned(player, 0.3, -0.0784, 0, 0.0, true, boxes, 47);
    EXPECT_FALSE(r.stepped);
    EXPECT_TRUE(r.collided_x);
    const Aabb flying = player.offset(0, 0.2, 0);
    r = aabb::resolve_entity_collision_versioned(flying, 0.3, 0.1, 0, 0.6, false, boxes, 47);
    EXPECT_FALSE(r.stepped);
}

TEST(AabbGeometry, SettleKeepsRequestedDyFromNewGeneration) {
    // A step over a 0.5 lip onto a ledge that ends: the settle falls freely back.
    const std::vector<Aabb> boxes{{1, 64, 0, 1.05, 64.5, 1}};
    const Aabb player{0.4, 64, 0.2, 1.0, 65.8, 0.8};
    const auto old_r =
        aabb::resolve_entity_collision_versioned(player, 0.8, -0.0784, 0, 0.6, true, boxes, 47);
    ASSERT_TRUE(old_r.stepped);
    EXPECT_EQ(old_r.dy, 0.0);
    const auto new_r =
        aabb::resolve_entity_collision_versioned(player, 0.8, -0.0784, 0, 0.6, true, boxes, 477);
    ASSERT_TRUE(new_r.stepped);
    EXPECT_EQ(new_r.dy, -0.0784);
}

TEST(AabbGeometry, AxisOrderFollowsGeneration) {
    // A corner block: x first slides along z, z first stops on z.
    const std::vector<Aabb> boxes{{1, 0, 1, 2, 1, 2}};
    const Aabb m{0.4, 0, 0.4, 1.0, 0.9, 1.0};
    const auto old_r =
        aabb::resolve_entity_collision_versioned(m, 0.1, 0, 0.3, 0, false, boxes, 47);
    const auto new_r =
        aabb::resolve_entity_collision_versioned(m, 0.1, 0, 0.3, 0, false, boxes, 477);
    EXPECT_DOUBLE_EQ(old_r.dx, 0.1);
    EXPECT_DOUBLE_EQ(old_r.dz, 0.0);
    EXPECT_DOUBLE_EQ(new_r.dz, 0.3);
    EXPECT_DOUBLE_EQ(new_r.dx, 0.0);
}

TEST(AabbGeometry, VoxelWalkCases) {
    std::vector<types::BlockPos> seen;
    auto record = [&](const types::BlockPos& p) {
        seen.push_back(p);
        return false;
    };
    EXPECT_TRUE(aabb::dda_segment_clear({0.5, 0.5, 0.5}, {3.5, 0.5, 0.5}, std::nullopt, record));
    ASSERT_EQ(seen.size(), 4U);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)].x, i);
    seen.clear();
    EXPECT_TRUE(aabb::dda_segment_clear({0.5, 0.5, 0.5}, {3.5, 0.5, 0.5}, types::BlockPos{2, 0, 0},
                                        record));
    EXPECT_EQ(seen.size(), 2U);
    seen.clear();
    EXPECT_FALSE(aabb::dda_segment_clear({0.5, 0.5, 0.5}, {70.5, 0.5, 0.5}, std::nullopt, record));
    EXPECT_EQ(seen.size(), 64U);
    EXPECT_FALSE(
        aabb::dda_segment_clear({3.0e7 + 1, 0.5, 0.5}, {0.5, 0.5, 0.5}, std::nullopt, record));
    EXPECT_FALSE(aabb::dda_segment_clear({0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, std::nullopt,
                                         [](const types::BlockPos&) { return true; }));
    EXPECT_TRUE(aabb::dda_segment_clear({0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, std::nullopt, record));
    // The end cell is the pulled-back end: a segment ending exactly on a boundary stops before it.
    seen.clear();
    EXPECT_TRUE(aabb::dda_segment_clear({0.5, 0.5, 0.5}, {2.0, 0.5, 0.5}, std::nullopt, record));
    EXPECT_EQ(seen.size(), 2U);
}

}  // namespace
}  // namespace orvane::anticheat
