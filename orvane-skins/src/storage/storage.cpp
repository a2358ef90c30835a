// The skin store: overrides, the texture cache, the data file and its writer.
#include "orvane/skins/storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <system_error>

#include "orvane/common/log.hpp"
#include "orvane/common/state_file.hpp"
#include "orvane/common/utf8.hpp"

namespace orvane::skins {

namespace {

namespace fs = std::filesystem;
namespace sf = common::state_file;
using OrderedJson = nlohmann::ordered_json;
constexpr common::log::Logger logger{"orvane_skins::storage"};
constexpr std::chrono::milliseconds writer_spacing = std::chrono::seconds(5);

// A time stamp in the future, as after the clock was set back, counts as age 0 instead of wrapping
// around to a huge number.
std::uint64_t age(std::uint64_t now, std::uint64_t at) {
    return now > at ? now - at : 0;
}

// Raises `slot` to `value` when it is lower.
void raise_to(std::atomic<std::uint64_t>& slot, std::uint64_t value) {
    std::uint64_t cur = slot.load();
    // A failed exchange reloads `cur`, so the loop ends as soon as another thread has stored an
    // equal or higher value. The slot therefore never goes down.
    while (cur < value && !slot.compare_exchange_weak(cur, value)) {
    }
}

// Both members empty means the file does not exist, which load_from_disk treats quite differently
// from a read error.
struct ReadOutcome {
    std::optional<std::string> bytes;  // none: not found or failed
    std::optional<std::string> error;  // set when reading failed
};

ReadOutcome read_whole_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        return {std::nullopt, std::error_code(errno, std::generic_category()).message()};
    }
    // Owns the descriptor from here on, so every return below closes it.
    sf::FileHandle handle(fd);
    struct stat st{};
    // Opening a directory for reading succeeds on POSIX systems, so it is turned into a clear
    // error here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        return {std::nullopt, std::error_code(EISDIR, std::generic_category()).message()};
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal that interrupts the read is no failure; the same read is tried again.
            if (errno == EINTR) continue;
            return {std::nullopt, std::error_code(errno, std::generic_category()).message()};
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return {std::move(bytes), std::nullopt};
}

}  // namespace

