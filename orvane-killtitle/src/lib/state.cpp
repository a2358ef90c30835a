// The kill-title store and its file.
#include "orvane/killtitle/state.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "orvane/common/json.hpp"
#include "orvane/common/log.hpp"
#include "orvane/common/state_file.hpp"
#include "orvane/common/utf8.hpp"

namespace orvane::killtitle {

namespace fs = std::filesystem;
namespace sf = common::state_file;

namespace {

constexpr common::log::Logger logger{"orvane_killtitle"};

std::string error_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// The whole file, or the errno of the failure (ENOENT when absent).
std::expected<std::string, int> read_whole(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    sf::FileHandle handle(fd);
    struct stat st{};
    // Opening a directory read-only succeeds, so it is turned into an error here instead of at the
    // first read.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the read before any data came; it is simply repeated.
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace

// Tested from the highest threshold down, so the first match is the right tier: 99 gives Recruit,
// 100 Fighter, 1999 Elite and 2000 Warlord.
KillTitleTier tier_for_kills(std::uint64_t kills) {
    if (kills >= 2000) return KillTitleTier::Warlord;
    if (kills >= 500) return KillTitleTier::Elite;
    if (kills >= 100) return KillTitleTier::Fighter;
    return KillTitleTier::Recruit;
}

// The match is exact and case-sensitive; "elite" gives nullopt.
std::optional<KillTitleTier> tier_from_name(std::string_view name) {
    if (name == "Recruit") return KillTitleTier::Recruit;
    if (name == "Fighter") return KillTitleTier::Fighter;
    if (name == "Elite") return KillTitleTier::Elite;
    if (name == "Warlord") return KillTitleTier::Warlord;
    return std::nullopt;
}

// The seed is part of the hasher, so separately built sets may order the same ids differently.
// Code must not rely on their iteration order.
SeededUuidHash::SeededUuidHash() : seed(common::detail::next_hash_seed()) {}

std::size_t SeededUuidHash::operator()(const Uuid& id) const {
    return static_cast<std::size_t>(
        common::detail::mix_hash(static_cast<std::uint64_t>(std::hash<Uuid>{}(id)), seed));
}

// Shortens the queue once stale ids outweigh live ones. remove_pending_join erases from members
// but leaves the queue entry behind, and a player who is removed and queued again has two. With 10
// live members the queue may reach 84 entries before it is rebuilt. The callers hold
// pending_mutex_.
void PendingJoinQueue::compact_if_needed() {
    const std::size_t live = members.size();
    // Saturates instead of letting live * 2 + 64 wrap around to a small limit.
    const std::size_t limit = live > (std::numeric_limits<std::size_t>::max() - 64) / 2
                                  ? std::numeric_limits<std::size_t>::max()
                                  : live * 2 + 64;
    if (queue.size() <= limit) return;
    std::unordered_set<Uuid, SeededUuidHash> seen;
    std::deque<Uuid> kept;
    for (const Uuid& id : queue) {
        // Keeps the first entry of each live id, so the order of joining is preserved.
        if (members.contains(id) && seen.insert(id).second) kept.push_back(id);
    }
    queue = std::move(kept);
}

// One bad key or count rejects the whole file, so the caller does not get a partial table. Zero
// counts pass through here; load_from_disk drops them.
std::expected<std::vector<std::pair<Uuid, std::uint64_t>>, std::string> parse_kill_file(
    std::string_view bytes) {
    if (!common::is_valid_utf8(bytes))
        return std::unexpected(fmt::format("无效 UTF-8 编码: {}", sf::utf8_error_text(bytes)));
    auto fail = [](const common::JsonError& e) {
        return std::unexpected(fmt::format("JSON 解析失败: {}", e.to_string()));
    };
    auto reader = common::JsonReader::from_text(bytes);
    if (!reader) return fail(reader.error());
    if (auto open = reader->begin_object(); !open) return fail(open.error());
    std::map<Uuid, std::uint64_t> members;
    while (auto key = reader->next_key()) {
        const auto id = Uuid::parse(*key);
        if (!id) return fail(reader->error(fmt::format("invalid UUID key `{}`", *key)));
        auto kills = reader->read_u64();
        if (!kills) return fail(kills.error());
        members[*id] = *kills;  // a repeated member: the later one wins
    }
    if (!reader->done()) return fail(reader->error("trailing characters"));
    return std::vector<std::pair<Uuid, std::uint64_t>>(members.begin(), members.end());
}

// Sorted by UUID, so the same counts give the same text whatever order the hash map yields. Zero
// counts are left out because a missing player already reads as zero.
std::string format_kill_file(std::vector<std::pair<Uuid, std::uint64_t>> entries) {
    std::erase_if(entries, [](const auto& e) { return e.second == 0; });
    if (entries.empty()) return "{}";
    std::sort(entries.begin(), entries.end());
    std::string out;
    // An estimate: a row with a 36-character UUID takes 44 characters plus its digits, so 48
    // covers counts of up to four digits. Longer ones just make the string grow.
    out.reserve(128 + entries.size() * 48);
    out += "{\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += fmt::format("  \"{}\": {}", entries[i].first.to_string(), entries[i].second);
        // JSON allows no comma after the last member.
        out += i + 1 < entries.size() ? ",\n" : "\n";
    }
    out += '}';
    return out;
}

// Cuts the map down once it exceeds cap, dropping offline players first, then those with fewer
// kills, then those updated longest ago. The protected id stays whatever its rank. For a shared
// map the caller must hold its lock exclusively.
void prune_persisted_locked(PersistedKills& map,
                            const common::ShardedMap<Uuid, std::uint64_t>& cached, std::size_t cap,
                            std::optional<Uuid> protect) {
    const std::size_t n = map.size();
    if (cap == 0) cap = 1;
    if (n <= cap) return;
    // From a cap of 64 up, it cuts below the cap by a twentieth, at most 256, so the next few
    // inserts do not each trigger another pass. With cap 1000 and 1001 entries the target is 950
    // and 51 go; with cap 10000 the target is 9744.
    const std::size_t target = cap >= 64 ? cap - std::min<std::size_t>(cap / 20, 256) : cap;
    const std::size_t remove = n - target;
    struct Candidate {
        bool online;
        std::uint64_t kills;
        std::uint64_t seq;
        Uuid id;
        // false sorts before true, so offline entries come first. The tuple holds references and
        // is valid while its Candidate lives.
        auto key() const { return std::tie(online, kills, seq); }
    };
    std::vector<Candidate> candidates;
    candidates.reserve(n);
    for (const auto& [id, entry] : map) {
        if (protect && id == *protect) continue;
        // A player in the cache counts as online.
        candidates.push_back({cached.contains(id), entry.kills, entry.updated_seq, id});
    }
    // If there are no more candidates than entries to remove, they all go. That happens with cap 1
    // and a protected id: two entries, one candidate, one removal.
    if (candidates.size() > remove) {
        // Only the split matters, not the order within each side, so a partial sort is enough: the
        // entries to drop end up in the first remove places.
        std::nth_element(candidates.begin(),
                         candidates.begin() + static_cast<std::ptrdiff_t>(remove), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.key() < b.key(); });
        candidates.resize(remove);
    }
    for (const Candidate& c : candidates) map.erase(c.id);
}

