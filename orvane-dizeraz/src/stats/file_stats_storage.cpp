// The statistics store's cache: loading the file, saves with eviction past
// the cap, look-ups, the leaderboard, and starting and stopping the writer.
#include "orvane/dizeraz/stats/file_stats_storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "orvane/common/json.hpp"
#include "orvane/common/log.hpp"
#include "orvane/common/state_file.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/types/config/file_access.hpp"
#include "stats/inner.hpp"

namespace orvane::dizeraz::stats {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Keeps player statistics in a map in memory, loaded once from a JSON array and written back
// later. Opening the store reads and parses the file, drops untouched and surplus records, and
// starts the writer. A save changes the map under the cache lock, then sets the dirty flag and
// wakes the writer; the flush clears that flag and does the disk work. Look-ups share the lock and
// hand out copies, so callers hold nothing that points into the map. Stopping ends the writer
// first and then flushes what is left.
constexpr common::log::Logger logger{"orvane_dizeraz::stats"};
// Upper bound on how far below the cap one eviction goes.
constexpr std::size_t kPruneSlack = 256;

// The defaulted comparison goes through the members in the order they are declared, so that order
// is the eviction policy. Smaller keys go first: inactive before active, then fewer games, lower
// level, less xp and the older update.
struct EvictionKey {
    bool active = false;
    std::uint64_t games_played = 0;
    std::uint32_t level = 0;
    std::uint64_t xp = 0;
    std::int64_t updated_ms = 0;

    friend auto operator<=>(const EvictionKey&, const EvictionKey&) = default;
};

// Coins, xp and streaks do not make a player active. Games count up to 100, so players with 100
// and 5000 games tie there and level decides between them.
EvictionKey eviction_key(const DizerazPlayerStats& s) {
    const bool active = s.games_played != 0 || s.wins != 0 || s.losses != 0 || s.kills != 0 ||
                        s.final_kills != 0 || s.beds_broken != 0 || s.deaths != 0 ||
                        s.final_deaths != 0;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(s.updated_at.time_since_epoch());
    return {active, std::min<std::uint64_t>(s.games_played, 100), s.level, s.xp, ms.count()};
}

// Takes the second record by value so that its time can be overwritten before the full comparison.
bool same_but_time(const DizerazPlayerStats& a, DizerazPlayerStats b) {
    b.updated_at = a.updated_at;
    return a == b;
}

// The caller must hold the cache lock for writing. A cap of 0 is treated as 1, and the record
// named by `keep` is never a candidate. Returns how many records were removed.
std::size_t prune(std::map<Uuid, DizerazPlayerStats>& cache, std::size_t max_entries,
                  const Uuid* keep) {
    const std::size_t limit = std::max<std::size_t>(max_entries, 1);
    if (cache.size() <= limit) return 0;
    std::size_t target = limit;
    // Caps of 64 or more are undercut by a twentieth, at most 256, so that a full cache is not
    // ranked again for each new player. With a cap of 1000, reaching 1001 records removes 51 and
    // leaves 950; a cap of 10000 goes down to 9744.
    if (max_entries >= 64)
        target = std::max<std::size_t>(limit - std::min(limit / 20, kPruneSlack), 1);
    const std::size_t to_remove = cache.size() - target;
    std::vector<std::pair<EvictionKey, Uuid>> candidates;
    candidates.reserve(cache.size());
    for (const auto& [uuid, record] : cache)
        if (keep == nullptr || uuid != *keep) candidates.emplace_back(eviction_key(record), uuid);
    if (candidates.size() > to_remove) {
        const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
        // Only the set of the smallest keys matters, not their order, so a partial selection does
        // instead of a full sort. Which of several equal keys goes is not defined.
        std::nth_element(candidates.begin(),
                         candidates.begin() + static_cast<std::ptrdiff_t>(to_remove),
                         candidates.end(), by_key);
        candidates.resize(to_remove);
    }
    for (const auto& candidate : candidates) cache.erase(candidate.second);
    return candidates.size();
}

// Folds only A to Z, whatever the locale; all other bytes must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string errno_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// The whole file; none when it does not exist. Any other failure is an error,
// so a file that could not be read is never replaced.
common::Result<std::optional<std::string>> read_file(const fs::path& path,
                                                     const StatsAccessCheck& check) {
    struct stat st{};
    // Only ENOENT counts as a missing file. A folder that may not be searched, for example, is an
    // error and makes opening the store fail.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return common::fail(fmt::format("failed to inspect DizEraz stats file {}: {}",
                                        path.string(), errno_text(errno)));
    }
    // An empty check allows the read. The file's existence is settled before this, so a refusal is
    // never taken for a missing file.
    if (const auto no = check ? check(path, types::config::FileAccess::Read) : std::error_code{})
        return common::fail(
            fmt::format("failed to read DizEraz stats file {}: {}", path.string(), no.message()));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return common::fail(fmt::format("failed to read DizEraz stats file {}: {}", path.string(),
                                        errno_text(errno)));
    common::state_file::FileHandle handle(fd);
    std::string bytes;
    char buf[65536];
    for (;;) {
        // A read may return fewer bytes than asked for, so the loop runs until it returns 0. An
        // interrupted call is simply repeated.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return common::fail(fmt::format("failed to read DizEraz stats file {}: {}",
                                            path.string(), errno_text(errno)));
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return std::optional<std::string>{std::move(bytes)};
}