std::uint64_t unix_now_secs() {
    const auto d = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    // A clock before 1970 gives 0, which get_valid_cached takes as an unknown time and then skips
    // the age test.
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// Cache keys ignore case and outer white space: " Notch " becomes "notch". Only ASCII letters are
// changed, so the result does not depend on the locale and other UTF-8 bytes stay as they are.
std::string skin_key(std::string_view name) {
    std::string key(common::trim_white_space(name));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Builds the file text with ordered objects, so members keep the order in which they are inserted
// here.
std::string write_skin_file(const SkinStorageFile& file) {
    OrderedJson root = OrderedJson::object();
    OrderedJson overrides = OrderedJson::object();
    for (const auto& [id, name] : file.player_overrides) overrides[id.to_string()] = name;
    OrderedJson cache = OrderedJson::object();
    for (const auto& [name, e] : file.skin_cache) {
        OrderedJson entry = OrderedJson::object();
        entry["value"] = e.value;
        entry["signature"] = e.signature;
        entry["fetched_at_unix"] = e.fetched_at_unix;
        cache[name] = std::move(entry);
    }
    root["player_overrides"] = std::move(overrides);
    root["skin_cache"] = std::move(cache);
    // The strict handler throws on text that is not valid UTF-8; flush_if_dirty catches this and
    // keeps the store dirty.
    return root.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
}

// Either section may be absent and is then empty, and unknown members are ignored. One bad entry
// rejects the whole text, so the caller never gets a half-read file.
common::Result<SkinStorageFile> read_skin_file(std::string_view text) {
    using Json = nlohmann::json;
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return common::fail("expected a JSON document");
    if (!j.is_object()) return common::fail("invalid type: expected struct SkinStorageFile");
    SkinStorageFile out;
    if (auto it = j.find("player_overrides"); it != j.end()) {
        if (!it->is_object())
            return common::fail("invalid type for `player_overrides`: expected a map");
        for (const auto& [key, value] : it->items()) {
            auto id = Uuid::parse(key);
            if (!id) return common::fail("invalid UUID key `" + key + "` in `player_overrides`");
            if (!value.is_string())
                return common::fail("invalid type for override `" + key + "`: expected a string");
            out.player_overrides[*id] = value.get<std::string>();
        }
    }
    if (auto it = j.find("skin_cache"); it != j.end()) {
        if (!it->is_object()) return common::fail("invalid type for `skin_cache`: expected a map");
        for (const auto& [key, value] : it->items()) {
            if (!value.is_object())
                return common::fail("invalid type for cache entry `" + key +
                                    "`: expected a struct");
            CachedSkinEntry e;
            // Presence is checked first because operator[] on a const object has undefined
            // behaviour for a missing key.
            for (const char* field : {"value", "signature", "fetched_at_unix"})
                if (!value.contains(field))
                    return common::fail(std::string("missing field `") + field + "`");
            const Json& v = value["value"];
            const Json& s = value["signature"];
            const Json& t = value["fetched_at_unix"];
            if (!v.is_string() || !s.is_string())
                return common::fail("invalid type in cache entry `" + key + "`: expected a string");
            // Accepts whole numbers from 0 up; -1 and 1.5 are both refused.
            if (!t.is_number_unsigned())
                return common::fail("invalid value for `fetched_at_unix`: expected u64");
            e.value = v.get<std::string>();
            e.signature = s.get<std::string>();
            e.fetched_at_unix = t.get<std::uint64_t>();
            out.skin_cache[key] = std::move(e);
        }
    }
    return out;
}

SkinStorageInner::SkinStorageInner(fs::path data_path, std::size_t max_override_entries)
    : data_path_(std::move(data_path)),
      max_override_entries_(max_override_entries == 0 ? 1 : max_override_entries),
      writer_({ranks::writer_handle, ranks::writer_signal}, {writer_spacing, writer_spacing},
              [this] { return common::Result<bool>(flush_if_dirty()); }) {}

fs::path SkinStorageInner::data_path() const {
    common::ReaderLock lock(path_mutex_);
    return data_path_;
}

void SkinStorageInner::set_data_path(fs::path path) {
    common::MutexLock lock(path_mutex_);
    data_path_ = std::move(path);
}

std::optional<std::string> SkinStorageInner::get_override(const Uuid& player) {
    common::ReaderLock lock(overrides_mutex_);
    auto it = overrides_.find(player);
    if (it == overrides_.end()) return std::nullopt;
    // The access time is atomic, so it can be refreshed under the reader lock and lookups do not
    // block each other. The file does not hold it, so the store is not marked dirty.
    raise_to(it->second.last_access, stamp());
    return it->second.skin_name;
}

void SkinStorageInner::set_override(const Uuid& player, std::string_view skin_name) {
    const std::string name(common::trim_white_space(skin_name));
    // A blank name is ignored and leaves the present choice alone; removing a choice is the work
    // of remove_override.
    if (name.empty()) return;
    {
        common::MutexLock lock(overrides_mutex_);
        const std::uint64_t s = stamp();
        auto [it, inserted] = overrides_.try_emplace(player);
        // Choosing the same skin again only refreshes the access time and causes no disk write.
        if (!inserted && it->second.skin_name == name) {
            raise_to(it->second.last_access, s);
            return;
        }
        it->second.skin_name = name;
        raise_to(it->second.last_access, s);
        if (overrides_.size() > max_override_entries_) {
            const std::size_t m = max_override_entries_;
            // Larger maps are cut below the limit, so the following inserts do not each pay for a
            // prune. With a limit of 1000 the target is 950; with 10000 a twentieth would be 500,
            // so the cap of 256 gives 9744. Limits up to 63 are cut to exactly the limit.
            std::size_t target = m > 63 ? m - std::min<std::size_t>(m / 20, 256) : m;
            if (target == 0) target = 1;
            prune_overrides_locked(overrides_, target);
        }
    }
    // Runs after the map lock is released, because request_async_flush may write on this thread,
    // and the write takes the same lock again.
    dirty_.store(true);
    request_async_flush();
}

bool SkinStorageInner::remove_override(const Uuid& player) {
    {
        common::MutexLock lock(overrides_mutex_);
        // Without an entry nothing changes, so no write is asked for.
        if (overrides_.erase(player) == 0) return false;
    }
    dirty_.store(true);
    request_async_flush();
    return true;
}

std::size_t SkinStorageInner::override_count() const {
    common::ReaderLock lock(overrides_mutex_);
    return overrides_.size();
}

// Drops the entries with the oldest access until `target` are left, and returns how many went. The
// caller must hold the exclusive lock on the map.
std::size_t SkinStorageInner::prune_overrides_locked(OverrideMap& overrides, std::size_t target) {
    if (overrides.size() <= target) return 0;
    if (target == 0) {
        const std::size_t n = overrides.size();
        overrides.clear();
        return n;
    }
    std::vector<std::pair<std::uint64_t, Uuid>> order;
    order.reserve(overrides.size());
    for (const auto& [id, e] : overrides) order.emplace_back(e.last_access.load(), id);
    const std::size_t drop = overrides.size() - target;
    // Only the split between oldest and rest is needed, not a full sort. With 5 entries and a
    // target of 3, drop is 2 and the pivot is index 1, so order[0] and order[1] are erased. The
    // early return for small maps keeps drop at 1 or more, so the index is valid. Equal times are
    // settled by UUID.
    std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(drop - 1),
                     order.end());
    for (std::size_t i = 0; i < drop; ++i) overrides.erase(order[i].second);
    return drop;
}

std::optional<SkinTexture> SkinStorageInner::get_valid_cached(std::string_view skin_name,
                                                              std::uint64_t ttl_secs) const {
    const std::string key = skin_key(skin_name);
    // A lifetime of 0 turns cache reads off entirely, although entries may still be stored.
    if (key.empty() || ttl_secs == 0) return std::nullopt;
    const std::uint64_t now = unix_now_secs();
    common::ReaderLock lock(cache_mutex_);
    auto it = cache_.find(key);
    if (it == cache_.end()) return std::nullopt;
    const CachedSkinEntry& e = it->second;
    if (e.value.empty() || e.signature.empty()) return std::nullopt;
    // An entry expires when its age reaches the lifetime: with 60 seconds it is valid at 59 and
    // gone at 60. It is only passed over here; the pruning methods erase it.
    if (now != 0 && age(now, e.fetched_at_unix) >= ttl_secs) return std::nullopt;
    return e.to_texture();
}

void SkinStorageInner::put_cached_with_timestamp(std::string_view skin_name,
                                                 const SkinTexture& texture,
                                                 std::uint64_t fetched_at_unix) {
    const std::string key = skin_key(skin_name);
    // Textures without a signature are never cached, which matches the tests on reading and
    // loading.
    if (key.empty() || texture.value.empty() || texture.signature.empty()) return;
    {
        common::MutexLock lock(cache_mutex_);
        // An existing entry is replaced along with its time, even by an older time stamp.
        cache_[key] = CachedSkinEntry{texture.value, texture.signature, fetched_at_unix};
        if (cache_.size() > max_cache_entries)
            prune_cache_locked(cache_, unix_now_secs(), cache_ttl_secs_.load());
    }
    dirty_.store(true);
    request_async_flush();
}

// First removes expired and incomplete entries, then the ones fetched longest ago until the size
// limit holds. A lifetime of 0 skips the first step, so only the size counts. The caller must hold
// the exclusive cache lock.
std::size_t SkinStorageInner::prune_cache_locked(CacheMap& cache, std::uint64_t now,
                                                 std::uint64_t ttl) {
    std::size_t removed = 0;
    if (ttl != 0) {
        removed += std::erase_if(cache, [&](const auto& kv) {
            const CachedSkinEntry& e = kv.second;
            return e.value.empty() || e.signature.empty() || age(now, e.fetched_at_unix) >= ttl;
        });
    }
    if (cache.size() > max_cache_entries) {
        std::vector<std::pair<std::uint64_t, std::string>> order;
        order.reserve(cache.size());
        for (const auto& [k, e] : cache) order.emplace_back(e.fetched_at_unix, k);
        const std::size_t drop = cache.size() - max_cache_entries;
        // The same partial split as for the overrides, here by fetch time and then by key.
        std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(drop - 1),
                         order.end());
        for (std::size_t i = 0; i < drop; ++i) cache.erase(order[i].second);
        removed += drop;
    }
    return removed;
}

