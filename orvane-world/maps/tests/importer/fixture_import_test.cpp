// The import of fixture maps with known ground truth: beds and colours, forge,
// NPC and spawn points, generators, void and bounds, the files written, and
// one fixture for each fallback and region-file case. Some fixtures are
// written by prismarine-provider-anvil; outputs are read back by it and the
// arena files by the DizEraz arena reader and smol-toml.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "import_fixture.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/map_importer.hpp"

namespace orvane::world::map_importer {
namespace {

namespace fs = std::filesystem;
namespace dz = dizeraz_api;
using maps_test::Fixture;
using maps_test::FixtureOptions;
using maps_test::FixturePoint;
using nlohmann::json;

// The reverse of team_count_of: 8 teams give category 0, 4 give 1, and anything else falls to 2,
// so a mistyped team count silently imports as a two-team map.
std::uint8_t category_of(int teams) {
    return teams == 8 ? 0 : (teams == 4 ? 1 : 2);
}

// The slug names the output folder and the arena files, and the English name turns up in the
// bed-count errors the tests compare. The category sets how many beds the import expects, so teams
// must match the fixture's own option.
ImportMapSpec keep_import_request(int teams) {
    return {"fixtures/Orvane Keep", "orvane_keep", "Orvane Keep", "奥凡要塞", category_of(teams)};
}

// Each run has its own temporary folder, with source, maps and config side by side, so a test can
// hold two runs and compare them without one overwriting the other.
struct ImportRun {
    testkit::TempDir dir;
    fs::path map_dir() const { return dir / "src" / "Orvane Keep"; }
    fs::path maps() const { return dir / "maps"; }
    fs::path config() const { return dir / "config"; }
    fs::path out_region(std::string_view slug = "orvane_keep") const {
        return maps() / std::string(slug) / "region";
    }
    // Only the config folder is made here. The maps folder is left to the import, so a case that
    // needs something in the output beforehand has to create that folder itself.
    AnvilResult<ImportedMapReport> import(const ImportMapSpec& map_row) {
        fs::create_directories(config());
        return import_single_map(map_row, map_dir(), maps(), config());
    }
    // A file that does not parse is recorded as a failure, but the test goes on with a default
    // record, so the comparisons that follow may fail too. The first message is then the one to
    // read.
    dz::ArenaConfig arena(std::string_view file) const {
        auto read = dz::ArenaConfig::deserialize(testkit::read_file(config() / std::string(file)));
        EXPECT_TRUE(read.has_value()) << file << ": " << (read ? "" : read.error().message());
        return read.value_or(dz::ArenaConfig{});
    }
};

// The ASSERT only leaves this helper, not the test that called it. If the node script fails, the
// caller still runs its import on whatever was written.
void write_with_prismarine(const Fixture& fx, const fs::path& map_dir) {
    const auto r = testkit::run_node("maps-world.js", {"write", (map_dir / "region").string()},
                                     maps_test::fixture_layout_json(fx));
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// Straight-line distance over three axes, with yaw and pitch left out. One block off along one
// axis is 1.0, while one block off along two axes is about 1.41.
double distance(const dz::LocConfig& a, const FixturePoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Sorting makes the comparison independent of the order in the file. Duplicates are kept, so a
// generator listed twice still differs from the fixture, and coordinates must be exactly equal.
std::vector<std::tuple<double, double, double>> points_of(
    const std::vector<dz::GeneratorPointConfig>& points) {
    std::vector<std::tuple<double, double, double>> out;
    for (const auto& p : points) out.emplace_back(p.x, p.y, p.z);
    std::sort(out.begin(), out.end());
    return out;
}
// The same form for the fixture's points, so both sides can be handed to one EXPECT_EQ.
std::vector<std::tuple<double, double, double>> points_of(const std::vector<FixturePoint>& points) {
    std::vector<std::tuple<double, double, double>> out;
    for (const auto& p : points) out.emplace_back(p.x, p.y, p.z);
    std::sort(out.begin(), out.end());
    return out;
}

// Teams, generators, void and bounds of an arena file against the fixture.
void expect_truth(const Fixture& fx, const dz::ArenaConfig& a, bool check_generators = true) {
    // Equal counts are needed besides the lookup below: the loop walks the fixture's teams only,
    // so an additional team in the arena file would otherwise go unnoticed.
    ASSERT_EQ(a.teams.size(), fx.teams.size());
    for (const auto& t : fx.teams) {
        // Teams are paired by the exact bed foot cell and not by colour or index. A wrongly
        // detected colour then shows up as a colour mismatch on the right island.
        const auto it = std::find_if(a.teams.begin(), a.teams.end(), [&](const auto& at) {
            return at.bed_foot == dz::Vec3Config{t.bed_foot.x, t.bed_foot.y, t.bed_foot.z};
        });
        // Must stop here, because the lines below read through the iterator.
        ASSERT_NE(it, a.teams.end()) << t.bed_foot.to_debug_string();
        EXPECT_EQ(it->color.file_name(), t.color);
        EXPECT_EQ(it->bed_head, (dz::Vec3Config{t.bed_head.x, t.bed_head.y, t.bed_head.z}));
        // The spots may be up to one block off the fixture's, unlike the bed cells, which must
        // match exactly.
        EXPECT_LE(distance(it->spawn, t.spawn), 1.0) << t.color;
        EXPECT_LE(distance(it->forge, t.forge), 1.0) << t.color;
        EXPECT_LE(distance(it->shop_npc, t.shop_npc), 1.0) << t.color;
        EXPECT_LE(distance(it->upgrade_npc, t.upgrade_npc), 1.0) << t.color;
        // Yaws are rounded to one decimal in the arena text, which moves them by at most 0.05. The
        // difference is a plain one without wrapping, so -180 and 180 would count as far apart.
        EXPECT_NEAR(it->spawn.yaw, t.spawn_yaw, 0.1) << t.color;
    }
    // Colour order.
    for (std::size_t i = 1; i < a.teams.size(); ++i)
        EXPECT_LT(a.teams[i - 1].color.to_u8(), a.teams[i].color.to_u8());
    if (check_generators) {
        EXPECT_EQ(points_of(a.diamond_generators), points_of(fx.diamonds));
        EXPECT_EQ(points_of(a.emerald_generators), points_of(fx.emeralds));
    }
    const int L = fx.lowest_y;
    const int K = fx.options.y;
    // The void lies 24 below the map's level or 5 below its lowest block, whichever is lower, but
    // never under 5. With K = 64 and L = 40 that is min(40, 35) = 35; with L = 8 it is 3, raised
    // to 5.
    const double void_y = std::max(5, std::min(K - 24, L - 5));
    EXPECT_EQ(a.void_y, void_y);
    // The box reaches 20 blocks past the map sideways. Its bottom is 16 below the lowest block,
    // held at 0 or above and never above the void height: K = 64 and L = 60 give 44, lowered to
    // the void's 40.
    EXPECT_EQ(a.bounds_min, (dz::Vec3Config{fx.min_x - 20,
                                            std::min(std::max(L - 16, 0), static_cast<int>(void_y)),
                                            fx.min_z - 20}));
    // The lobby height is where players stand, so its floor is one cell lower: 116 gives 115.
    const int floor = static_cast<int>(a.waiting_lobby.y) - 1;
    // The top stays 3 below the lobby floor, which leaves the waiting lobby outside the playing
    // box. A floor of 115 gives 112.
    EXPECT_EQ(a.bounds_max,
              (dz::Vec3Config{fx.max_x + 20, std::min(floor - 3, 255), fx.max_z + 20}));
    // Half a block is added to reach the middle of the centre cell, so an unshifted map is centred
    // on 0.5 and not on 0.
    const double cx = fx.options.shift_x + 0.5, cz = fx.options.shift_z + 0.5;
    ASSERT_TRUE(a.spectator_spawn.has_value());
    EXPECT_EQ(a.spectator_spawn->x, cx);
    EXPECT_EQ(a.spectator_spawn->z, cz);
    // Spectators start 18 above the map's level or 6 below the lobby floor, whichever is higher.
    // With level 64 and floor 115 that is max(82, 109) = 109.
    EXPECT_EQ(a.spectator_spawn->y, std::max(fx.options.y + 18.0, floor - 6.0));
    // An uncovered glass layer serves as the lobby, and the standing spot may be up to one block
    // off centre on each axis. Without one, or with it covered, the lobby is the added platform:
    // exactly centred, with its floor at 115.
    if (fx.glass_floor && !fx.options.glass_covered) {
        EXPECT_EQ(a.waiting_lobby.y, *fx.glass_floor + 1);
        EXPECT_LE(std::abs(a.waiting_lobby.x - cx), 1.0);
        EXPECT_LE(std::abs(a.waiting_lobby.z - cz), 1.0);
    } else {
        EXPECT_EQ(a.waiting_lobby.x, cx);
        EXPECT_EQ(a.waiting_lobby.z, cz);
        EXPECT_EQ(a.waiting_lobby.y, 116.0);
    }
}

// The output world as prismarine-provider-anvil reads it, by cell.
std::map<std::tuple<int, int, int>, std::uint16_t> read_back(const fs::path& region) {
    const auto r = testkit::run_node("maps-world.js", {"blocks", region.string(), "2"});
    // A function that returns a value cannot use ASSERT, so a failed script is recorded and an
    // empty map returned. Calls to at() in the test then throw, which gtest reports as a failure.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::map<std::tuple<int, int, int>, std::uint16_t> out;
    if (r.exit_code != 0) return out;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["mismatches"], 0);
    // Id and metadata are packed into one number as in st(), with metadata in the low four bits. A
    // block of id 95 and metadata 9 becomes 95 * 16 + 9 = 1529.
    for (const auto& b : doc["blocks"])
        out[{b[0].get<int>(), b[1].get<int>(), b[2].get<int>()}] =
            static_cast<std::uint16_t>((b[3].get<int>() << 4) | b[4].get<int>());
    return out;
}

// Builds the packed value that read_back() stores, so expected cells can be written as id and
// metadata. Shifting a value right by 4 gives the id back.
std::uint16_t st(int id, int meta = 0) {
    return static_cast<std::uint16_t>((id << 4) | meta);
}

// The same arena file as smol-toml reads it, against the DizEraz record.
void expect_smol_toml_agrees(const fs::path& file, const dz::ArenaConfig& a) {
    const auto r = testkit::run_node("maps-arena-files.js", {file.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The script's answer is keyed by file name, not by the full path passed to it.
    const json doc = json::parse(r.out)[file.filename().string()];
    EXPECT_EQ(doc["id"], a.id);
    EXPECT_EQ(doc["display_name"], a.display_name);
    EXPECT_EQ(doc["world_dir"], a.world_dir);
    // Numbers come back tagged by kind, integers under "i" as decimal text and floats under "f".
    // This checks that max_players is written as a TOML integer and void_y as a float, not just
    // their values.
    EXPECT_EQ(doc["max_players"]["i"], std::to_string(a.max_players));
    EXPECT_EQ(doc["void_y"]["f"].get<double>(), a.void_y);
    EXPECT_EQ(doc["bounds_min"]["x"]["i"], std::to_string(a.bounds_min.x));
    EXPECT_EQ(doc["bounds_max"]["y"]["i"], std::to_string(a.bounds_max.y));
    ASSERT_EQ(doc["teams"].size(), a.teams.size());
    auto near = [](const json& got, double want) {
        EXPECT_NEAR(got["f"].get<double>(), want, 1e-4) << got.dump();
    };
    // Compared index by index, so the team order in the file has to survive both readers.
    for (std::size_t i = 0; i < a.teams.size(); ++i) {
        const json& t = doc["teams"][i];
        EXPECT_EQ(t["color"], a.teams[i].color.file_name());
        for (const auto& [key, loc] :
             {std::pair{"spawn", a.teams[i].spawn}, std::pair{"forge", a.teams[i].forge},
              std::pair{"shop_npc", a.teams[i].shop_npc},
              std::pair{"upgrade_npc", a.teams[i].upgrade_npc}}) {
            near(t[key]["x"], loc.x);
            near(t[key]["y"], loc.y);
            near(t[key]["z"], loc.z);
            // The forge is written without a yaw, so the yaw is compared only where the table has
            // one.
            if (t[key].contains("yaw")) near(t[key]["yaw"], loc.yaw);
        }
        EXPECT_EQ(t["bed_foot"]["x"]["i"], std::to_string(a.teams[i].bed_foot.x));
        EXPECT_EQ(t["bed_head"]["z"]["i"], std::to_string(a.teams[i].bed_head.z));
    }
    ASSERT_EQ(doc["diamond_generators"].size(), a.diamond_generators.size());
    for (std::size_t i = 0; i < a.diamond_generators.size(); ++i)
        near(doc["diamond_generators"][i]["x"], a.diamond_generators[i].x);
    // An arena without emerald generators has no such key in its file at all, so a missing key is
    // taken as an empty list.
    ASSERT_EQ(doc.value("emerald_generators", json::array()).size(), a.emerald_generators.size());
}

TEST(FixtureImport, FourTeamsFindsEverythingAndWritesItsFiles) {
    ImportRun run;
    const Fixture fx = maps_test::make_fixture(FixtureOptions{});
    maps_test::write_fixture(fx, run.map_dir());
    auto report = run.import(keep_import_request(4));
    ASSERT_TRUE(report.has_value()) << report.error().message();
    // Category 1 makes two arena files from one imported world, trios first. The order matters to
    // callers that take the first entry.
    EXPECT_EQ(report->generated_configs,
              (std::vector<std::string>{"orvane_keep_trios.toml", "orvane_keep_quads.toml"}));
    EXPECT_EQ(report->team_count, 4U);
    EXPECT_EQ(report->category, 1);
    EXPECT_GT(report->chunk_count, 0U);
    const auto trios = run.arena("orvane_keep_trios.toml");
    const auto quads = run.arena("orvane_keep_quads.toml");
    expect_truth(fx, trios);
    // Only trios was held against the fixture, so this equality carries the result over to the
    // quads teams.
    EXPECT_EQ(trios.teams, quads.teams);
    EXPECT_EQ(trios.diamond_generators, quads.diamond_generators);
    EXPECT_EQ(trios.mode, dz::DizerazMode(dz::DizerazMode::Kind::Trios));
    EXPECT_EQ(quads.display_name, "奥凡要塞 (Orvane Keep)");
    EXPECT_EQ(trios.display_name, "奥凡要塞 · 三人 (Orvane Keep Trios)");
    EXPECT_EQ(quads.world_dir, "maps/arenas/orvane_keep");
    EXPECT_EQ(trios.world_name, "arena_orvane_keep_trios");
    expect_smol_toml_agrees(run.config() / "orvane_keep_quads.toml", quads);

    // The platform is there, the carpets under the NPC spots are gone and
    // the decoy carpets stay.
    const auto out = read_back(run.out_region());
    // The platform's floor layer, one below the lobby's standing height of 116.
    const int P = 115;
    EXPECT_EQ(out.at({8, P, 8}), st(169));
    EXPECT_EQ(out.at({-8, P + 4, 8}), st(169));
    EXPECT_EQ(out.at({0, P, 0}), st(155));
    EXPECT_EQ(out.at({1, P, 0}), st(95, 9));
    EXPECT_EQ(out.at({8, P + 2, 0}), st(95, 9));
    // The cell above the centre must be empty, since the lobby spawn at (0.5, 116, 0.5) stands in
    // it.
    EXPECT_FALSE(out.contains({0, P + 1, 0}));
    int carpets = 0;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dz = -2; dz <= 2; ++dz)
            if (out.contains({dx, P + 1, dz}) && out.at({dx, P + 1, dz}) == st(171, 9)) ++carpets;
    // The 5 by 5 square has 25 cells and 16 must carry the carpet, as many as its outer ring has.
    // The contains() test comes first because at() throws for a cell that is not in the map.
    EXPECT_EQ(carpets, 16);
    for (const auto& c : fx.marker_carpets) EXPECT_FALSE(out.contains({c.x, c.y, c.z}));
    // The shift drops the metadata, so a decoy may have whichever colour the fixture gave it.
    for (const auto& c : fx.decoy_carpets) EXPECT_EQ(out.at({c.x, c.y, c.z}) >> 4, 171);
    // A generator point is the spot above its block, hence the y - 1. The coordinates are floored
    // before the cast because a plain cast rounds towards zero: -7.5 belongs to cell -8, not -7.
    for (const auto& d : fx.diamonds)
        EXPECT_EQ(out.at({static_cast<int>(std::floor(d.x)), static_cast<int>(d.y) - 1,
                          static_cast<int>(std::floor(d.z))}),
                  st(57));
}

TEST(FixtureImport, EightTeamsWrittenByPrismarineAndByOursImportAlike) {
    // One fixture goes through two writers into two separate runs. What differs between the
    // sources is only how the region files were encoded, so nothing of that may show in the
    // results.
    const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) { o.teams = 8; });
    ImportRun ours, theirs;
    maps_test::write_fixture(fx, ours.map_dir());
    write_with_prismarine(fx, theirs.map_dir());
    auto a = ours.import(keep_import_request(8));
    auto b = theirs.import(keep_import_request(8));
    ASSERT_TRUE(a.has_value()) << a.error().message();
    ASSERT_TRUE(b.has_value()) << b.error().message();
    EXPECT_EQ(a->generated_configs,
              (std::vector<std::string>{"orvane_keep.toml", "orvane_keep_doubles.toml"}));
    // Byte equality is possible because both runs import the same row and the arena files carry
    // the relative world folder, not the temporary paths.
    for (const auto& name : a->generated_configs)
        EXPECT_EQ(testkit::read_file(ours.config() / name),
                  testkit::read_file(theirs.config() / name))
            << name;
    EXPECT_EQ(a->block_kinds, b->block_kinds);
    const auto solo = ours.arena("orvane_keep.toml");
    expect_truth(fx, solo);
    EXPECT_EQ(solo.display_name, "奥凡要塞 (Orvane Keep)");
    EXPECT_EQ(ours.arena("orvane_keep_doubles.toml").team_size, 2U);
}

TEST(FixtureImport, TwoTeamsWrittenByPrismarine) {
    ImportRun run;
    const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) { o.teams = 2; });
    write_with_prismarine(fx, run.map_dir());
    auto report = run.import(keep_import_request(2));
    ASSERT_TRUE(report.has_value()) << report.error().message();
    // Category 2 yields a single arena file, and its name, unlike the solo and quads files' names,
    // carries the mode both in the file name and in the two display names.
    EXPECT_EQ(report->generated_configs, (std::vector<std::string>{"orvane_keep_4v4.toml"}));
    const auto a = run.arena("orvane_keep_4v4.toml");
    expect_truth(fx, a);
    EXPECT_EQ(a.display_name, "奥凡要塞 · 4v4 (Orvane Keep 4v4)");
    expect_smol_toml_agrees(run.config() / "orvane_keep_4v4.toml", a);
}