// The object has to be owned by a shared_ptr, because start_background_flusher obtains its own
// reference through weak_from_this.
std::shared_ptr<KillTitleState> KillTitleState::with_max_persisted_entries(fs::path path,
                                                                           std::size_t cap) {
    return std::make_shared<KillTitleState>(std::move(path), cap);
}

KillTitleState::KillTitleState(fs::path path, std::size_t cap)
    : data_path_(std::move(path)),
      max_persisted_entries_(cap == 0 ? 1 : cap),
      writer_({ranks::writer_handle, ranks::signal}, {}, [this] {
          // A failed save is not reported to the writer. flush_if_dirty logs it and sets the dirty
          // flag again, so a later request retries.
          flush_if_dirty();
          return common::Result<bool>(true);
      }) {}

// The writer holds a reference, so it has ended by now; one ended on its own
// thread lets that thread go.
KillTitleState::~KillTitleState() = default;

// The counter rises before the flag is set, so a flush that sees the flag also sees a sequence
// number covering this change.
void KillTitleState::mark_changed() {
    change_seq_.fetch_add(1);
    dirty_.store(true);
}

// A missing file means an empty table that may be saved. An unreadable one turns on write
// protection. A corrupt one is backed up first, and protection is turned on if the backup fails,
// so that a later flush does not overwrite the only copy.
void KillTitleState::load_from_disk() {
    sf::remove_stale_temp_files(data_path_);
    auto bytes = read_whole(data_path_);
    if (!bytes && bytes.error() == ENOENT) {
        common::MutexLock lock(persisted_mutex_);
        persisted_.clear();
        write_protected_.store(false);
        return;
    }
    if (!bytes) {
        write_protected_.store(true);
        logger.error("读取 kill_titles.json 发生 I/O 错误，已启用写入保护（拒绝覆盖现有数据文件）",
                     {{"path", data_path_.string()}, {"error", error_text(bytes.error())}});
        return;
    }
    auto parsed = parse_kill_file(*bytes);
    if (!parsed) {
        {
            common::MutexLock lock(persisted_mutex_);
            persisted_.clear();
        }
        auto backup = sf::backup_corrupt_file(data_path_);
        if (backup) {
            write_protected_.store(false);
            logger.warn("解析 kill_titles.json 失败，已备份损坏文件并使用空战绩记录",
                        {{"path", data_path_.string()},
                         {"backup", backup->string()},
                         {"error", parsed.error()}});
        } else {
            write_protected_.store(true);
            logger.error("kill_titles.json 已损坏且备份失败，已启用写入保护防止覆盖原文件",
                         {{"path", data_path_.string()},
                          {"parse_error", parsed.error()},
                          {"backup_error", backup.error().to_string()}});
        }
        return;
    }
    // Counts the zero rows as well, for the comparison at the end.
    const std::size_t members = parsed->size();
    std::size_t retained = 0;
    {
        common::MutexLock lock(persisted_mutex_);
        persisted_.clear();
        std::size_t inserted = 0;
        for (const auto& [id, kills] : *parsed) {
            if (kills == 0) continue;
            // The file holds no update order, so entries are numbered as they are read, which is
            // by UUID.
            persisted_[id] = PersistedKillEntry{kills, next_update_seq_.fetch_add(1)};
            ++inserted;
        }
        prune_persisted_locked(persisted_, cached_kills, max_persisted_entries_, std::nullopt);
        retained = persisted_.size();
        if (retained < inserted) {
            // Lets the map give back buckets it no longer needs after the cut.
            persisted_.rehash(0);
            logger.warn("kill_titles.json 条目数超过上限，已按在线与高击杀优先策略裁剪",
                        {{"path", data_path_.string()},
                         {"loaded", static_cast<std::uint64_t>(inserted)},
                         {"retained", static_cast<std::uint64_t>(retained)},
                         {"cap", static_cast<std::uint64_t>(max_persisted_entries_)}});
        }
    }
    write_protected_.store(false);
    // Dropped rows make the file differ from memory. With 10 rows, two of them zero, 8 are
    // retained and the state is marked for a rewrite.
    if (retained < members) mark_changed();
}

