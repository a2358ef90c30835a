// Every player's DizEraz statistics in memory and in one compact JSON file,
// written by a background thread so a save never waits for the disk.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/dizeraz_api/stats.hpp"

namespace orvane::types::config {
enum class FileAccess : std::uint8_t;
}

namespace orvane::dizeraz::stats {

using common::Uuid;
using dizeraz_api::DizerazPlayerStats;
using dizeraz_api::LeaderboardEntry;
using dizeraz_api::LeaderboardMetric;

inline constexpr std::size_t kDefaultMaxEntries = 50'000;

// How the writer paces itself: the first write follows the first change
// after `first_delay`, later writes come at most once per `interval`, and a
// failed write is tried again after `interval` while changes are unwritten.
struct WriterTimings {
    std::chrono::milliseconds first_delay{50};
    std::chrono::milliseconds interval{5'000};
};

// Where reading the file or creating a temporary file beside it may be
// refused before the system is asked: the store refuses nothing; tests refuse
// an access the way a file mode would for an ordinary user (a process running
// as root passes every mode check). Read and Create are the accesses asked.
using StatsAccessCheck =
    std::function<std::error_code(const std::filesystem::path&, types::config::FileAccess)>;

// All twelve counters zero, level at most 1, no quick-buy layout: such
// records are never kept.
bool is_untouched(const DizerazPlayerStats& stats);

class FileStatsStorage final : public dizeraz_api::StatsStorageBackend {
public:
    // Loads the file (a missing one gives an empty store; an unreadable one
    // fails and is left alone; an unparsable one is moved aside) and starts
    // the writer thread. A cap of 0 counts as 1.
    static common::Result<std::shared_ptr<FileStatsStorage>> open_with_max_entries(
        const std::filesystem::path& path, std::size_t max_entries, WriterTimings timings = {},
        StatsAccessCheck check = {});

    FileStatsStorage(const FileStatsStorage&) = delete;
    FileStatsStorage& operator=(const FileStatsStorage&) = delete;
    ~FileStatsStorage() override;  // stops and flushes

    common::Result<DizerazPlayerStats> load_stats(const Uuid& player,
                                                  std::optional<std::string_view> name) override;
    common::Result<void> save_stats(const DizerazPlayerStats& stats) override;
    common::Result<std::vector<LeaderboardEntry>> top_leaderboard(LeaderboardMetric metric,
                                                                  std::size_t limit) override;

    // A record whose user name matches, ASCII letters in any case; the most
    // recently updated one when several match.
    std::optional<DizerazPlayerStats> find_by_name(std::string_view name) const;
    std::size_t len() const;
    bool is_empty() const;
    const std::filesystem::path& path() const;

    // One flush on the caller's thread: true when the file was written.
    common::Result<bool> flush_now();
    // Ends the writer thread and writes what is left; repeating it is harmless.
    void stop_and_flush();

    struct Inner;

private:
    explicit FileStatsStorage(std::shared_ptr<Inner> inner);

    std::shared_ptr<Inner> inner_;
};

}  // namespace orvane::dizeraz::stats