TEST(FixtureImport, GlassLayerIsTheWaitingLobbyAndAnUntouchedMapKeepsItsFiles) {
    ImportRun run;
    // Both options are needed for the byte comparison at the end: the glass layer spares the
    // platform, and without marker carpets there is nothing to clear under the NPC spots. A single
    // changed cell would mean rewritten region files.
    const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) {
        o.glass_layer = true;
        o.marker_carpets = false;
    });
    maps_test::write_fixture(fx, run.map_dir());
    auto report = run.import(keep_import_request(4));
    ASSERT_TRUE(report.has_value()) << report.error().message();
    expect_truth(fx, run.arena("orvane_keep_quads.toml"));
    // Nothing was added, so the region files are the copied ones.
    for (const auto& e : fs::directory_iterator(run.map_dir() / "region"))
        EXPECT_EQ(testkit::read_file(e.path()),
                  testkit::read_file(run.out_region() / e.path().filename()))
            << e.path().filename();
}

TEST(FixtureImport, GlassLayerWithoutAStandingSpotGetsThePlatform) {
    ImportRun run;
    // With the glass covered, expect_truth() takes its platform branch and wants the lobby at
    // exactly 116 over the centre.
    const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) {
        o.glass_layer = true;
        o.glass_covered = true;
    });
    maps_test::write_fixture(fx, run.map_dir());
    ASSERT_TRUE(run.import(keep_import_request(4)).has_value());
    expect_truth(fx, run.arena("orvane_keep_quads.toml"));
}