std::vector<std::string> SkinStorageInner::cached_skin_names() const {
    std::vector<std::string> names;
    {
        common::ReaderLock lock(cache_mutex_);
        names.reserve(cache_.size());
        for (const auto& [k, e] : cache_) names.push_back(k);
    }
    // Sorting works on the copied names after the lock is released, so it does not hold up
    // writers.
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t SkinStorageInner::prune_expired() {
    std::size_t removed = 0;
    bool over = false;
    {
        // The size is first read under the shared lock, so the usual case does not block lookups.
        // It may change before the exclusive lock is taken, but prune_overrides_locked tests it
        // again and then does nothing.
        common::ReaderLock lock(overrides_mutex_);
        over = overrides_.size() > max_override_entries_;
    }
    if (over) {
        common::MutexLock lock(overrides_mutex_);
        removed += prune_overrides_locked(overrides_, max_override_entries_);
    }
    common::MutexLock lock(cache_mutex_);
    removed += prune_cache_locked(cache_, unix_now_secs(), cache_ttl_secs_.load());
    return removed;
}

SkinStorageFile SkinStorageInner::snapshot() const {
    // Copied under the locks, ordered after: lookups wait only for the copy.
    std::vector<std::pair<Uuid, std::string>> overrides;
    std::vector<std::pair<std::string, CachedSkinEntry>> cache;
    {
        // Both locks are held together, so the copy shows one moment for both maps. Code that
        // takes both must keep this order, overrides before cache, as load_from_disk does; the
        // reverse order could deadlock.
        common::ReaderLock o(overrides_mutex_);
        common::ReaderLock c(cache_mutex_);
        overrides.reserve(overrides_.size());
        for (const auto& [id, e] : overrides_) overrides.emplace_back(id, e.skin_name);
        cache.assign(cache_.begin(), cache_.end());
    }
    SkinStorageFile out;
    for (auto& [id, name] : overrides) out.player_overrides.emplace(id, std::move(name));
    for (auto& [k, e] : cache) out.skin_cache.emplace(std::move(k), std::move(e));
    return out;
}

// Fills the maps from the data file and sets the write guard. A missing file gives an empty store,
// an unreadable one leaves the maps alone and blocks writing, and a corrupt one gives an empty
// store that may write only once a backup exists.
void SkinStorageInner::load_from_disk() {
    const fs::path path = data_path();
    sf::remove_stale_temp_files(path);
    ReadOutcome read = read_whole_file(path);
    if (read.error) {
        // The file may still hold good data that could not be read, so flush_if_dirty must not
        // replace it.
        write_guard_.store(true);
        logger.error("读取 skins_cache.json 发生 I/O 错误，已启用写入保护",
                     {{"path", path.string()}, {"error", *read.error}});
        return;
    }
    auto clear_maps = [&] {
        common::MutexLock o(overrides_mutex_);
        overrides_.clear();
        common::MutexLock c(cache_mutex_);
        cache_.clear();
    };
    if (!read.bytes) {
        clear_maps();
        write_guard_.store(false);
        return;
    }
    std::string parse_error;
    common::Result<SkinStorageFile> parsed = common::fail("");
    if (!common::is_valid_utf8(*read.bytes)) {
        parse_error = "无效 UTF-8 编码: " + sf::utf8_error_text(*read.bytes);
    } else {
        parsed = read_skin_file(*read.bytes);
        if (!parsed) parse_error = "JSON 解析失败: " + parsed.error().message();
    }
    if (!parse_error.empty()) {
        clear_maps();
        // With a backup the old content is kept elsewhere and the path may be written again.
        // Without one the guard stays on, since the next flush would destroy the only copy.
        auto backup = sf::backup_corrupt_file(path);
        if (backup) {
            write_guard_.store(false);
            logger.warn(
                "解析 skins_cache.json 失败，已备份损坏文件并使用空皮肤缓存",
                {{"path", path.string()}, {"backup", backup->string()}, {"error", parse_error}});
        } else {
            write_guard_.store(true);
            logger.error("skins_cache.json 已损坏且备份失败，已启用写入保护防止覆盖原文件",
                         {{"path", path.string()},
                          {"parse_error", parse_error},
                          {"backup_error", backup.error().to_string()}});
        }
        return;
    }
    const SkinStorageFile& file = *parsed;
    std::size_t kept_overrides = 0;
    std::size_t kept_cache = 0;
    {
        common::MutexLock lock(overrides_mutex_);
        overrides_.clear();
        for (const auto& [id, raw] : file.player_overrides) {
            const std::string name(common::trim_white_space(raw));
            if (name.empty()) continue;
            OverrideEntry& e = overrides_[id];
            e.skin_name = name;
            // The file holds no access times, so loaded entries get new stamps in the order of the
            // file's map, and the use before a restart plays no part in pruning.
            e.last_access.store(stamp());
        }
        if (overrides_.size() > max_override_entries_)
            prune_overrides_locked(overrides_, max_override_entries_);
        kept_overrides = overrides_.size();
    }
    {
        common::MutexLock lock(cache_mutex_);
        cache_.clear();
        for (const auto& [name, e] : file.skin_cache) {
            // Keys are normalised again, so entries such as "Notch" and "notch" fall together and
            // the one read later stays.
            const std::string key = skin_key(name);
            if (key.empty() || e.value.empty() || e.signature.empty()) continue;
            cache_[key] = e;
        }
        if (!cache_.empty()) prune_cache_locked(cache_, unix_now_secs(), cache_ttl_secs_.load());
        kept_cache = cache_.size();
    }
    write_guard_.store(false);
    // Fewer entries kept than read means the file still holds dropped ones, so it needs a rewrite.
    // With three overrides of which one is blank, 2 is less than 3 and the store becomes dirty;
    // start_background_flusher then asks for the write.
    if (kept_overrides < file.player_overrides.size() || kept_cache < file.skin_cache.size())
        dirty_.store(true);
}

// Writes the file if something changed and returns true only after a successful write. Each
// failure sets the dirty flag again, so a later call retries. The lock keeps the writer thread and
// direct callers from writing at the same time.
bool SkinStorageInner::flush_if_dirty() {
    common::MutexLock flush(flush_lock_);
    // The flag is cleared before the snapshot. A change made during the write sets it again and is
    // written next time; clearing it afterwards would lose that change.
    if (!dirty_.exchange(false)) return false;
    const fs::path path = data_path();
    if (write_guard_.load()) {
        logger.error("拒绝写入 skins_cache.json：初始读取失败保护已激活",
                     {{"path", path.string()}});
        dirty_.store(true);
        return false;
    }
    // A bare file name has an empty parent path, and then there is no directory to create.
    if (const fs::path dir = path.parent_path(); !dir.empty()) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            logger.warn("创建皮肤缓存目录失败", {{"path", dir.string()}, {"error", ec.message()}});
            dirty_.store(true);
            return false;
        }
    }
    // Done before the snapshot, so expired entries do not reach the file.
    prune_expired();
    std::string text;
    try {
        text = write_skin_file(snapshot());
    } catch (const std::exception& e) {
        logger.warn("序列化 skins_cache.json 失败", {{"error", std::string(e.what())}});
        dirty_.store(true);
        return false;
    }
    auto written = sf::write_state_file(path, text);
    if (!written) {
        logger.warn("保存 skins_cache.json 失败",
                    {{"path", path.string()}, {"error", written.error().to_string()}});
        dirty_.store(true);
        return false;
    }
    return true;
}