// The cache takes precedence over the persisted table, and a player unknown to both has 0 kills.
std::uint64_t KillTitleState::get_kills(const Uuid& player) const {
    if (auto cached = cached_kills.get(player)) return *cached;
    common::ReaderLock lock(persisted_mutex_);
    auto it = persisted_.find(player);
    return it == persisted_.end() ? 0 : it->second.kills;
}

KillTitleTier KillTitleState::get_tier(const Uuid& player) const {
    return tier_for_kills(get_kills(player));
}

// The second test still reports unsaved work while a flush has cleared the flag but not yet
// finished writing.
bool KillTitleState::is_dirty() const {
    return dirty_.load() || saved_seq_.load() < change_seq_.load();
}

// Takes kill_mutex_ before persisted_mutex_, as drop_player_from_cache and record_kill do; the
// reverse order could deadlock with them.
std::uint64_t KillTitleState::load_player_into_cache(const Uuid& player) {
    common::MutexLock kill(kill_mutex_);
    std::uint64_t kills = 0;
    {
        common::MutexLock lock(persisted_mutex_);
        auto it = persisted_.find(player);
        if (it != persisted_.end()) {
            // A join counts as activity, so among equals this player is pruned later. The sequence
            // is not written to the file, so nothing is marked as changed.
            it->second.updated_seq = next_update_seq_.fetch_add(1);
            kills = it->second.kills;
        }
    }
    cached_kills.insert(player, kills);
    return cached_kills.get(player).value_or(kills);
}

void KillTitleState::drop_player_from_cache(const Uuid& player) {
    common::MutexLock kill(kill_mutex_);
    auto cached = cached_kills.remove(player);
    if (!cached) return;
    common::MutexLock lock(persisted_mutex_);
    if (*cached > 0) {
        persisted_[player] = PersistedKillEntry{*cached, next_update_seq_.fetch_add(1)};
        // The player has just left the cache and would rank as offline, so the id is protected
        // from being pruned by its own insertion.
        prune_persisted_locked(persisted_, cached_kills, max_persisted_entries_, player);
    } else {
        persisted_.erase(player);
    }
}