TEST(FixtureImport, SevenBedsOnEightTeamsFailsAndRemovesItsCopy) {
    ImportRun run;
    // The request is for category 0, which needs 8 beds, while the fixture places 7. The import
    // has already copied region files by the time it counts, so this also exercises its cleanup.
    const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) {
        o.teams = 8;
        o.beds = 7;
        o.decoys = false;
    });
    maps_test::write_fixture(fx, run.map_dir());
    auto report = run.import(keep_import_request(8));
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().detail(), "map Orvane Keep only detected 7 beds (expected 8)");
    // No arena file may be left either, not even a temporary one.
    EXPECT_TRUE(fs::is_empty(run.config()));
    // The folders the failed import made go with the region files it copied.
    EXPECT_FALSE(fs::exists(run.maps() / "orvane_keep"));
}

TEST(FixtureImport, NoAnchorAndOneAnchorFramesStillFindTheSpots) {
    for (const bool ender : {false, true}) {
        ImportRun run;
        // ender_chests is off in both rounds and the loop value switches the plain chests: the
        // first round has neither kind, the second has plain chests only.
        const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) {
            o.chests = ender;
            o.ender_chests = false;
        });
        maps_test::write_fixture(fx, run.map_dir());
        ASSERT_TRUE(run.import(keep_import_request(4)).has_value());
        expect_truth(fx, run.arena("orvane_keep_quads.toml"));
    }
}

