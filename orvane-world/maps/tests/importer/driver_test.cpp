// The import driver: with a stubbed single-map import (order, workers, the
// first error in table order, missing folders), then for real over seventy
// fixture maps laid out under the table's own folder names.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "import_fixture.hpp"
#include "map_subset.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/map_importer.hpp"
#include "program.hpp"

namespace orvane::world::map_importer {
namespace {

namespace fs = std::filesystem;

// Runs the import driver over source trees built from the map table, mostly with import_one
// replaced by a lambda, so that order, concurrency and errors can be observed without reading a
// world. lay_out_rows makes the region folders the driver requires before it calls import_one. The
// lambdas may run on several workers at once, so what they record is guarded by a mutex.
// import_all_maps_each gives one result per row, while import_all_maps gives either all reports or
// a single error. The last tests run the command-line program on bad folders and the real importer
// on copied fixture worlds.
TEST(ImportDriver, WorkerCount) {
    EXPECT_EQ(worker_count(1), 1U);
    EXPECT_EQ(worker_count(3), 3U);
    // The count follows the parallelism only up to a cap of 8.
    EXPECT_EQ(worker_count(16), 8U);
    // Zero is treated like an unknown parallelism: both fall back to 4 workers.
    EXPECT_EQ(worker_count(0), 4U);
    EXPECT_EQ(worker_count(std::nullopt), 4U);
}

// A source root with a region folder for every row but the skipped ones.
void lay_out_rows(const fs::path& root, std::set<std::size_t> skipped = {}) {
    const auto rows = import_maps();
    // The skipped numbers are positions in the table, counted from 0. Such a row gets no folder at
    // all, which the driver must report as a missing region directory.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!skipped.contains(i)) fs::create_directories(root / rows[i].source_subdir / "region");
}

// Fills in only the slug and category. The other fields keep their defaults, so a stubbed import
// lists no arena files.
ImportedMapReport stub_report(const ImportMapSpec& map_row) {
    ImportedMapReport r;
    r.slug = map_row.slug;
    r.category = map_row.category;
    return r;
}

// With a single worker the calls cannot overlap, so their order can be compared with the table
// exactly.
TEST(ImportDriver, OneWorkerImportsInTableOrder) {
    testkit::TempDir dir;
    lay_out_rows(dir / "src");
    std::mutex lock;
    std::vector<std::string> order;
    DriverOptions options;
    options.available_parallelism = 1;
    options.import_one = [&](const ImportMapSpec& map_row, const fs::path& map_dir, const fs::path&,
                             const fs::path&) -> AnvilResult<ImportedMapReport> {
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this lambda
        // has to return a result.
        EXPECT_EQ(map_dir, dir / "src" / map_row.source_subdir);
        std::lock_guard g(lock);
        order.emplace_back(map_row.slug);
        return stub_report(map_row);
    };
    auto all = import_all_maps(dir / "src", dir / "maps", dir / "config", options);
    ASSERT_TRUE(all.has_value()) << all.error().message();
    // Stops here on a wrong size, since the loop below indexes all 70 reports.
    ASSERT_EQ(all->size(), 70U);
    std::vector<std::string> table;
    for (const auto& r : import_maps()) table.emplace_back(r.slug);
    EXPECT_EQ(order, table);
    for (std::size_t i = 0; i < 70; ++i) EXPECT_EQ((*all)[i].slug, table[i]);
    // Nothing in this test creates the two output folders and the stub writes nothing, so they
    // must come from the driver.
    EXPECT_TRUE(fs::is_directory(dir / "maps"));
    EXPECT_TRUE(fs::is_directory(dir / "config"));
}

// The most imports seen running at once, for a parallelism.
unsigned most_at_once(std::optional<unsigned> parallelism, unsigned expected) {
    testkit::TempDir dir;
    lay_out_rows(dir / "src");
    std::mutex lock;
    std::condition_variable cv;
    // Both counters are touched by the workers only while they hold the lock.
    unsigned running = 0, most = 0;
    DriverOptions options;
    options.available_parallelism = parallelism;
    options.import_one = [&](const ImportMapSpec& map_row, const fs::path&, const fs::path&,
                             const fs::path&) -> AnvilResult<ImportedMapReport> {
        // A unique_lock, because the wait below has to release the mutex; otherwise no second
        // worker could get in to be counted.
        std::unique_lock g(lock);
        ++running;
        most = std::max(most, running);
        cv.notify_all();
        // Hold on until the expected number of workers have come, or a while.
        cv.wait_for(g, std::chrono::milliseconds(200), [&] { return running >= expected; });
        --running;
        return stub_report(map_row);
    };
    auto all = import_all_maps(dir / "src", dir / "maps", dir / "config", options);
    EXPECT_TRUE(all.has_value());
    return most;
}

// Equality checks both directions: too few workers never reach the expected count, and one too
// many pushes the maximum above it.
TEST(ImportDriver, WorkersFromTheParallelism) {
    EXPECT_EQ(most_at_once(16, 8), 8U);
    EXPECT_EQ(most_at_once(0, 4), 4U);
    EXPECT_EQ(most_at_once(3, 3), 3U);
}

// Mixes two kinds of failure: rows without a folder, which never reach import_one, and rows whose
// import itself returns an error.
TEST(ImportDriver, EveryRowIsTriedAndTheFirstErrorInTableOrderReturned) {
    testkit::TempDir dir;
    lay_out_rows(dir / "src", {3, 10});
    std::mutex lock;
    std::set<std::string> imported;
    DriverOptions options;
    options.available_parallelism = 8;
    options.import_one = [&](const ImportMapSpec& map_row, const fs::path&, const fs::path&,
                             const fs::path&) -> AnvilResult<ImportedMapReport> {
        {
            // The slug is recorded before the error is returned, so a failing import still counts
            // as tried.
            std::lock_guard g(lock);
            imported.emplace(map_row.slug);
        }
        if (map_row.slug == "toro" || map_row.slug == "planet_98")
            return std::unexpected(AnvilError::corrupt(fmt::format("{} failed", map_row.slug)));
        return stub_report(map_row);
    };
    auto each = import_all_maps_each(dir / "src", dir / "maps", dir / "config", options);
    ASSERT_TRUE(each.has_value());
    // 70 rows less the two without a folder. An early stop after the first error would leave this
    // set smaller.
    EXPECT_EQ(imported.size(), 68U);
    const auto rows = import_maps();
    for (std::size_t i = 0; i < 70; ++i) {
        const bool failed =
            i == 3 || i == 10 || rows[i].slug == "toro" || rows[i].slug == "planet_98";
        EXPECT_EQ((*each)[i].has_value(), !failed) << rows[i].slug;
    }
    // The same tree and stub again, now through the call that reduces the results to one error.
    auto first = import_all_maps(dir / "src", dir / "maps", dir / "config", options);
    ASSERT_FALSE(first.has_value());
    // Workers may finish in any order, yet the error must be that of row 3, ahead of row 10. This
    // also relies on neither failing slug standing before row 3 in the table.
    EXPECT_EQ(first.error().detail(),
              fmt::format("missing region directory for {}: \"{}\"", rows[3].english_name,
                          (dir / "src" / rows[3].source_subdir).string()));
}

TEST(ImportDriver, MissingRootFailsEveryRowAndReportsTheFirst) {
    testkit::TempDir dir;
    DriverOptions options;
    options.import_one = [](const ImportMapSpec& map_row, const fs::path&, const fs::path&,
                            const fs::path&) -> AnvilResult<ImportedMapReport> {
        // No row has a region folder, so any call of import_one is already a failure.
        ADD_FAILURE() << map_row.slug;
        return stub_report(map_row);
    };
    auto first = import_all_maps(dir / "nowhere", dir / "maps", dir / "config", options);
    ASSERT_FALSE(first.has_value());
    // Acropolis is the table's first row. A missing root gets no message of its own here; it shows
    // up as that row's missing folder.
    EXPECT_EQ(first.error().detail(),
              fmt::format("missing region directory for Acropolis: \"{}\"",
                          (dir / "nowhere" / "solos and doubles/Acropolis").string()));
}

// The program says in one line what is wrong with the downloads folder it was
// given, instead of one line per map of the table.
TEST(ImportProgram, AWrongDownloadsFolderIsOneLine) {
    testkit::TempDir dir;
    // A file that exists but is no directory, so the program has to tell this case from a missing
    // path.
    testkit::write_file(dir / "dizeraz-maps.zip", "PK\x03\x04");
    fs::create_directories(dir / "empty");
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {dir / "missing", "does not exist"},
        {dir / "dizeraz-maps.zip", "is not a folder"},
        {dir / "empty", "no downloaded map below"},
    };
    for (const auto& [downloads, says] : cases) {
        const auto run = maps_test::run_maps_program(
            fmt::format("import '{}' --maps-out '{}' --config-out '{}'", downloads.string(),
                        (dir / "maps").string(), (dir / "config").string()));
        EXPECT_NE(run.status, 0) << downloads;
        // Exactly one newline, so a further line of output, such as one per map, fails the test.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        EXPECT_NE(run.out.find(downloads.string()), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(says), std::string::npos) << run.out;
    }
    // Every bad folder must be turned down before the maps output folder is created.
    EXPECT_FALSE(fs::exists(dir / "maps"));
}

TEST(ImportDriver, SeventyFixtureMapsUnderTheTableFolders) {
    if (original_maps::testing_subset::kSanitized)
        GTEST_SKIP() << "seventy imports are left to the normal build";
    testkit::TempDir dir;
    // One fixture per team count, copied under every row's folder.
    for (const int teams : {8, 4, 2})
        maps_test::write_fixture(
            maps_test::make_fixture([&](maps_test::FixtureOptions& o) { o.teams = teams; }),
            dir / "templates" / std::to_string(teams));
    for (const auto& row : import_maps()) {
        // The template folders are named by team count, so the row's category picks the fixture
        // with the number of teams its import expects.
        const fs::path from =
            dir / "templates" / std::to_string(team_count_of(row.category)) / "region";
        const fs::path to = dir / "src" / row.source_subdir / "region";
        fs::create_directories(to);
        // copy_file throws when the target exists, so each row needs a source folder of its own.
        for (const auto& e : fs::directory_iterator(from))
            fs::copy_file(e.path(), to / e.path().filename());
    }
    // Default options, so import_one is not replaced and the worlds are really read and written.
    auto all = import_all_maps(dir / "src", dir / "maps", dir / "config");
    ASSERT_TRUE(all.has_value()) << all.error().message();
    ASSERT_EQ(all->size(), 70U);
    std::size_t files = 0;
    for (std::size_t i = 0; i < 70; ++i) {
        const auto& row = import_maps()[i];
        const auto& r = (*all)[i];
        EXPECT_EQ(r.slug, row.slug);
        EXPECT_EQ(r.team_count, team_count_of(row.category));
        for (const auto& name : r.generated_configs) {
            auto a =
                dizeraz_api::ArenaConfig::deserialize(testkit::read_file(dir / "config" / name));
            ASSERT_TRUE(a.has_value()) << name << ": " << a.error().message();
            // Holds for the rush files too: they point at the world folder of the map they were
            // made from.
            EXPECT_EQ(a->world_dir, fmt::format("maps/arenas/{}", row.slug));
            EXPECT_EQ(a->teams.size(), r.team_count);
            ++files;
        }
    }
    // 36 maps with two files, 30 with two, 4 with one, and two rush files.
    EXPECT_EQ(files, 36U * 2 + 30U * 2 + 4U + 2U);
    const auto speedway =
        std::find_if(all->begin(), all->end(), [](auto& r) { return r.slug == "speedway"; });
    // The comparison includes the order: the map's own file first, then doubles, then the rush
    // file.
    EXPECT_EQ(
        speedway->generated_configs,
        (std::vector<std::string>{"speedway.toml", "speedway_doubles.toml", "rush_speedway.toml"}));
    const std::string rush = testkit::read_file(dir / "config" / "rush_lighthouse.toml");
    // Pins the start of the file byte for byte, including the comment line. Only the first 200
    // bytes are printed on failure.
    EXPECT_TRUE(
        rush.starts_with("# 特殊玩法竞技场配置：极速灯塔 (复用已验证 Lighthouse 地图坐标)\n"
                         "id = \"rush_lighthouse\"\n"
                         "display_name = \"极速灯塔 (Rush Lighthouse)\"\n"
                         "mode = \"rush\"\n"))
        << rush.substr(0, 200);
    // Searched as one string, so the two lines must be adjacent: the rush arena has its own world
    // name but shares the folder of the lighthouse map.
    EXPECT_NE(
        rush.find(
            "world_name = \"arena_rush_lighthouse\"\nworld_dir = \"maps/arenas/lighthouse\"\n"),
        std::string::npos);
}

}  // namespace
}  // namespace orvane::world::map_importer