void SkinStorageInner::request_async_flush() {
    // When the writer does not take the request, the file is written on the calling thread.
    // Callers must therefore hold neither map lock here.
    if (!writer_.request()) flush_if_dirty();
}

SkinStorage::SkinStorage(fs::path data_path)
    : SkinStorage(std::move(data_path), default_max_override_entries) {}

SkinStorage::SkinStorage(fs::path data_path, std::size_t max)
    : inner_(std::make_shared<SkinStorageInner>(std::move(data_path), max)) {}

std::shared_ptr<SkinStorage> SkinStorage::with_max_override_entries(fs::path data_path,
                                                                    std::size_t max) {
    return std::make_shared<SkinStorage>(std::move(data_path), max);
}

SkinStorage::~SkinStorage() {
    // An exception leaving a destructor would end the process, so a failure of the last flush is
    // swallowed.
    try {
        stop_and_flush();
    } catch (...) {
    }
}

bool SkinStorage::flusher_running() const {
    return inner_->writer_.running();
}

void SkinStorage::start_background_flusher() {
    // A repeated call, as on a second enable, leaves the running thread in place.
    if (inner_->writer_.running()) return;
    if (auto started = inner_->writer_.start("orvane-skins-io", inner_); !started) {
        logger.warn("启动皮肤缓存后台刷新线程失败，将在修改/卸载时同步落盘",
                    {{"error", started.error().message()}});
        return;
    }
    // Changes marked before the thread existed, such as entries dropped while loading, had no
    // writer to ask, so the request is made now.
    if (inner_->dirty_.load()) (void)inner_->writer_.request();
}

void SkinStorage::stop_and_flush() {
    // The thread is stopped first, and then this thread writes whatever is still dirty, including
    // changes the writer had not reached.
    inner_->writer_.stop();
    inner_->flush_if_dirty();
}

}  // namespace orvane::skins