TEST(FixtureImport, NoDiamondBlocksGetsPedestalsWritten) {
    for (const int teams : {2, 4, 8}) {
        ImportRun run;
        // The fixture leaves out the blocks but still lists the points, so the import has to
        // arrive at the same positions by itself, for each of the three team counts.
        const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) {
            o.teams = teams;
            o.diamonds = false;
        });
        maps_test::write_fixture(fx, run.map_dir());
        auto report = run.import(keep_import_request(teams));
        ASSERT_TRUE(report.has_value()) << report.error().message();
        expect_truth(fx, run.arena(report->generated_configs.front()));
        // The written blocks are read back for four teams only; the other counts are checked
        // through the arena file alone.
        if (teams != 4) continue;
        const auto out = read_back(run.out_region());
        for (const auto& d : fx.diamonds)
            EXPECT_EQ(out.at({static_cast<int>(std::floor(d.x)), static_cast<int>(d.y) - 1,
                              static_cast<int>(std::floor(d.z))}),
                      st(57));
    }
}

TEST(FixtureImport, CauldronWithoutEmeraldsGetsItsTwoFixedPoints) {
    ImportRun run;
    const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) {
        o.y = 66;
        o.emeralds = false;
    });
    maps_test::write_fixture(fx, run.map_dir());
    // The pointer is used after the loop has ended, which relies on import_maps() handing out rows
    // that outlive the call.
    const ImportMapSpec* cauldron = nullptr;
    for (const auto& row : import_maps())
        if (row.slug == "cauldron") cauldron = &row;
    ASSERT_NE(cauldron, nullptr);
    // The table's own row is used here because the fixed emerald points belong to this map; the
    // made-up keep row would not get them.
    auto report = run.import(*cauldron);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    const auto a = run.arena("cauldron_quads.toml");
    // Generator checks are turned off since the emeralds come from the import and not from the
    // fixture. The diamonds are therefore compared separately below.
    expect_truth(fx, a, false);
    ASSERT_EQ(a.emerald_generators.size(), 2U);
    EXPECT_EQ(a.emerald_generators[0], (dz::GeneratorPointConfig{-7.5, 66, -7.5, {}}));
    EXPECT_EQ(a.emerald_generators[1], (dz::GeneratorPointConfig{8.5, 66, 8.5, {}}));
    EXPECT_EQ(points_of(a.diamond_generators), points_of(fx.diamonds));
    EXPECT_EQ(a.display_name, "女巫坩埚 (Cauldron)");
}

