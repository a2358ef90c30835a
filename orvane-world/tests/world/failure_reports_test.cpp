// Chunk reads from a damaged region file: one error line, then at most one a
// minute with the count, naming the region file.
#include <gtest/gtest.h>

#include "orvane/common/log.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/failure_reports.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world {
namespace {

namespace fs = std::filesystem;
using Clock = ChunkFailureReports::Clock;

TEST(ChunkFailureReports, OneLineThenOneAMinuteWithTheCount) {
    ChunkFailureReports reports;
    const Clock::time_point t0{};
    const types::ChunkPos r{0, 0};
    EXPECT_TRUE(reports.note(r, t0).log);
    for (int i = 1; i <= 99; ++i)
        EXPECT_FALSE(reports.note(r, t0 + std::chrono::seconds(i % 59)).log);
    const auto later = reports.note(r, t0 + std::chrono::seconds(60));
    EXPECT_TRUE(later.log);
    EXPECT_EQ(later.unreported, 99U);
    EXPECT_FALSE(reports.note(r, t0 + std::chrono::seconds(61)).log);
    // Another region file is reported on its own.
    EXPECT_TRUE(reports.note({-1, 0}, t0 + std::chrono::seconds(61)).log);
    const auto quiet = reports.note(r, t0 + std::chrono::seconds(200));
    EXPECT_TRUE(quiet.log);
    EXPECT_EQ(quiet.unreported, 1U);
}

TEST(ChunkFailureReports, ADamagedRegionFileLogsOnceForManyRetries) {
    testkit::TempDir dir;
    // Location entries pointing nowhere: every chunk of the file fails to load.
    std::string file(8192, '\0');
    for (std::size_t slot = 0; slot < 4; ++slot) file[4 * slot + 2] = 5;
    fs::create_directories(dir / "region");
    testkit::write_file(dir / "region" / "r.0.0.mca", file);
    auto world =
        World::create("damaged", std::make_shared<FlatGenerator>(), AnvilStorage(dir.path()),
                      types::Difficulty::Normal, types::Dimension::Overworld);

    common::log::Capture capture("error");
    for (int i = 0; i < 100; ++i) {
        (void)world->get_or_load_chunk_payload_1_8_9(i % 4, 0, true);
        EXPECT_FALSE(world->is_chunk_loaded(i % 4, 0));  // never replaced by generated terrain
    }
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1U);
    ASSERT_NE(records[0].field("region_file"), nullptr);
    EXPECT_EQ(fs::path(*records[0].field("region_file")), dir / "region" / "r.0.0.mca");
    EXPECT_EQ(*records[0].field("world"), "damaged");
    EXPECT_EQ(records[0].field("failures_since_last_report"), nullptr);
}

}  // namespace
}  // namespace orvane::world
