// Writing the statistics file (exclusive temporary file, sync, rename, folder
// sync) and the background writer's pacing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/common/state_file.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/types/config/file_access.hpp"
#include "stats/inner.hpp"

namespace orvane::dizeraz::stats {
namespace {

namespace fs = std::filesystem;
namespace state_file = common::state_file;

// Puts the cached records on disk so that readers of the file see either the old content or the
// new. A flush takes the flush lock, deals with an unparsable file still in place, clears the
// dirty flag and copies the records under the cache lock. The copy then goes into a temporary file
// that is synced, closed and renamed over the target. If that fails, the flag is set again so that
// a later flush retries. The background writer built at the end runs this same flush.
constexpr common::log::Logger logger{"orvane_dizeraz::stats"};
constexpr std::size_t kBufferSize = 8 * 1024;
constexpr int kTempAttempts = 64;

std::string errno_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// One write may take only part of the bytes; the rest is sent in the next round. An interrupted
// call is repeated with what is still left.
common::Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return common::fail("failed to write temporary file: " + errno_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Keeps the name with the open file, since the name is still needed for the rename or the removal.
struct Temp {
    fs::path path;
    state_file::FileHandle file;
};

// Created new and never through a link, so a planted name cannot redirect the write.
common::Result<Temp> create_temp(const fs::path& target, const StatsAccessCheck& check) {
    const std::string name = stats_file_name(target);
    const auto pid = static_cast<std::uint32_t>(::getpid());
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        const std::uint64_t n = state_file::TEMP_SEQ.fetch_add(1);
        // The file lies in the target's folder because a rename cannot cross file systems. The
        // process id and a running number keep names apart: for stats.json, process 4321 and
        // number 7 it is ".stats.json.tmp.4321.7".
        fs::path candidate = target.parent_path() / fmt::format(".{}.tmp.{}.{}", name, pid, n);
        if (const auto no =
                check ? check(candidate, types::config::FileAccess::Create) : std::error_code{})
            return common::fail(
                fmt::format("failed to create {}: {}", candidate.string(), no.message()));
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) return Temp{std::move(candidate), state_file::FileHandle(fd)};
        // Only a name already taken is worth another try with the next number; any other error
        // would just repeat.
        if (errno != EEXIST)
            return common::fail(
                fmt::format("failed to create {}: {}", candidate.string(), errno_text(errno)));
    }
    return common::fail("failed to allocate unique temporary file name");
}

common::Result<void> fill(int fd, const std::vector<DizerazPlayerStats>& records) {
    std::string buffer;
    buffer.reserve(kBufferSize * 2);
    buffer += '[';
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) buffer += ',';
        records[i].append_json(buffer);
        // Tested after a whole record is added, so the buffer can pass 8 KiB by up to one record.
        // The doubled reserve leaves room for that.
        if (buffer.size() >= kBufferSize) {
            if (auto r = write_all(fd, buffer); !r) return r;
            buffer.clear();
        }
    }
    // With no records the file becomes "[]", which loads again as an empty store.
    buffer += ']';
    if (auto r = write_all(fd, buffer); !r) return r;
    // The data must be on disk before the rename, or a crash could leave the real name on
    // incomplete content.
    if (::fsync(fd) != 0)
        return common::fail("failed to sync temporary file: " + errno_text(errno));
    return {};
}

}  // namespace

std::string stats_file_name(const fs::path& path) {
    if (!path.has_filename()) return "stats.json";
    std::string name = path.filename().string();
    return common::is_valid_utf8(name) ? name : "stats.json";
}

// If only the final folder sync fails, the new content is already in place although an error is
// returned.
common::Result<void> write_stats_file(const fs::path& path,
                                      const std::vector<DizerazPlayerStats>& records,
                                      const StatsAccessCheck& check) {
    const fs::path parent = path.parent_path();
    // A bare file name has no parent, and there is no folder to create for it.
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec)
            return common::fail(
                fmt::format("failed to create folder {}: {}", parent.string(), ec.message()));
    }
    auto temp = create_temp(path, check);
    if (!temp) return std::unexpected(std::move(temp.error()));
    common::Result<void> written = fill(temp->file.fd(), records);
    // Closes the file even when filling it failed, but keeps the first error. Closing can itself
    // report a failed write, so it comes before the rename.
    if (auto closed = temp->file.close(); written && !closed)
        written = common::fail(closed.error().to_string());
    if (written) {
        if (auto renamed = state_file::replace_file(temp->path, path); !renamed)
            written = common::fail(renamed.error().to_string());
    }
    if (!written) {
        ::unlink(temp->path.c_str());  // nothing to do when this fails too
        return written;
    }
    // The rename survives a crash only once the folder's entries are on disk.
    if (auto synced = state_file::sync_directory(parent.empty() ? fs::path(".") : parent); !synced)
        return common::fail(synced.error().to_string());
    return {};
}

common::Result<fs::path> back_up_stats_file(const fs::path& path) {
    auto moved = state_file::backup_corrupt_file(path);
    if (!moved) return common::fail(moved.error().to_string());
    return *moved;
}

common::Result<bool> flush_if_dirty(FileStatsStorage::Inner& in) {
    // Held for the whole flush, so the writer thread and a direct flush cannot replace the file at
    // the same time. The cache lock is taken inside it, never the other way round.
    common::MutexLock<common::RankedMutex> flush(in.flush_mutex);
    if (in.backup_pending) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(in.path, ec))) {
            // If the move fails, the flush ends here with the dirty flag and the pending mark
            // unchanged, so the next flush tries the move again first.
            auto moved = back_up_stats_file(in.path);
            if (!moved)
                return std::unexpected(
                    std::move(moved.error()).context("unparsable statistics file still in place"));
            logger.info("moved the unparsable DizEraz stats JSON aside",
                        {{"path", in.path.string()}, {"backup", moved->string()}});
        } else if (ec) {
            return common::fail("failed to inspect " + in.path.string() + ": " + ec.message());
        }
        in.backup_pending = false;
    }
    // Cleared before the records are copied. A save arriving during the write sets it again and
    // gets its own flush; clearing it afterwards would lose that save.
    if (!in.dirty.exchange(false)) return false;
    std::vector<DizerazPlayerStats> records;
    {
        // The records are copied so that the lock is released before the slow disk work and saves
        // need not wait for it.
        common::ReaderLock read(in.cache_mutex);
        records.reserve(in.cache.size());
        // The map already runs in UUID byte order.
        for (const auto& [uuid, record] : in.cache) records.push_back(record);
    }
    if (auto r = write_stats_file(in.path, records, in.check); !r) {
        in.dirty.store(true);
        return std::unexpected(std::move(r.error()));
    }
    return true;
}

// Both callbacks hold a reference to `in`, so it must outlive the writer. Background errors have
// no caller to go to and are logged.
void make_writer(FileStatsStorage::Inner& in) {
    in.writer.emplace(
        common::WriterRanks{kStatsThreadRank, kStatsSignalRank},
        common::WriterPacing{in.timings.first_delay, in.timings.interval, true},
        [&in] { return flush_if_dirty(in); },
        [&in](const common::Error& error) {
            logger.warn("failed to flush DizEraz stats JSON in background",
                        {{"path", in.path.string()}, {"error", error}});
        });
}

}  // namespace orvane::dizeraz::stats
