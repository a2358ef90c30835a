// Finalization, the waiting lobby, the slug table and emptying region folders.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/map_builder.hpp"
#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::original_maps {
namespace {

namespace fs = std::filesystem;

// Exercises the last steps of a map build: finalization, the lobby drawing, the slug table and the
// emptying of a region folder. The finalize tests draw a few blocks, hand the canvas over by move,
// and read back the heights, bounds and spectator point derived from them. Here one block marks
// the lowest and one the highest level. The folder tests work on real files inside a temporary
// directory.
BuiltArenaWorld finalize_with(std::int32_t low_y, std::int32_t high_y) {
    MapCanvas c(1);
    c.set(0, low_y, 40, 16);
    c.set(5, high_y, 40, 16);
    return finalize_arena_world_at_mid("t", std::move(c), 64, 0, 0, {}, {}, {}, 7, 14, 98 << 4,
                                       false, 9, 11, 5.4);
}

TEST(Finalize, LobbyVoidAndBounds) {
    struct Case {
        std::int32_t low, high;
        double lobby_point, void_y;
        std::int32_t bounds_min_y, bounds_max_y;
    };
    // The numbers fit these rules: the lobby floor is the highest block plus 18, held between 115
    // and 145, and the lobby point is one above it. A top of 110 gives 128 and 129; a top of 140
    // would give 158 but stops at 145. The void is the lowest block minus 14, held between 20 and
    // 42, so 30 gives 20 and 60 gives 42. The bounds lie 12 below the void and 6 below the lobby
    // point.
    for (const Case& c : {Case{40, 90, 116, 26, 14, 110}, Case{40, 110, 129, 26, 14, 123},
                          Case{30, 140, 146, 20, 8, 140}, Case{60, 100, 119, 42, 30, 113}}) {
        const auto w = finalize_with(c.low, c.high);
        EXPECT_EQ(w.waiting_lobby, (Point3{0.5, c.lobby_point, 0.5})) << c.high;
        EXPECT_EQ(w.void_y, c.void_y) << c.low;
        EXPECT_EQ(w.bounds_min.y, c.bounds_min_y);
        EXPECT_EQ(w.bounds_max.y, c.bounds_max_y);
        EXPECT_EQ(w.min_island_y, c.low);  // taken before the lobby is drawn
        EXPECT_EQ(w.max_arena_y, c.high);
        // Blocks sit at x 0 and 5 and at z 40, so a margin of 18 gives -18 and 58. The lobby
        // around the centre does not widen the bounds.
        EXPECT_EQ(w.bounds_min.x, -18);
        EXPECT_EQ(w.bounds_max.z, 58);
    }
}

TEST(Finalize, SpectatorSpawn) {
    const auto open = finalize_with(40, 90);
    EXPECT_EQ(open.spectator_spawn.x, 0.5);
    EXPECT_EQ(open.spectator_spawn.y, 88);  // min(64 + 24, 115 - 8)
    EXPECT_EQ(open.spectator_spawn.z, -27.5);
    // Yaw 0 looks along +z, from z -27.5 towards the middle. The exact comparison of the pitch
    // relies on it being stored with one decimal.
    EXPECT_EQ(open.spectator_spawn.yaw, 0.0F);
    EXPECT_EQ(open.spectator_spawn.pitch, 34.2F);
    MapCanvas c(1);
    // The top at 137 also pushes the lobby to its cap: 137 + 18 is 155, held to 145.
    c.fill(-2, 60, -30, 2, 137, -26, 16);  // every tested height blocked
    c.set(0, 40, 0, 16);
    const auto blocked = finalize_arena_world_at_mid("t", std::move(c), 64, 0, 0, {}, {}, {}, 7, 14,
                                                     98 << 4, false, 9, 11, 5.4);
    // Lobby at 145: the search starts at 88 and takes the first candidate reaching 138 untested.
    EXPECT_EQ(blocked.spectator_spawn.y, 138);
}

TEST(WaitingLobby, Composition) {
    MapCanvas c(1);
    primitives::build_waiting_lobby(c, 120, 10, 3, 11, 98 << 4);
    std::map<BlockState, int> floor;
    for (int x = -10; x <= 10; ++x)
        for (int z = -10; z <= 10; ++z) ++floor[c.get(x, 120, z)];
    // Radius 10 gives 21 x 21 = 441 floor cells, and the four counts add up to 441, so no cell is
    // empty or of another kind. The rim has 80 cells: 4 corner lamps and 76 of the given block.
    // The two glass colours are checked as a sum, leaving their split open.
    EXPECT_EQ(floor[169 << 4], 4);
    EXPECT_EQ(floor[98 << 4], 76);
    EXPECT_EQ(floor[155 << 4], 97);
    EXPECT_EQ(floor[(95 << 4) | 3] + floor[(95 << 4) | 11], 264);
    int carpets = 0;
    for (const auto& [p, s] : c.blocks()) carpets += (s == ((171 << 4) | 11)) ? 1 : 0;
    EXPECT_EQ(carpets, 20);
    EXPECT_EQ(c.get(3, 121, 3), 0);
    MapCanvas bare(1);
    primitives::build_waiting_lobby(bare, 120, 10, 3, 11, 0);
    // State 0 leaves out the rim and its upper edge, but the corner lamps remain.
    EXPECT_EQ(bare.get(10, 120, 0), 0);
    EXPECT_EQ(bare.get(10, 124, 0), 0);
    EXPECT_EQ(bare.get(10, 124, 10), 169 << 4);
}

TEST(SlugTable, OrderAndDispatch) {
    const auto slugs = map_builder::original_arena_slugs();
    // Must stop the test on failure, since front() and back() are undefined on an empty list.
    ASSERT_EQ(slugs.size(), 18u);
    EXPECT_EQ(slugs.front(), "sunspire");
    EXPECT_EQ(slugs.back(), "crimson_sanctum");
    for (const auto& map_row : original_world_rows()) {
        const std::size_t teams = map_row.teams;
        EXPECT_TRUE(teams == 2 || teams == 4 || teams == 8) << map_row.slug;
        EXPECT_FALSE(map_row.name.empty());
        EXPECT_FALSE(map_row.alt_name.empty());
    }
}

TEST(ClearRegionDir, OnlyMcaFilesGo) {
    testkit::TempDir dir;
    fs::create_directories(dir / "region" / "r.1.1.mca");  // a folder keeps its place
    // Only the exact lower-case extension counts. The test needs a case-sensitive file system, as
    // r.0.0.mca and r.0.0.MCA must be two files. Each temporary stream closes its file at the end
    // of the statement, before the folder is cleared.
    for (const char* f : {"r.0.0.mca", "r.-1.2.mca", "r.0.0.mcr", "r.0.0.MCA"})
        std::ofstream(dir / "region" / f) << "x";
    std::ofstream(dir / "level.dat") << "x";
    ASSERT_TRUE(clear_region_dir(dir.path()).has_value());
    EXPECT_FALSE(fs::exists(dir / "region" / "r.0.0.mca"));
    EXPECT_FALSE(fs::exists(dir / "region" / "r.-1.2.mca"));
    EXPECT_TRUE(fs::exists(dir / "region" / "r.0.0.mcr"));
    EXPECT_TRUE(fs::exists(dir / "region" / "r.0.0.MCA"));
    EXPECT_TRUE(fs::exists(dir / "region" / "r.1.1.mca"));
    EXPECT_TRUE(fs::exists(dir / "level.dat"));
    // A missing folder counts as already empty, not as an error.
    EXPECT_TRUE(clear_region_dir(dir / "missing").has_value());
}

TEST(ClearRegionDir, NeverFollowsALinkedRegionFolder) {
    testkit::TempDir dir;
    fs::create_directories(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "r.0.0.mca") << "x";
    fs::create_directories(dir / "map");
    fs::create_directory_symlink(dir / "elsewhere", dir / "map" / "region");
    // The call succeeds and leaves the link's target alone; following it would delete region files
    // outside the map folder.
    ASSERT_TRUE(clear_region_dir(dir / "map").has_value());
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "r.0.0.mca"));
}

}  // namespace
}  // namespace orvane::world::original_maps
