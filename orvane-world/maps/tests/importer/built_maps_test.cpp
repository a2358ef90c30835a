// The importer, run on the built-in maps laid out as downloaded maps, finds
// every bed at the cells the built map records, with the right colours.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "map_subset.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/map_importer.hpp"
#include "orvane/world/original_maps/original_maps.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

// Writes generated maps whose bed cells and colours are known to disk as source worlds, imports
// them and compares what the importer finds with those records. write_map is the shared first
// step, so a source is saved before an import opens its folder. One test imports a single map and
// repeats the bed analysis on the world the importer wrote. The other lays out several maps below
// a downloads root, runs the whole driver and compares the beds through arena files, so it also
// covers the text that is written out.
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
    // Eight teams give category 0, four give 1 and any other count 2, so a two-team map is
    // imported as category 2.
    const std::uint8_t category = built->teams.size() == 8 ? 0 : (built->teams.size() == 4 ? 1 : 2);
    // The source directory goes to import_single_map as its own argument, so the path in the row's
    // first field needs no matching folder here.
    const map_importer::ImportMapSpec map_row{"x", slug, "Built", "内置", category};
    fs::create_directories(dir / "config");
    auto report =
        map_importer::import_single_map(map_row, dir / "src" / slug, dir / "out", dir / "config");
    ASSERT_TRUE(report.has_value()) << report.error().message();
    // Read the teams back from the arena text: bed cells and colours.
    // The analysis is re-run here to compare records directly.
    World world("check", std::make_shared<EmptyGenerator>(), AnvilStorage(dir / "out" / slug),
                types::Difficulty::Normal, types::Dimension::Overworld);
    // The world is opened afresh from the importer's output folder, so its stored chunks are
    // brought in before the scan reads blocks.
    ASSERT_TRUE(world.prewarm_existing_chunks().has_value());
    auto scan = map_importer::scan_world_geometry(world);
    auto beds = map_importer::select_team_beds(scan.beds, built->teams.size());
    // Checked before the colours are used: the loop below reads colors[i] for the bed at index i,
    // so both lists have to run in parallel.
    ASSERT_EQ(beds.size(), built->teams.size());
    auto colors = map_importer::assign_team_colors(world, beds, built->teams.size());
    for (const auto& t : built->teams) {
        bool found = false;
        // The selection may return beds in another order than the built map's teams, so each team
        // is looked up by its cells. Foot and head must both match, so a bed found the wrong way
        // round counts as missing.
        for (std::size_t i = 0; i < beds.size(); ++i)
            if (beds[i].foot == t.bed_foot && beds[i].head == t.bed_head) {
                EXPECT_EQ(colors[i], t.color) << slug << " bed " << t.bed_foot.to_debug_string();
                found = true;
            }
        EXPECT_TRUE(found) << slug << " " << t.color;
    }
}

// The folder of a category in the downloads, as the map table names it.
std::string category_folder(std::uint8_t category) {
    for (const auto& row : map_importer::import_maps()) {
        if (row.category != category) continue;
        const std::string_view subdir = row.source_subdir;
        // Keeps the part before the first slash: "solos and doubles/Acropolis" gives "solos and
        // doubles". Without a slash, find returns npos and the whole string is kept.
        return std::string(subdir.substr(0, subdir.find('/')));
    }
    // Reached when no table row has the category.
    return "maps";
}

using Bed = std::tuple<int, dizeraz_api::Vec3Config, dizeraz_api::Vec3Config>;

// Compares the colour number alone, which gives a fixed order as long as a colour occurs once per
// arena file.
bool bed_order(const Bed& a, const Bed& b) {
    return std::get<0>(a) < std::get<0>(b);
}