// Returns the counts before and after, from which handle_recorded_kill sees a change of tier.
std::pair<std::uint64_t, std::uint64_t> KillTitleState::record_kill(const Uuid& killer) {
    std::uint64_t before = 0, after = 0;
    {
        // Held across the read and the write. Otherwise two kills at once could both read 5 and
        // both store 6.
        common::MutexLock kill(kill_mutex_);
        // get_kills locks persisted_mutex_ itself, so it has to run before that mutex is taken
        // below.
        before = get_kills(killer);
        // Stays at the maximum instead of wrapping to 0.
        after = before == std::numeric_limits<std::uint64_t>::max() ? before : before + 1;
        // An offline killer is not added to the cache, since pruning would then treat the player
        // as online.
        if (cached_kills.contains(killer)) cached_kills.insert_or_assign(killer, after);
        common::MutexLock lock(persisted_mutex_);
        persisted_[killer] = PersistedKillEntry{after, next_update_seq_.fetch_add(1)};
        prune_persisted_locked(persisted_, cached_kills, max_persisted_entries_, killer);
    }
    // Marked after the new count is stored, so a flush that clears the flag finds the count in the
    // table.
    mark_changed();
    return {before, after};
}

// Builds a merged copy of both tables and writes that, so kills can go on being recorded during
// the disk work. save_mutex_ keeps the writer thread and direct callers from saving at the same
// time.
void KillTitleState::flush_if_dirty() {
    common::MutexLock save(save_mutex_);
    // Cleared before the data is read: a change that comes in during the save sets it again and is
    // picked up by the next flush.
    if (!dirty_.exchange(false)) return;
    // Read before the copy is made, so the saved mark does not claim too much. If 7 is read here
    // and change 8 follows, 7 is recorded as saved and is_dirty stays true.
    const std::uint64_t seq = change_seq_.load();
    if (write_protected_.load()) {
        logger.error("拒绝写入 kill_titles.json：初始读取失败保护已激活，防止覆盖不可读数据文件",
                     {{"path", data_path_.string()}});
        // Set again because nothing was written; each early return below does the same.
        dirty_.store(true);
        return;
    }
    PersistedKills copy;
    bool over = false;
    {
        // A shared lock suffices for the usual case of copying without pruning.
        common::ReaderLock read(persisted_mutex_);
        over = persisted_.size() > max_persisted_entries_;
        if (!over) copy = persisted_;
    }
    if (over) {
        // The shared lock has been released by now and the map may have changed, but the prune
        // checks the size again itself.
        common::MutexLock write(persisted_mutex_);
        prune_persisted_locked(persisted_, cached_kills, max_persisted_entries_, std::nullopt);
        copy = persisted_;
    }
    for (const auto& [id, count] : cached_kills.snapshot()) {
        if (count == 0) {
            copy.erase(id);
            continue;
        }
        // Inserted with sequence 0 first, so that a new number is drawn just for entries that were
        // really missing.
        auto [it, inserted] = copy.try_emplace(id, PersistedKillEntry{count, 0});
        if (inserted) {
            it->second.updated_seq = next_update_seq_.fetch_add(1);
        } else {
            // The two tables are read at different moments, so a kill may have reached one and not
            // the other. With 5 in the copy and 6 in the cache, 6 is written.
            it->second.kills = std::max(it->second.kills, count);
        }
    }
    // Merging may have pushed the copy over the cap again. It is local, so no lock is needed.
    prune_persisted_locked(copy, cached_kills, max_persisted_entries_, std::nullopt);
    std::vector<std::pair<Uuid, std::uint64_t>> list;
    list.reserve(copy.size());
    for (const auto& [id, entry] : copy)
        if (entry.kills > 0) list.emplace_back(id, entry.kills);

    const fs::path parent = data_path_.parent_path();
    // A bare file name has no parent directory to create.
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) {
            logger.warn("创建击杀称号数据目录失败",
                        {{"path", parent.string()}, {"error", ec.message()}});
            dirty_.store(true);
            return;
        }
    }
    const std::string text = format_kill_file(std::move(list));
    if (auto written = sf::write_state_file(data_path_, text); !written) {
        logger.warn("保存 kill_titles.json 失败",
                    {{"path", data_path_.string()}, {"error", written.error().to_string()}});
        dirty_.store(true);
        return;
    }
    std::uint64_t saved = saved_seq_.load();
    // Raises the mark but does not lower it. On failure compare_exchange_weak reloads saved, and
    // the loop ends once that has reached seq.
    while (saved < seq && !saved_seq_.compare_exchange_weak(saved, seq)) {
    }
}

// If the writer does not accept the request, the save is done on the calling thread, so it is not
// lost.
void KillTitleState::request_async_flush() {
    if (!writer_.request()) flush_if_dirty();
}