// One bad record fails the whole parse, so the caller never goes on with part of the list.
common::JsonResult<std::vector<DizerazPlayerStats>> parse_records(std::string_view text) {
    auto reader = common::JsonReader::from_text(text);
    if (!reader) return std::unexpected(std::move(reader.error()));
    if (auto r = reader->begin_array("a sequence of player statistics"); !r)
        return std::unexpected(std::move(r.error()));
    std::vector<DizerazPlayerStats> out;
    while (reader->next_element()) {
        auto record = DizerazPlayerStats::read(*reader);
        if (!record) return std::unexpected(std::move(record.error()));
        out.push_back(std::move(*record));
    }
    // Text after the closing bracket makes the file unparsable instead of being silently ignored.
    if (!reader->done()) return std::unexpected(reader->error("trailing characters"));
    return out;
}

// Also true for empty text, which is how a 0-byte file reaches the empty-store branch and not the
// corrupt one.
bool only_white_space(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

// Levels 0 and 1 both count as the start. A quick-buy list that was customized and is now empty
// still makes the record worth keeping.
bool is_untouched(const DizerazPlayerStats& s) {
    return s.kills == 0 && s.final_kills == 0 && s.deaths == 0 && s.final_deaths == 0 &&
           s.beds_broken == 0 && s.wins == 0 && s.losses == 0 && s.games_played == 0 &&
           s.winstreak == 0 && s.best_winstreak == 0 && s.coins == 0 && s.xp == 0 && s.level <= 1 &&
           s.quick_buy.empty() && !s.quick_buy_customized;
}

FileStatsStorage::FileStatsStorage(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}

FileStatsStorage::~FileStatsStorage() {
    stop_and_flush();
}

// A missing, blank or unparsable file still gives a usable, empty store. Only a failed read makes
// opening fail.
common::Result<std::shared_ptr<FileStatsStorage>> FileStatsStorage::open_with_max_entries(
    const fs::path& path, std::size_t max_entries, WriterTimings timings, StatsAccessCheck check) {
    auto in = std::make_shared<Inner>();
    in->path = path;
    in->max_entries = max_entries;
    in->timings = timings;
    // The parameter is moved from here, so the read below must use the stored check.
    in->check = std::move(check);

    auto text = read_file(path, in->check);
    if (!text) return std::unexpected(std::move(text.error()));
    std::vector<DizerazPlayerStats> records;
    // Blank content is not backed up, since it holds no records to save.
    if (*text && only_white_space(**text)) {
        logger.warn("empty/0-byte DizEraz stats JSON detected; initializing empty store",
                    {{"path", path.string()}});
    } else if (*text) {
        auto parsed = parse_records(**text);
        if (parsed) {
            records = std::move(*parsed);
        } else {
            const std::string error = parsed.error().to_string();
            // The file is moved away before the writer exists, so no flush can replace it first.
            auto backup = back_up_stats_file(path);
            if (backup) {
                logger.error(
                    "corrupt DizEraz stats JSON detected; backed up corrupt file and initialized "
                    "empty store",
                    {{"path", path.string()}, {"backup", backup->string()}, {"error", error}});
            } else {
                // Not written over until it has been moved aside.
                logger.error(
                    "corrupt DizEraz stats JSON detected and its backup failed; it is kept until "
                    "it can be moved aside",
                    {{"path", path.string()}, {"error", error}, {"backup_error", backup.error()}});
                // No writer runs yet; the lock is taken because the flag is declared as guarded by
                // it.
                common::MutexLock<common::RankedMutex> flush(in->flush_mutex);
                in->backup_pending = true;
            }
        }
    }

    std::size_t filtered = 0;
    std::size_t pruned = 0;
    std::size_t retained = 0;
    {
        common::MutexLock<common::RankedSharedMutex> write(in->cache_mutex);
        for (auto& record : records) {
            if (is_untouched(record)) {
                ++filtered;
                continue;
            }
            const Uuid uuid = record.uuid;
            // When the file holds two kept records for one UUID, the later one wins.
            in->cache.insert_or_assign(uuid, std::move(record));
        }
        pruned = prune(in->cache, max_entries, nullptr);
        retained = in->cache.size();
    }
    if (filtered > 0 || pruned > 0) {
        // The file still holds the records that were just dropped, so it has to be rewritten even
        // if no player is saved.
        in->dirty.store(true);
        logger.info("compacted DizEraz stats store on load", {{"path", path.string()},
                                                              {"retained", retained},
                                                              {"filtered_untouched", filtered},
                                                              {"pruned", pruned},
                                                              {"max_entries", max_entries}});
    }

    // Built even if its thread then fails to start, because saving and stopping both call through
    // `writer` without testing it.
    make_writer(*in);
    // Linux keeps 15 bytes of a thread name.
    if (auto started = in->writer->start("orvane-dz-stats", in); !started)
        logger.warn(
            "failed to spawn orvane-dizeraz-stats-io thread; will flush on shutdown/flush_now",
            {{"error", started.error().message()}});
    if (in->dirty.load()) (void)in->writer->request();
    return std::shared_ptr<FileStatsStorage>(new FileStatsStorage(std::move(in)));
}

// Never adds to the cache: an unknown player gets a new record that is stored only once it is
// saved. A given name replaces the one in the returned copy, not the cached one; an empty name
// counts as none.
common::Result<DizerazPlayerStats> FileStatsStorage::load_stats(
    const Uuid& player, std::optional<std::string_view> name) {
    const std::string_view given = name.value_or("");
    {
        common::ReaderLock read(inner_->cache_mutex);
        if (auto it = inner_->cache.find(player); it != inner_->cache.end()) {
            DizerazPlayerStats copy = it->second;
            if (!given.empty() && given != copy.username) copy.username = std::string(given);
            return copy;
        }
    }
    return DizerazPlayerStats::make(player, given);
}

// Success means that the cache is up to date, not the disk. A later write failure shows up in the
// log or from an explicit flush.
common::Result<void> FileStatsStorage::save_stats(const DizerazPlayerStats& stats) {
    Inner& in = *inner_;
    {
        common::MutexLock<common::RankedSharedMutex> write(in.cache_mutex);
        const auto it = in.cache.find(stats.uuid);
        // Untouched records are not stored, so saving one removes the player's earlier entry, or
        // does nothing if there is none.
        if (is_untouched(stats)) {
            if (it == in.cache.end()) return {};
            in.cache.erase(it);
        } else {
            // A save that differs in nothing but its time stops here, so it causes no disk write
            // and leaves the cached time as it was.
            if (it != in.cache.end() && same_but_time(it->second, stats)) return {};
            DizerazPlayerStats copy = stats;
            // The caller's time is replaced by the time of this save; eviction and the look-up by
            // name both compare it.
            copy.updated_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(Clock::now());
            in.cache.insert_or_assign(stats.uuid, std::move(copy));
            // The record just saved is protected. A new player with few games has a low key and
            // could otherwise be evicted by their own save.
            prune(in.cache, in.max_entries, &stats.uuid);
        }
    }
    // Set after the map has changed and before the writer is woken, so a flush that sees the flag
    // also finds the change.
    in.dirty.store(true);
    (void)in.writer->request();
    return {};
}

common::Result<std::vector<LeaderboardEntry>> FileStatsStorage::top_leaderboard(
    LeaderboardMetric metric, std::size_t limit) {
    std::vector<LeaderboardEntry> out;
    if (limit == 0) return out;
    common::ReaderLock read(inner_->cache_mutex);
    // The pointers lead into the cache and hold only under the read lock, which therefore stays
    // until the entries have been copied out.
    std::vector<std::pair<std::uint64_t, const DizerazPlayerStats*>> ranked;
    ranked.reserve(inner_->cache.size());
    for (const auto& [uuid, record] : inner_->cache)
        ranked.emplace_back(dizeraz_api::leaderboard_value(record, metric), &record);
    // Higher values come first and equal ones go by the bytes of the name. If the names match too,
    // the stable sort keeps the map's UUID order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return std::string_view(a.second->username) < std::string_view(b.second->username);
    });
    const std::size_t n = std::min(limit, ranked.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const DizerazPlayerStats& s = *ranked[i].second;
        // Ranks are positions, so ties do not share one: values 9, 7 and 7 get ranks 1, 2 and 3.
        out.push_back(
            LeaderboardEntry{i + 1, s.uuid, s.username, ranked[i].first, s.level, s.prestige});
    }
    return out;
}