// The built maps laid out as downloads (<root>/<category>/<Map>/region) and
// imported by the driver: every arena file it writes puts each team's bed on
// the cells of the built map's own arena file, with the same colour.
TEST(BuiltMapDownloads, TheDriverPutsEveryBedOnTheArenaFilesCells) {
    TempDir dir;
    const auto slugs = original_maps::testing_subset::slow_test_slugs();
    std::vector<std::string> subdirs;
    // Reserving for every slug keeps the strings in place while rows are filled from
    // subdirs.back(). A row holding a view of a short string would dangle if the vector grew.
    subdirs.reserve(slugs.size());
    std::vector<map_importer::ImportMapSpec> rows;
    std::map<std::string,
             std::vector<std::tuple<int, dizeraz_api::Vec3Config, dizeraz_api::Vec3Config>>>
        built_beds;
    for (const auto& slug : slugs) {
        const auto* row = original_maps::find_original_world_row(slug);
        ASSERT_NE(row, nullptr) << slug;
        auto built = original_maps::build_raw_world_data(slug);
        ASSERT_TRUE(built.has_value()) << built.error().message();
        const std::uint8_t category = row->teams == 8 ? 0 : (row->teams == 4 ? 1 : 2);
        subdirs.push_back(fmt::format("{}/{}", category_folder(category), row->name));
        write_map(*built, dir / "downloads" / subdirs.back());
        rows.push_back({subdirs.back(), row->slug, row->name, row->alt_name, category});
        // One mode's file is enough as the reference, because the beds are expected on the same
        // cells in every mode of a map.
        const auto header = original_maps::arena_headers_for(*row).front();
        auto file = dizeraz_api::ArenaConfig::deserialize(
            original_maps::render_arena_toml(*row, header, *built));
        ASSERT_TRUE(file.has_value()) << slug << ": " << file.error().message();
        for (const auto& t : file->teams)
            built_beds[slug].emplace_back(t.color.to_u8(), t.bed_foot, t.bed_head);
    }
    // Both sides are sorted by colour, so the order of teams in a file does not matter.
    for (auto& [slug, beds] : built_beds) std::sort(beds.begin(), beds.end(), bed_order);
    fs::create_directories(dir / "config");
    // With import_one left empty the driver does the real import, whose arena files are read back
    // below.
    auto results = map_importer::import_all_maps_each(
        dir / "downloads", dir / "maps", dir / "config",
        {.maps = rows, .import_one = {}, .available_parallelism = {}});
    ASSERT_TRUE(results.has_value()) << results.error().message();
    ASSERT_EQ(results->size(), rows.size());
    std::size_t checked = 0;
    for (const auto& result : *results) {
        ASSERT_TRUE(result.has_value()) << result.error().message();
        // Without a file the inner loop would have nothing to compare for this map.
        ASSERT_FALSE(result->generated_configs.empty()) << result->slug;
        for (const auto& name : result->generated_configs) {
            auto file =
                dizeraz_api::ArenaConfig::deserialize(testkit::read_file(dir / "config" / name));
            ASSERT_TRUE(file.has_value()) << name << ": " << file.error().message();
            std::vector<Bed> beds;
            for (const auto& t : file->teams)
                beds.emplace_back(t.color.to_u8(), t.bed_foot, t.bed_head);
            std::sort(beds.begin(), beds.end(), bed_order);
            EXPECT_EQ(beds, built_beds[result->slug]) << name;
            ++checked;
        }
    }
    // Two modes for eight and four teams, one (4v4) for two.
    std::size_t files = 0;
    for (const auto& row : rows) files += row.category == 2 ? 1 : 2;
    // Proves that no mode was left out. One map each of eight, four and two teams would need 2 + 2
    // + 1 = 5 files.
    EXPECT_EQ(checked, files);
}

// The slug becomes the test's name suffix, so it must be unique and made of characters GoogleTest
// accepts in names.
INSTANTIATE_TEST_SUITE_P(AllMaps, BuiltMapImport,
                         ::testing::ValuesIn(original_maps::testing_subset::slow_test_slugs()),
                         [](const auto& param_info) { return param_info.param; });

}  // namespace
}  // namespace orvane::world