TEST(FixtureImport, AChunkAlignedShiftMovesEveryOutputAlike) {
    ImportRun base, moved;
    const Fixture a = maps_test::make_fixture(FixtureOptions{});
    // -192 is 12 chunks and 48 is 3 chunks of 16 blocks, so the map keeps its position within
    // chunks while landing in other chunks.
    const Fixture b = maps_test::make_fixture([&](FixtureOptions& o) {
        o.shift_x = -192;
        o.shift_z = 48;
    });
    maps_test::write_fixture(a, base.map_dir());
    maps_test::write_fixture(b, moved.map_dir());
    ASSERT_TRUE(base.import(keep_import_request(4)).has_value());
    ASSERT_TRUE(moved.import(keep_import_request(4)).has_value());
    auto x = base.arena("orvane_keep_quads.toml");
    const auto y = moved.arena("orvane_keep_quads.toml");
    expect_truth(b, y);
    // The unshifted result is moved by hand and then compared as a whole record. Heights, yaws,
    // names and modes are not touched, so they must already agree.
    auto move = [](dz::LocConfig& l) {
        l.x -= 192;
        l.z += 48;
    };
    auto move_cell = [](dz::Vec3Config& v) {
        v.x -= 192;
        v.z += 48;
    };
    move(x.waiting_lobby);
    move(*x.spectator_spawn);
    move_cell(x.bounds_min);
    move_cell(x.bounds_max);
    for (auto& t : x.teams) {
        move(t.spawn);
        move(t.forge);
        move(t.shop_npc);
        move(t.upgrade_npc);
        move_cell(t.bed_foot);
        move_cell(t.bed_head);
    }
    // Taken by pointer so that the points are changed in x itself and not in copies.
    for (auto* list : {&x.diamond_generators, &x.emerald_generators})
        for (auto& p : *list) {
            p.x -= 192;
            p.z += 48;
        }
    EXPECT_EQ(x, y);
}

