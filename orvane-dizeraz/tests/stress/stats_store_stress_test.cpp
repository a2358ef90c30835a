// Eight threads save, read, rank and flush one statistics store while its
// writer runs and the cap keeps evicting; no change to a kept record is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "orvane/common/lock_order.hpp"
#include "orvane/dizeraz/stats/file_stats_storage.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::dizeraz::test {
namespace {

using dizeraz_api::DizerazPlayerStats;
using stats::FileStatsStorage;

// The threads save 8 kept records and 8 * 400 = 3200 passing ones against a cap of 300, so
// eviction has to happen while the kept records still fit easily.
constexpr int kThreads = 8;
constexpr int kRounds = 400;
constexpr std::size_t kCap = 300;

TEST(StatsStoreStress, ConcurrentSavesFlushesAndReadsLoseNothingKept) {
    common::lock_order::enable_checks();
    testkit::TempDir dir;
    const auto path = dir / "dizeraz_stats.json";
    // Timings of a few milliseconds make the writer run many times during the test, in between the
    // saves and flushes.
    auto opened = FileStatsStorage::open_with_max_entries(
        path, kCap,
        stats::WriterTimings{std::chrono::milliseconds(1), std::chrono::milliseconds(3)});
    ASSERT_TRUE(opened);
    std::shared_ptr<FileStatsStorage> store = *opened;

    // Worker threads count their failures here, and the main thread asserts once after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // One kept record per thread: its level puts it above every passer-by.
            DizerazPlayerStats kept = DizerazPlayerStats::make(common::Uuid::from_u64s(1, t),
                                                               "Orvane_" + std::to_string(t));
            kept.games_played = 100;
            kept.level = 1000;
            for (int r = 0; r < kRounds; ++r) {
                // The value changes each round, so a stale or lost save shows in the read below.
                // It ends at 400, which the reopened file must hold.
                kept.kills = static_cast<std::uint64_t>(r + 1);
                if (!store->save_stats(kept)) ++failures;
                // Each passer-by has a new id, but its name depends on the round alone, so several
                // threads save records with the same name.
                DizerazPlayerStats passer = DizerazPlayerStats::make(
                    common::Uuid::from_u64s(2 + t, r), "DizEraz_" + std::to_string(r));
                passer.deaths = 1;
                (void)store->save_stats(passer);
                // No other thread writes this record, so the read must return what was just saved.
                if (store->load_stats(kept.uuid, std::nullopt)->kills != kept.kills) ++failures;
                (void)store->top_leaderboard(dizeraz_api::LeaderboardMetric::Kills, 5);
                (void)store->find_by_name("dizeraz_7");
                // Rounds 0, 50 and so on up to 350 flush, which makes 8 flushes per thread beside
                // the writer's own.
                if (r % 50 == 0 && !store->flush_now()) ++failures;
                if (store->len() > kCap) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // The writer is stopped before the count is taken and the path is opened again, so the number
    // in memory and the file describe the same state.
    store->stop_and_flush();
    const std::size_t count = store->len();
    store.reset();

    // The same cap is used again, so loading has no reason to drop records that were kept.
    auto reread = FileStatsStorage::open_with_max_entries(path, kCap);
    ASSERT_TRUE(reread);
    EXPECT_EQ((*reread)->len(), count);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ((*reread)->load_stats(common::Uuid::from_u64s(1, t), std::nullopt)->kills,
                  static_cast<std::uint64_t>(kRounds));
}

}  // namespace
}  // namespace orvane::dizeraz::test
