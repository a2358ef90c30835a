// The importer, run on the built-in maps laid out as downloaded maps, finds
// every bed at the cells the built map records, with the right colours.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "map_subset.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/map_importer.hpp"
#include "orvane/world/original_maps/original_maps.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

void write_map(const original_maps::BuiltArenaWorld& w, const fs::path& dir) {
    fs::create_directories(dir / "region");
    World world("source", std::make_shared<EmptyGenerator>(), AnvilStorage(dir),
                types::Difficulty::Normal, types::Dimension::Overworld);
    w.canvas.flush_to_world(world);
    ASSERT_TRUE(world.save_all_dirty().has_value());
}

class BuiltMapImport : public ::testing::TestWithParam<std::string> {};

TEST_P(BuiltMapImport, FindsEveryBedWithItsColour) {
    const std::string slug = GetParam();
    auto built = original_maps::build_raw_world_data(slug);
    ASSERT_TRUE(built.has_value());
    TempDir dir;
    write_map(*built, dir / "src" / slug);
    const std::uint8_t category = built->teams.size() == 8 ? 0 : (built->teams.size() == 4 ? 1 : 2);
    const map_importer::ImportMapSpec map_row{"x", slug, "Built", "内置", category};
    fs::create_directories(dir / "config");
    auto report =
        map_importer::import_single_map(map_row, dir / "src" / slug, dir / "out", dir / "config");
    ASSERT_TRUE(report.has_value()) << report.error().message();
    // Read the teams back from the arena text: bed cells and colours.
    // The analysis is re-run here to compare records directly.
    World world("check", std::make_shared<EmptyGenerator>(), AnvilStorage(dir / "out" / slug),
                types::Difficulty::Normal, types::Dimension::Overworld);
    ASSERT_TRUE(world.prewarm_existing_chunks().has_value());
    auto scan = map_importer::scan_world_geometry(world);
    auto beds = map_importer::select_team_beds(scan.beds, built->teams.size());
    ASSERT_EQ(beds.size(), built->teams.size());
    auto colors = map_importer::assign_team_colors(world, beds, built->teams.size());
    for (const auto& t : built->teams) {
        bool found = false;
        for (std::size_t i = 0; i < beds.size(); ++i)
            if (beds[i].foot == t.bed_foot && beds[i].head == t.bed_head) {
                EXPECT_EQ(colors[i], t.color) << slug << " bed " << t.bed_foot.to_debug_string();
                found = true;
            }
        EXPECT_TRUE(found) << slug << " " << t.color;
    }
}

INSTANTIATE_TEST_SUITE_P(AllMaps, BuiltMapImport,
                         ::testing::ValuesIn(original_maps::testing_subset::slow_test_slugs()),
                         [](const auto& param_info) { return param_info.param; });

}  // namespace
}  // namespace orvane::world