TEST(FixtureImport, SwappingWoolSwapsColours) {
    ImportRun run;
    // Teams are sorted by colour and red comes before blue, so after the swap index 0 is the red
    // island at (40, 64, 0) and index 1 the blue one at (0, 64, -40).
    const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) { o.wool = {11, 14, 4, 5}; });
    maps_test::write_fixture(fx, run.map_dir());
    ASSERT_TRUE(run.import(keep_import_request(4)).has_value());
    const auto a = run.arena("orvane_keep_quads.toml");
    expect_truth(fx, a);
    // The first island is blue now, the second red.
    EXPECT_EQ(a.teams[0].bed_foot, (dz::Vec3Config{40, 64, 0}));
    EXPECT_EQ(a.teams[1].bed_foot, (dz::Vec3Config{0, 64, -40}));
}

// Lists one level only and includes folders and links by name. The set makes the result
// independent of the order in which the file system returns entries.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST(FixtureImport, OnlyTheCentralRegionsAreCopied) {
    ImportRun run;
    const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) {
        o.shift_x = 192;
        o.shift_z = 192;
    });
    maps_test::write_fixture(fx, run.map_dir());
    // Pins the precondition: the shift of 192 must put the whole map into region 0.0, which covers
    // blocks 0 to 511, or the test would not show what it is meant to.
    ASSERT_EQ(names_in(run.map_dir() / "region"), (std::set<std::string>{"r.0.0.mca"}));
    // The copy is a valid region file with a valid name, so only its distance from the centre can
    // keep it out of the output.
    fs::copy_file(run.map_dir() / "region" / "r.0.0.mca", run.map_dir() / "region" / "r.5.5.mca");
    ASSERT_TRUE(run.import(keep_import_request(4)).has_value());
    EXPECT_EQ(names_in(run.out_region()), (std::set<std::string>{"r.0.0.mca"}));
    expect_truth(fx, run.arena("orvane_keep_quads.toml"));
}

TEST(FixtureImport, WithoutCentralRegionsTheOthersAreCopied) {
    ImportRun run;
    // Region 2 starts at block 1024, so a map centred there straddles regions 1 and 2 and leaves
    // no central region at all.
    const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) {
        o.shift_x = 1024;
        o.shift_z = 192;
    });
    maps_test::write_fixture(fx, run.map_dir());
    ASSERT_EQ(names_in(run.map_dir() / "region"),
              (std::set<std::string>{"r.1.0.mca", "r.2.0.mca"}));
    auto report = run.import(keep_import_request(4));
    ASSERT_FALSE(report.has_value());
    // Both copied; they lie beyond the scanned square, so no bed is found, and
    // the failed import takes its copies away again.
    EXPECT_EQ(report.error().detail(), "map Orvane Keep only detected 0 beds (expected 4)");
    EXPECT_FALSE(fs::exists(run.out_region()));
}