// Goes through the whole cache, as the map is keyed by UUID only. Upper and lower case ASCII
// letters are treated alike.
std::optional<DizerazPlayerStats> FileStatsStorage::find_by_name(std::string_view name) const {
    common::ReaderLock read(inner_->cache_mutex);
    const DizerazPlayerStats* best = nullptr;
    for (const auto& [uuid, record] : inner_->cache) {
        if (!ascii_iequal(record.username, name)) continue;
        // A name passes from one account to another; the latest holder is meant.
        if (best == nullptr || record.updated_at > best->updated_at) best = &record;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

std::size_t FileStatsStorage::len() const {
    common::ReaderLock read(inner_->cache_mutex);
    return inner_->cache.size();
}

bool FileStatsStorage::is_empty() const {
    return len() == 0;
}

// Needs no lock, because the path is set while opening and not changed afterwards.
const fs::path& FileStatsStorage::path() const {
    return inner_->path;
}

// Writes on the calling thread, waiting for any flush in progress. False means that nothing had
// changed.
common::Result<bool> FileStatsStorage::flush_now() {
    return flush_if_dirty(*inner_);
}

// The writer is stopped first so that the last flush runs here. A failure is only logged, since
// the destructor also comes this way and cannot return it.
void FileStatsStorage::stop_and_flush() {
    Inner& in = *inner_;
    in.writer->stop();
    if (auto r = flush_if_dirty(in); !r)
        logger.warn("failed to flush DizEraz stats JSON on shutdown",
                    {{"path", in.path.string()}, {"error", r.error()}});
}

}  // namespace orvane::dizeraz::stats
