// The shared state of a statistics store, seen by its writer thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>

#include "orvane/common/background_writer.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/common/lock_ranks.hpp"
#include "orvane/dizeraz/stats/file_stats_storage.hpp"

namespace orvane::dizeraz::stats {

inline constexpr common::LockRank kStatsFlushRank = common::ranks::dizeraz::stats_flush;
inline constexpr common::LockRank kStatsCacheRank = common::ranks::dizeraz::stats_cache;
inline constexpr common::LockRank kStatsThreadRank = common::ranks::dizeraz::stats_thread;
inline constexpr common::LockRank kStatsSignalRank = common::ranks::dizeraz::stats_signal;

struct FileStatsStorage::Inner {
    std::filesystem::path path;
    std::size_t max_entries = kDefaultMaxEntries;
    WriterTimings timings;
    StatsAccessCheck check;

    mutable common::RankedSharedMutex cache_mutex{kStatsCacheRank};
    std::map<Uuid, DizerazPlayerStats> cache ORVANE_GUARDED_BY(cache_mutex);

    std::atomic<bool> dirty{false};

    common::RankedMutex flush_mutex{kStatsFlushRank};
    // An unparsable file that could not be moved aside: it is moved before
    // anything is written over it.
    bool backup_pending ORVANE_GUARDED_BY(flush_mutex) = false;

    // Last: it stops before what its writes read goes.
    std::optional<common::BackgroundWriter> writer;
};

// The file's name in temporary and backup names ("stats.json" when the path
// has none or it is not UTF-8).
std::string stats_file_name(const std::filesystem::path& path);

// Writes the array of records through a new temporary file beside `path`,
// syncs it, renames it over `path` and syncs the folder. On failure before
// the rename the old file is untouched and the temporary file is gone.
common::Result<void> write_stats_file(const std::filesystem::path& path,
                                      const std::vector<DizerazPlayerStats>& records,
                                      const StatsAccessCheck& check = {});

// Moves an unparsable file to "<name>.corrupt.<unix ms>"; the new path.
common::Result<std::filesystem::path> back_up_stats_file(const std::filesystem::path& path);

// Flush: true when the file was written.
common::Result<bool> flush_if_dirty(FileStatsStorage::Inner& inner);

// The writer of the store, paced by its timings; not started.
void make_writer(FileStatsStorage::Inner& inner);

}  // namespace orvane::dizeraz::stats