void KillTitleState::start_background_flusher() {
    if (writer_.running()) return;
    // The system keeps 15 bytes of a thread name; the log says the full one.
    std::shared_ptr<KillTitleState> self = weak_from_this().lock();
    // Empty when no shared_ptr owns the object. Saving then falls back to the calling thread.
    if (!self) {
        logger.warn("启动击杀称号后台磁盘刷新线程失败，将在定时/卸载时回退保存",
                    {{"error", std::string("bad_weak_ptr")}});
        return;
    }
    // The writer is given a strong reference, so the state outlives its thread; stopping the
    // writer is what lets the state be destroyed.
    if (auto started = writer_.start("orvane-kt-io", std::move(self)); !started) {
        logger.warn("启动击杀称号后台磁盘刷新线程失败，将在定时/卸载时回退保存",
                    {{"error", started.error().message()}});
        return;
    }
    logger.debug("kill-title writer started", {{"thread", "orvane-killtitle-io"}});
}

void KillTitleState::stop_background_flusher_and_flush() {
    // Stopped first, so the last flush runs on this thread after the writer's own work. A second
    // call finds the flag clear and writes nothing, unless something changed or a save failed.
    writer_.stop();
    flush_if_dirty();
}

void KillTitleState::enqueue_pending_join(const Uuid& player) {
    common::MutexLock lock(pending_mutex_);
    // The set decides whether a player is queued, so repeated joins add one entry.
    if (pending_.members.insert(player).second) {
        pending_.queue.push_back(player);
        pending_.compact_if_needed();
    }
}

bool KillTitleState::is_pending_join(const Uuid& player) const {
    common::MutexLock lock(pending_mutex_);
    return pending_.members.contains(player);
}

void KillTitleState::remove_pending_join(const Uuid& player) {
    common::MutexLock lock(pending_mutex_);
    // The queue entry stays behind; take_pending_batch skips it, or compaction removes it.
    if (pending_.members.erase(player) != 0) pending_.compact_if_needed();
}

// Returns a copy, so the caller can walk it without holding the lock.
std::unordered_set<Uuid, SeededUuidHash> KillTitleState::pending_members() const {
    common::MutexLock lock(pending_mutex_);
    return pending_.members;
}

// Takes up to limit players in the order they joined. While members remain, the drain flag stays
// set and still_pending lists them, so the caller has to go on draining.
KillTitleState::DrainTake KillTitleState::take_pending_batch(std::size_t limit) {
    common::MutexLock lock(pending_mutex_);
    DrainTake out;
    while (out.batch.size() < limit && !pending_.queue.empty()) {
        const Uuid id = pending_.queue.front();
        pending_.queue.pop_front();
        // Stale ids are discarded without using up the limit. With limit 2 and a queue of A, B, C
        // from which B was removed, the batch is A and C.
        if (pending_.members.erase(id) != 0) out.batch.push_back(id);
    }
    if (!pending_.members.empty()) {
        out.still_pending = pending_.members;
    } else {
        pending_.queue.clear();
        // Cleared under the same lock that guards queueing, so a join that comes later finds it
        // clear and starts a new drain.
        join_drain_scheduled.store(false);
    }
    return out;
}

bool KillTitleState::pending_empty() const {
    common::MutexLock lock(pending_mutex_);
    // Asks the set, because the queue may still hold ids that were removed.
    return pending_.members.empty();
}

// Leaves join_drain_scheduled as it is; on_disable resets that separately.
void KillTitleState::clear_pending() {
    common::MutexLock lock(pending_mutex_);
    pending_.queue.clear();
    pending_.members.clear();
}

// Unlike clear_applied_for_player, this keeps the applied tier, so the team the player's name is
// in stays known.
void KillTitleState::mark_viewer_unsynced(const Uuid& player) {
    synced_viewers.erase(player);
}

void KillTitleState::clear_applied_for_player(const Uuid& player) {
    synced_viewers.erase(player);
    applied_tiers.erase(player);
}

std::size_t KillTitleState::persisted_size() const {
    common::ReaderLock lock(persisted_mutex_);
    return persisted_.size();
}

// Hands out a copy made under the lock, so it stays valid when the table changes.
std::optional<PersistedKillEntry> KillTitleState::persisted_entry(const Uuid& player) const {
    common::ReaderLock lock(persisted_mutex_);
    auto it = persisted_.find(player);
    if (it == persisted_.end()) return std::nullopt;
    return it->second;
}

}  // namespace orvane::killtitle
