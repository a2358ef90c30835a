// Bridge metrics and the cross-map diversity check.
#include <gtest/gtest.h>

#include <cmath>

#include "test_theme.hpp"

namespace orvane::world::original_maps {
namespace {

using testing::build_test_theme;

// Measures gaps between hand-drawn islands with compute_exact_bridge_metrics, then compares whole
// maps for likeness with validate_cross_world_diversity and voxel_iou. The bridge tests start from
// this bare world, draw flat strips at mid_y, and place teams and generators as anchors from which
// the islands are looked up. The diversity tests use the small test map or tiny voxel sets
// instead.
BuiltArenaWorld islands() {
    BuiltArenaWorld w;
    w.slug = "bridges";
    w.mid_y = 64;
    return w;
}
// Both ends of a range are included, so the strip 35 to 40 starts exactly at column 35. A block
// state is the id shifted left by four, with the metadata in the low four bits.
void strip(MapCanvas& c, int x0, int x1, int z0, int z1, int y = 64) {
    c.fill(x0, y, z0, x1, y, z1, 1 << 4);
}
BuiltTeam team_at(std::int32_t x, std::int32_t z, std::string_view color) {
    BuiltTeam t;
    t.color = color;
    t.origin_x = x;
    t.origin_z = z;
    return t;
}

TEST(Bridges, EdgeToEdgeDistances) {
    auto w = islands();
    strip(w.canvas, -5, 5, -5, 5);   // the middle
    strip(w.canvas, 35, 40, -2, 2);  // a team 30 columns from the middle's edge
    strip(w.canvas, 20, 22, 10, 12);
    strip(w.canvas, -40, -35, -2, 2);
    w.teams = {team_at(37, 0, "red"), team_at(-37, 0, "blue")};
    w.diamond_generators = {{21.5, 65, 11.5}};
    w.canvas.set(0, 67, 50, 1 << 4);   // above the band: no island
    w.canvas.set(0, 64, 60, 50 << 4);  // a torch: not solid
    auto m = compute_exact_bridge_metrics(w);
    ASSERT_TRUE(m.has_value()) << m.error().message();
    // Gaps run between nearest edge columns. Red starts at 35 and the middle ends at 5, giving 30;
    // red and blue face each other at 35 and -35, giving 70. The diamond corner (20,10) is 15 and
    // 5 from the middle's corner (5,5). From (22,10) to red's (35,2) is 13 and 8, from (20,10) to
    // blue's (-35,2) is 55 and 8.
    EXPECT_EQ(m->team_mid_min, 30.0);
    EXPECT_EQ(m->team_mid_max, 30.0);
    EXPECT_EQ(m->neighbor_min, 70.0);
    EXPECT_DOUBLE_EQ(m->dia_mid_min, std::sqrt(15.0 * 15 + 5 * 5));
    EXPECT_DOUBLE_EQ(m->team_dia_min, std::sqrt(13.0 * 13 + 8 * 8));
    EXPECT_DOUBLE_EQ(m->team_dia_max, std::sqrt(55.0 * 55 + 8 * 8));
}

TEST(Bridges, CornersDoNotJoinAndAnchorsSearchNearby) {
    auto w = islands();
    strip(w.canvas, 0, 0, 0, 0);
    strip(w.canvas, 1, 1, 1, 1);
    w.teams = {team_at(5, 1, "red")};  // 4 columns from its island
    auto m = compute_exact_bridge_metrics(w);
    ASSERT_TRUE(m.has_value());
    // Were diagonal neighbours joined, team and middle would share one island and the gap would
    // not be the square root of 2.
    EXPECT_DOUBLE_EQ(m->team_mid_min, std::sqrt(2.0));
    // With no pair to measure, a minimum stays infinite and a maximum stays 0, so callers must
    // expect infinity here.
    EXPECT_TRUE(std::isinf(m->neighbor_min));
    EXPECT_TRUE(std::isinf(m->team_dia_min));
    EXPECT_EQ(m->dia_mid_max, 0.0);
    w.teams = {team_at(8, 1, "red")};  // 7 columns away along x
    auto far = compute_exact_bridge_metrics(w);
    ASSERT_FALSE(far.has_value());
    EXPECT_EQ(far.error().message(),
              "corrupt Anvil region data: [bridges] island component not found near (8,1) for red");
    // Red's anchor still has no island, yet the error names mid: the middle is looked up before
    // the teams.
    w.mid_x = 100;
    auto mid = compute_exact_bridge_metrics(w);
    EXPECT_EQ(
        mid.error().message(),
        "corrupt Anvil region data: [bridges] island component not found near (100,0) for mid");
}

TEST(Diversity, ReskinsFail) {
    const auto a = build_test_theme();
    auto b = build_test_theme();
    // A new slug alone does not make a new map: the voxels are identical, so both overlaps are
    // 1.000. Both violations are listed together, and the summary is filled although the check
    // fails.
    b.slug = "test_copy";
    std::vector<BuiltArenaWorld> worlds;
    worlds.push_back(build_test_theme());
    worlds.push_back(std::move(b));
    std::string summary;
    auto r = validate_cross_world_diversity(worlds, &summary);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "corrupt Anvil region data: Anti-reskin IoU violations:\n"
              "    * BaseArch3D IoU test_keep vs test_copy = 1.000 (> 0.45)\n"
              "    * DiaArch3D IoU test_keep vs test_copy = 1.000 (> 0.50)");
    EXPECT_EQ(summary,
              "Diversity [2T]: max BaseArch3D IoU = 1.000 (test_keep vs test_copy) | max DiaArch3D "
              "IoU = 1.000 "
              "(test_keep vs test_copy)\n");
    EXPECT_EQ(extract_base_arch_voxels(a).size(), extract_base_arch_voxels(worlds[0]).size());
}

TEST(Diversity, IouAndTurns) {
    VoxelSet a{{1, 1, 0}, {2, 1, 0}}, b{{0, 1, 1}, {0, 1, 2}};
    EXPECT_EQ(voxel_iou(a, b), 0.0);
    EXPECT_EQ(voxel_iou_rot_max(a, b), 1.0);  // a quarter turn of b is a
    // Two empty sets have an empty union; the result is defined as 0 rather than 0/0.
    EXPECT_EQ(voxel_iou(VoxelSet{}, VoxelSet{}), 0.0);
    VoxelSet c{{1, 1, 0}, {5, 5, 5}};
    // One shared voxel out of three distinct ones.
    EXPECT_DOUBLE_EQ(voxel_iou(a, c), 1.0 / 3.0);
    std::string summary;
    std::vector<BuiltArenaWorld> single;
    single.push_back(build_test_theme());
    // A lone map has no partner to compare with, so it passes and writes no summary.
    EXPECT_TRUE(validate_cross_world_diversity(single, &summary).has_value());
    EXPECT_EQ(summary, "");
}

}  // namespace
}  // namespace orvane::world::original_maps