TEST(FixtureImport, FilesThatAreNotRegionFilesAreIgnored) {
    ImportRun run;
    const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) {
        o.shift_x = -192;
        o.shift_z = -192;
    });
    maps_test::write_fixture(fx, run.map_dir());
    const fs::path region = run.map_dir() / "region";
    ASSERT_EQ(names_in(region), (std::set<std::string>{"r.-1.-1.mca"}));
    // These copies hold good region data, so only their names rule them out: letters for
    // coordinates, a capital R, and another extension.
    for (const char* name : {"r.a.b.mca", "R.0.0.mca", "r.0.0.mcr"})
        fs::copy_file(region / "r.-1.-1.mca", region / name);
    // A folder with a perfectly valid region name must be passed over as well.
    fs::create_directory(region / "r.0.0.mca");
    // One byte short of the 8192-byte header that an Anvil region file begins with, so it cannot
    // be a region file.
    testkit::write_file(region / "r.0.-1.mca", std::string(8191, '\0'));
    ASSERT_TRUE(run.import(keep_import_request(4)).has_value());
    EXPECT_EQ(names_in(run.out_region()), (std::set<std::string>{"r.-1.-1.mca"}));
    expect_truth(fx, run.arena("orvane_keep_quads.toml"));
}

TEST(FixtureImport, OldRegionFilesOfTheOutputGoOtherFilesStay) {
    ImportRun run;
    const Fixture fx = maps_test::make_fixture(FixtureOptions{});
    maps_test::write_fixture(fx, run.map_dir());
    fs::create_directories(run.out_region());
    // A bare header without chunks. The source has no region 9.9, so the copy would not overwrite
    // it, and it would stay in the new world unless the import removes it.
    testkit::write_file(run.out_region() / "r.9.9.mca", std::string(8192, '\0'));
    testkit::write_file(run.out_region() / "notes.txt", "DizEraz notes");
    ASSERT_TRUE(run.import(keep_import_request(4)).has_value());
    EXPECT_FALSE(fs::exists(run.out_region() / "r.9.9.mca"));
    EXPECT_EQ(testkit::read_file(run.out_region() / "notes.txt"), "DizEraz notes");
}

TEST(FixtureImport, SourceErrors) {
    ImportRun run;
    // One run passes through the errors in turn, each step removing the cause of the one before:
    // first no region folder, then an empty one.
    auto missing = run.import(keep_import_request(4));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().detail(), fmt::format("missing source region directory: \"{}\"",
                                                    (run.map_dir() / "region").string()));
    fs::create_directories(run.map_dir() / "region");
    auto empty = run.import(keep_import_request(4));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().detail(), fmt::format("no valid .mca region files found in \"{}\"",
                                                  (run.map_dir() / "region").string()));
    const Fixture fx = maps_test::make_fixture(FixtureOptions{});
    maps_test::write_fixture(fx, run.dir / "maps" / "orvane_keep");
    // Called directly because run.import() passes map_dir() as the source, and here the source has
    // to be the output folder itself.
    auto same = import_single_map(keep_import_request(4), run.dir / "maps" / "orvane_keep",
                                  run.maps(), run.config());
    ASSERT_FALSE(same.has_value());
    EXPECT_EQ(same.error().detail(), "source and destination region directories must be distinct");
}

// A failed import leaves what was in its output folder before, and only that.
TEST(FixtureImport, AFailedImportRemovesWhatItWroteAndKeepsTheRest) {
    ImportRun run;
    const Fixture fx = maps_test::make_fixture([&](FixtureOptions& o) {
        o.teams = 8;
        o.beds = 7;
        o.decoys = false;
    });
    maps_test::write_fixture(fx, run.map_dir());
    // The output folder exists before the import this time, so it must stay with the notes in it,
    // while the region files copied into it go.
    fs::create_directories(run.out_region());
    testkit::write_file(run.out_region() / "notes.txt", "DizEraz notes");
    ASSERT_FALSE(run.import(keep_import_request(8)).has_value());
    EXPECT_EQ(names_in(run.out_region()), (std::set<std::string>{"notes.txt"}));
}

