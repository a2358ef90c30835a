// The legacy skin-view sight test, its opaque-block rays and the legacy
// scoreboard text cutter.
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "orvane/server/tracking/npc_view.hpp"

namespace orvane::server {
namespace {

using types::BlockPos;
using types::Location;

// Blocks set per cell; every other cell is air in a loaded chunk.
BlockQuery blocks_of(std::set<std::tuple<int, int, int>> cells, std::uint16_t id) {
    return [cells = std::move(cells), id](const BlockPos& p) -> std::optional<std::uint16_t> {
        if (cells.contains({p.x, p.y, p.z})) return static_cast<std::uint16_t>(id << 4);
        return std::uint16_t{0};
    };
}

// A wall across x = 5 covering the given heights.
std::set<std::tuple<int, int, int>> wall(std::initializer_list<int> heights) {
    std::set<std::tuple<int, int, int>> cells;
    for (int y : heights)
        for (int z = -3; z <= 3; ++z) cells.insert({5, y, z});
    return cells;
}

// Viewer at the origin looking towards +x (yaw -90), NPC 10 blocks ahead.
const Location kViewer{0.5, 64, 0.5, -90, 0, true};
const Location kNpc{10.5, 64, 0.5, 0, 0, true};

TEST(NpcSight, DistanceAndFacing) {
    EXPECT_TRUE(is_npc_in_legacy_skin_view(kViewer, kNpc, static_cast<const BlockQuery*>(nullptr)));
    const Location behind{-9.5, 64, 0.5, 0, 0, true};
    EXPECT_FALSE(
        is_npc_in_legacy_skin_view(kViewer, behind, static_cast<const BlockQuery*>(nullptr)));
    const Location close_behind{-1.5, 64, 0.5, 0, 0, true};
    EXPECT_TRUE(
        is_npc_in_legacy_skin_view(kViewer, close_behind, static_cast<const BlockQuery*>(nullptr)));
    const Location far{40.5, 64, 0.5, 0, 0, true};
    EXPECT_FALSE(is_npc_in_legacy_skin_view(kViewer, far, static_cast<const BlockQuery*>(nullptr)));
    const Location nan{std::numeric_limits<double>::quiet_NaN(), 64, 0, 0, 0, true};
    EXPECT_FALSE(is_npc_in_legacy_skin_view(kViewer, nan, static_cast<const BlockQuery*>(nullptr)));
}

TEST(NpcSight, RaysThroughWalls) {
    const auto glass = blocks_of(wall({63, 64, 65, 66}), 102);
    EXPECT_TRUE(is_npc_in_legacy_skin_view(kViewer, kNpc, &glass));
    const auto stone = blocks_of(wall({63, 64, 65, 66}), 1);
    EXPECT_FALSE(is_npc_in_legacy_skin_view(kViewer, kNpc, &stone));
    // Looking down at an NPC below: a block that covers only the lower ray does not hide it.
    const Location above{0.5, 68, 0.5, -90, 35, true};
    const Location below{6.5, 64, 0.5, 0, 0, true};
    const auto low_only = blocks_of({{5, 65, 0}}, 1);
    EXPECT_TRUE(ray_blocked_by_opaque_block(low_only, {0.5, 69.62, 0.5}, {6.5, 65.0, 0.5}));
    EXPECT_FALSE(ray_blocked_by_opaque_block(low_only, {0.5, 69.62, 0.5}, {6.5, 65.6, 0.5}));
    EXPECT_TRUE(is_npc_in_legacy_skin_view(above, below, &low_only));
    const auto both = blocks_of(wall({60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70}), 1);
    EXPECT_FALSE(is_npc_in_legacy_skin_view(above, below, &both));
}

TEST(NpcSight, RayIgnoresUnloadedAndEndCells) {
    const BlockQuery unloaded = [](const BlockPos&) { return std::optional<std::uint16_t>(); };
    EXPECT_FALSE(ray_blocked_by_opaque_block(unloaded, {0, 0, 0}, {10, 0, 0}));
    // Only the start and end cells are stone: they are never examined.
    const auto ends = blocks_of({{0, 0, 0}, {9, 0, 0}}, 1);
    EXPECT_FALSE(ray_blocked_by_opaque_block(ends, {0.5, 0.5, 0.5}, {9.5, 0.5, 0.5}));
    const auto short_ray = blocks_of({{0, 0, 0}, {1, 0, 0}}, 1);
    EXPECT_FALSE(ray_blocked_by_opaque_block(short_ray, {0.5, 0.5, 0.5}, {1.2, 0.5, 0.5}));
}

TEST(NpcSight, OpaqueIds) {
    for (std::uint32_t id : {1U, 7U, 17U, 89U, 181U, 198U, 4000U})
        EXPECT_TRUE(is_sight_opaque_block_id(id)) << id;
    for (std::uint32_t id : {0U, 6U, 20U, 102U, 160U, 182U, 183U, 197U})
        EXPECT_FALSE(is_sight_opaque_block_id(id)) << id;
}

TEST(LegacyScoreboardText, CutsWholeCharactersAndTrailingSectionSigns) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string want;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"ab\xC2\xA7", 3, "ab\xC2\xA7"},  // fits: unchanged
        {"ab\xC2\xA7\xC2\xA7"
         "c",
         4, "ab"},  // cut ends with two section signs
        {"a\xF0\x9F\x98\x80"
         "b",
         2, "a"},  // never splits a pair
        {"a\xF0\x9F\x98\x80"
         "b",
         3, "a\xF0\x9F\x98\x80"},
        {"\xC2\xA7"
         "abc",
         1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clamp_legacy_scoreboard_str(c.text, c.max), c.want) << c.text;
}

}  // namespace
}  // namespace orvane::server
