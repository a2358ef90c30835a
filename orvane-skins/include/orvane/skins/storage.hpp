// The skin store: per-player overrides and the texture cache in memory, kept
// in one JSON file by a background writer thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvane/common/background_writer.hpp"
#include "orvane/common/error.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/skins/lock_ranks.hpp"
#include "orvane/skins/provider.hpp"

namespace orvane::skins {

using common::Uuid;

inline constexpr std::size_t max_cache_entries = 10000;
inline constexpr std::size_t default_max_override_entries = 10000;
inline constexpr std::uint64_t default_cache_ttl_secs = 21600;

struct CachedSkinEntry {
    std::string value;
    std::string signature;
    std::uint64_t fetched_at_unix = 0;
    SkinTexture to_texture() const { return {value, signature}; }
    friend bool operator==(const CachedSkinEntry&, const CachedSkinEntry&) = default;
};

struct OverrideEntry {
    std::string skin_name;
    std::atomic<std::uint64_t> last_access{0};
};

// The file's form; both maps ordered by key.
struct SkinStorageFile {
    std::map<Uuid, std::string> player_overrides;
    std::map<std::string, CachedSkinEntry> skin_cache;
};

// Seconds since 1970; 0 when the clock reads earlier.
std::uint64_t unix_now_secs();
// The cache key: trimmed, ASCII lower case; empty means no key.
std::string skin_key(std::string_view name);

// The data file's text and its reader (the whole file fails on any fault).
std::string write_skin_file(const SkinStorageFile& file);
common::Result<SkinStorageFile> read_skin_file(std::string_view text);

class SkinStorageInner {
public:
    SkinStorageInner(std::filesystem::path data_path, std::size_t max_override_entries);

    std::filesystem::path data_path() const;
    void set_data_path(std::filesystem::path path);
    void set_cache_ttl_secs(std::uint64_t secs) { cache_ttl_secs_.store(secs); }

    std::optional<std::string> get_override(const Uuid& player);
    void set_override(const Uuid& player, std::string_view skin_name);
    bool remove_override(const Uuid& player);
    std::size_t override_count() const;

    std::optional<SkinTexture> get_valid_cached(std::string_view skin_name,
                                                std::uint64_t ttl_secs) const;
    void put_cached_with_timestamp(std::string_view skin_name, const SkinTexture& texture,
                                   std::uint64_t fetched_at_unix);
    std::vector<std::string> cached_skin_names() const;

    void load_from_disk();
    bool flush_if_dirty();
    void request_async_flush();
    std::size_t prune_expired();
    SkinStorageFile snapshot() const;

    bool is_dirty() const { return dirty_.load(); }
    bool write_guard() const { return write_guard_.load(); }

    using OverrideMap = std::unordered_map<Uuid, OverrideEntry>;
    using CacheMap = std::unordered_map<std::string, CachedSkinEntry>;
    static std::size_t prune_cache_locked(CacheMap& cache, std::uint64_t now, std::uint64_t ttl);
    static std::size_t prune_overrides_locked(OverrideMap& overrides, std::size_t target);

private:
    friend class SkinStorage;
    std::uint64_t stamp() { return access_clock_.fetch_add(1); }

    mutable common::RankedSharedMutex path_mutex_{ranks::data_path};
    std::filesystem::path data_path_ ORVANE_GUARDED_BY(path_mutex_);
    mutable common::RankedSharedMutex overrides_mutex_{ranks::overrides};
    OverrideMap overrides_ ORVANE_GUARDED_BY(overrides_mutex_);
    std::atomic<std::uint64_t> access_clock_{1};
    const std::size_t max_override_entries_;
    mutable common::RankedSharedMutex cache_mutex_{ranks::cache};
    CacheMap cache_ ORVANE_GUARDED_BY(cache_mutex_);
    std::atomic<std::uint64_t> cache_ttl_secs_{default_cache_ttl_secs};
    common::RankedMutex flush_lock_{ranks::flush};
    std::atomic<bool> write_guard_{false};
    std::atomic<bool> dirty_{false};
    // Last: it stops before what its writes read goes.
    common::BackgroundWriter writer_;
};

class SkinStorage {
public:
    explicit SkinStorage(std::filesystem::path data_path);
    static std::shared_ptr<SkinStorage> with_max_override_entries(std::filesystem::path data_path,
                                                                  std::size_t max);
    SkinStorage(std::filesystem::path data_path, std::size_t max);
    ~SkinStorage();
    SkinStorage(const SkinStorage&) = delete;
    SkinStorage& operator=(const SkinStorage&) = delete;

    std::filesystem::path data_path() const { return inner_->data_path(); }
    void set_data_path(std::filesystem::path path) { inner_->set_data_path(std::move(path)); }
    void set_cache_ttl_secs(std::uint64_t secs) { inner_->set_cache_ttl_secs(secs); }

    std::optional<std::string> get_override(const Uuid& p) { return inner_->get_override(p); }
    void set_override(const Uuid& p, std::string_view name) { inner_->set_override(p, name); }
    bool remove_override(const Uuid& p) { return inner_->remove_override(p); }
    std::size_t override_count() const { return inner_->override_count(); }

    std::optional<SkinTexture> get_valid_cached(std::string_view name, std::uint64_t ttl) const {
        return inner_->get_valid_cached(name, ttl);
    }
    void put_cached(std::string_view name, const SkinTexture& t) {
        inner_->put_cached_with_timestamp(name, t, unix_now_secs());
    }
    void put_cached_with_timestamp(std::string_view name, const SkinTexture& t, std::uint64_t at) {
        inner_->put_cached_with_timestamp(name, t, at);
    }
    std::vector<std::string> cached_skin_names() const { return inner_->cached_skin_names(); }

    void load_from_disk() { inner_->load_from_disk(); }
    void start_background_flusher();
    void request_async_flush() { inner_->request_async_flush(); }
    bool flush_if_dirty() { return inner_->flush_if_dirty(); }
    void stop_and_flush();
    std::size_t prune_expired() { return inner_->prune_expired(); }
    SkinStorageFile snapshot() const { return inner_->snapshot(); }
    const std::shared_ptr<SkinStorageInner>& inner() const { return inner_; }
    bool flusher_running() const;

private:
    std::shared_ptr<SkinStorageInner> inner_;
};

}  // namespace orvane::skins