// Links in the output and in the downloads are never followed: whatever they
// lead to is left exactly as it was.
TEST(FixtureImport, LinksAreNeverFollowed) {
    const Fixture fx = maps_test::make_fixture(FixtureOptions{});
    // plant runs after the fixture is written and before the import. The error text holds {maps}
    // and {src} because the temporary paths are known only once the run exists.
    struct Case {
        const char* name;
        std::function<void(ImportRun&, const fs::path& outside)> plant;
        std::string error;  // empty: the import succeeds
    };
    const std::vector<Case> cases = {
        {"linked map folder",
         [](ImportRun& run, const fs::path& outside) {
             // The link takes the place of the map's output folder. Its parent has to be made
             // first, as nothing has created the maps folder yet.
             fs::create_directories(run.maps());
             fs::create_directory_symlink(outside, run.maps() / "orvane_keep");
         },
         "output folder \"{maps}/orvane_keep\" is a link"},
        {"linked region folder",
         [](ImportRun& run, const fs::path& outside) {
             fs::create_directories(run.maps() / "orvane_keep");
             fs::create_directory_symlink(outside / "region", run.out_region());
         },
         "output folder \"{maps}/orvane_keep/region\" is a link"},
        {"linked temporary arena file",
         [](ImportRun& run, const fs::path& outside) {
             // Writing through this link would overwrite level.dat. The import has to succeed all
             // the same, and the unchanged text of level.dat is checked below.
             fs::create_directories(run.config());
             fs::create_symlink(outside / "level.dat", run.config() / "orvane_keep_quads.toml.tmp");
         },
         ""},
        {"linked region file in the downloads",
         [](ImportRun& run, const fs::path& outside) {
             // The real file is moved outside and linked back under its old name, so the data
             // behind the link is good and the link alone is the reason for the refusal.
             const fs::path region = run.map_dir() / "region" / "r.0.0.mca";
             fs::copy_file(region, outside / "r.0.0.mca");
             fs::remove(region);
             fs::create_symlink(outside / "r.0.0.mca", region);
         },
         "region file \"{src}/region/r.0.0.mca\" is a link"},
    };
    for (const auto& c : cases) {
        ImportRun run;
        maps_test::write_fixture(fx, run.map_dir());
        const fs::path outside = run.dir / "outside";
        fs::create_directories(outside / "region");
        testkit::write_file(outside / "level.dat", "Orvane level");
        // An old region file by name, so cleaning the output through a linked folder would delete
        // it. The non-zero filling makes any overwriting visible.
        testkit::write_file(outside / "region" / "r.9.9.mca", std::string(8192, '\1'));
        c.plant(run, outside);
        // Taken after planting, because the last case itself adds r.0.0.mca to this folder.
        const auto before = names_in(outside);
        auto report = run.import(keep_import_request(4));
        if (c.error.empty()) {
            EXPECT_TRUE(report.has_value()) << c.name << ": " << report.error().message();
        } else {
            EXPECT_FALSE(report.has_value()) << c.name;
            std::string want = c.error;
            for (const auto& [key, value] :
                 {std::pair<std::string, std::string>{"{maps}", run.maps().string()},
                  {"{src}", run.map_dir().string()}})
                if (auto at = want.find(key); at != std::string::npos)
                    want.replace(at, key.size(), value);
            // EXPECT_FALSE does not stop the test, so the error is read only if there is one.
            if (!report) {
                EXPECT_EQ(report.error().detail(), want) << c.name;
            }
        }
        EXPECT_EQ(names_in(outside), before) << c.name;
        EXPECT_EQ(names_in(outside / "region"), (std::set<std::string>{"r.9.9.mca"})) << c.name;
        EXPECT_EQ(testkit::read_file(outside / "level.dat"), "Orvane level") << c.name;
        // A missing file is already reported by the name check above; this avoids reading a file
        // that is not there.
        if (fs::exists(outside / "region" / "r.9.9.mca")) {
            EXPECT_EQ(testkit::read_file(outside / "region" / "r.9.9.mca"), std::string(8192, '\1'))
                << c.name;
        }
    }
}

// A region file that is a FIFO or a device is refused by name, never opened
// (a FIFO would block the import).
TEST(FixtureImport, ARegionFileThatIsNoFileIsNamed) {
    ImportRun run;
    const Fixture fx = maps_test::make_fixture(FixtureOptions{});
    maps_test::write_fixture(fx, run.map_dir());
    // Lies among the central regions, so the import cannot pass over it as too far out.
    const fs::path fifo = run.map_dir() / "region" / "r.-1.0.mca";
    fs::remove(fifo);
    // mkfifo fails if the path exists, so the region file is removed first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    auto report = run.import(keep_import_request(4));
    ASSERT_FALSE(report.has_value());
    // message() is compared here instead of detail(), so the prefix naming the kind of error is
    // checked too.
    EXPECT_EQ(report.error().message(),
              fmt::format("corrupt Anvil region data: region file \"{}\" is not a regular file",
                          fifo.string()));
    EXPECT_FALSE(fs::exists(run.maps() / "orvane_keep"));
}

}  // namespace
}  // namespace orvane::world::map_importer
