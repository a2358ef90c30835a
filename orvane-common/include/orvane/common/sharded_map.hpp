// Sharded concurrent hash map and set: each shard is an unordered container
// behind its own reader-writer lock, chosen by the key's hash % shard count,
// so operations on different keys rarely contend. Every instance mixes its
// own random seed into the hash, so shard and bucket placement differ from
// one instance (and run) to the next.
//
// Callbacks (with_value, for_each, retain, remove_if, ...) run while a shard
// lock is held: they must not call back into the same map or set, and should
// be short. The shard locks are ranked (kShardRank unless the owner names
// another): by default a callback may take no other ranked lock but the
// server's concurrency kit's; a map whose callbacks take locks, or which is
// used under another map's callback, is given a rank below them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvane/common/lock_order.hpp"
#include "orvane/common/lock_ranks.hpp"

namespace orvane::common {

// After every component's own locks, before the server's concurrency kit.
inline constexpr LockRank kShardRank = ranks::kit::sharded_map;

namespace detail {
inline std::size_t default_shard_count() {
    const std::size_t n = std::thread::hardware_concurrency();
    return n == 0 ? 16 : n * 4;
}

// A fresh random seed per call (from the operating system's source once, then a sequence).
std::uint64_t next_hash_seed();

inline std::uint64_t mix_hash(std::uint64_t h, std::uint64_t seed) {
    h ^= seed;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

template <class K, class Hash>
struct SeededHash {
    [[no_unique_address]] Hash hash{};
    std::uint64_t seed = 0;
    std::size_t operator()(const K& key) const {
        return static_cast<std::size_t>(mix_hash(static_cast<std::uint64_t>(hash(key)), seed));
    }
};

// Shard from the high half of the seeded hash; buckets inside use all of it.
inline std::size_t shard_index(std::size_t seeded_hash, std::size_t shard_count) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(seeded_hash) >> 32) % shard_count);
}
}  // namespace detail

template <class K, class V, class Hash = std::hash<K>>
class ShardedMap {
public:
    explicit ShardedMap(std::size_t shard_count = detail::default_shard_count())
        : ShardedMap(kShardRank, shard_count) {}
    explicit ShardedMap(const LockRank& rank,
                        std::size_t shard_count = detail::default_shard_count())
        : hash_{Hash{}, detail::next_hash_seed()},
          shards_(shard_count == 0 ? 1 : shard_count, Shard(rank, Map(0, hash_))) {}

    ShardedMap(const ShardedMap&) = delete;
    ShardedMap& operator=(const ShardedMap&) = delete;

    std::size_t shard_count() const { return shards_.size(); }

    // A copy of the value, if present.
    std::optional<V> get(const K& key) const {
        const Shard& s = shard(key);
        if (s.empty()) return std::nullopt;
        ReaderLock lock(s.mutex);
        auto it = s.map.find(key);
        if (it == s.map.end()) return std::nullopt;
        return it->second;
    }

    bool contains(const K& key) const {
        const Shard& s = shard(key);
        if (s.empty()) return false;
        ReaderLock lock(s.mutex);
        return s.map.find(key) != s.map.end();
    }

    // Inserts when absent; an existing value stays. True when inserted.
    bool insert(K key, V value) {
        Shard& s = shard(key);
        MutexLock lock(s.mutex);
        const bool inserted = s.map.try_emplace(std::move(key), std::move(value)).second;
        s.resized();
        return inserted;
    }

    // Inserts or replaces. True when the key was new.
    bool insert_or_assign(K key, V value) {
        Shard& s = shard(key);
        MutexLock lock(s.mutex);
        const bool inserted = s.map.insert_or_assign(std::move(key), std::move(value)).second;
        s.resized();
        return inserted;
    }

    // True when the key was present.
    bool erase(const K& key) {
        Shard& s = shard(key);
        MutexLock lock(s.mutex);
        const bool erased = s.map.erase(key) != 0;
        s.resized();
        return erased;
    }

    // Removes and returns the value, if present.
    std::optional<V> remove(const K& key) {
        Shard& s = shard(key);
        MutexLock lock(s.mutex);
        auto it = s.map.find(key);
        if (it == s.map.end()) return std::nullopt;
        std::optional<V> out(std::move(it->second));
        s.map.erase(it);
        s.resized();
        return out;
    }

    // Runs fn(V&) under the shard's write lock. Returns whether the key was
    // present (fn returning void) or a copy of fn's result when present.
    template <class Fn>
    auto with_value(const K& key, Fn&& fn) {
        Shard& s = shard(key);
        MutexLock lock(s.mutex);
        return call_found(s.map, key, std::forward<Fn>(fn));
    }

    // Runs fn(const V&) under the shard's read lock; results as with_value.
    template <class Fn>
    auto with_value_shared(const K& key, Fn&& fn) const {
        const Shard& s = shard(key);
        ReaderLock lock(s.mutex);
        return call_found(s.map, key, std::forward<Fn>(fn));
    }

    // Runs fn(V&) on the value, inserting make() first when absent; returns
    // fn's result (by value: nothing may point into the map past the lock).
    template <class Make, class Fn>
    auto with_value_or_insert(const K& key, Make&& make, Fn&& fn) {
        Shard& s = shard(key);
        MutexLock lock(s.mutex);
        auto it = s.map.find(key);
        if (it == s.map.end()) {
            it = s.map.emplace(key, std::forward<Make>(make)()).first;
            s.resized();
        }
        return std::forward<Fn>(fn)(it->second);
    }

    // Sum over the shards; other threads may change it at any moment.
    std::size_t size() const {
        std::size_t n = 0;
        for (const Shard& s : shards_) n += s.entries.load(std::memory_order_acquire);
        return n;
    }

    bool empty() const { return size() == 0; }

    // fn(const K&, const V&) for every entry, shard by shard under read locks.
    // Not a consistent snapshot across shards.
    template <class Fn>
    void for_each(Fn&& fn) const {
        for (const Shard& s : shards_) {
            if (s.empty()) continue;
            ReaderLock lock(s.mutex);
            for (const auto& [k, v] : s.map) fn(k, v);
        }
    }

    // fn(const K&, V&) for every entry, shard by shard under write locks.
    template <class Fn>
    void for_each_mut(Fn&& fn) {
        for (Shard& s : shards_) {
            MutexLock lock(s.mutex);
            for (auto& [k, v] : s.map) fn(k, v);
        }
    }

    // Copies of all entries (each shard copied under its lock).
    std::vector<std::pair<K, V>> snapshot() const {
        std::vector<std::pair<K, V>> out;
        for_each([&](const K& k, const V& v) { out.emplace_back(k, v); });
        return out;
    }

    std::vector<K> keys() const {
        std::vector<K> out;
        for_each([&](const K& k, const V&) { out.push_back(k); });
        return out;
    }

    std::vector<V> values() const {
        std::vector<V> out;
        for_each([&](const K&, const V& v) { out.push_back(v); });
        return out;
    }

    // Keeps the entries for which keep(const K&, V&) is true; returns how many were removed.
    template <class Pred>
    std::size_t retain(Pred&& keep) {
        return remove_if([&](const K& k, V& v) { return !keep(k, v); });
    }

    // Removes the entries for which pred(const K&, V&) is true; returns how many.
    template <class Pred>
    std::size_t remove_if(Pred&& pred) {
        std::size_t removed = 0;
        for (Shard& s : shards_) {
            MutexLock lock(s.mutex);
            for (auto it = s.map.begin(); it != s.map.end();) {
                if (pred(it->first, it->second)) {
                    it = s.map.erase(it);
                    ++removed;
                } else {
                    ++it;
                }
            }
            s.resized();
        }
        return removed;
    }

    void clear() {
        for (Shard& s : shards_) {
            MutexLock lock(s.mutex);
            s.map.clear();
            s.resized();
        }
    }

private:
    using Seeded = detail::SeededHash<K, Hash>;
    using Map = std::unordered_map<K, V, Seeded>;
    struct alignas(64) Shard {  // one cache line apart, so shard locks do not falsely share
        Shard(const LockRank& rank, Map m) : mutex(rank), map(std::move(m)) {}
        // Only to fill the shard vector from one empty shard, which no other
        // thread sees yet.
        Shard(const Shard& other) ORVANE_NO_THREAD_SAFETY_ANALYSIS : mutex(other.mutex.rank()),
                                                                     entries(other.map.size()),
                                                                     map(other.map) {}
        // A lookup in an empty shard answers from `entries` without the lock:
        // an uncontended read instead of a write to the lock's cache line.
        bool empty() const { return entries.load(std::memory_order_acquire) == 0; }
        // After every change of `map`, under the write lock.
        void resized() ORVANE_REQUIRES(mutex) {
            entries.store(map.size(), std::memory_order_release);
        }
        mutable RankedSharedMutex mutex;
        std::atomic<std::size_t> entries{0};  // map.size(), written under mutex
        Map map ORVANE_GUARDED_BY(mutex);
    };

    template <class Map, class Fn>
    static auto call_found(Map& map, const K& key, Fn&& fn) {
        auto it = map.find(key);
        using R = std::decay_t<std::invoke_result_t<Fn, decltype((it->second))>>;
        if constexpr (std::is_void_v<R>) {
            if (it == map.end()) return false;
            std::forward<Fn>(fn)(it->second);
            return true;
        } else {
            if (it == map.end()) return std::optional<R>();
            return std::optional<R>(std::forward<Fn>(fn)(it->second));
        }
    }

    Shard& shard(const K& key) { return shards_[detail::shard_index(hash_(key), shards_.size())]; }
    const Shard& shard(const K& key) const {
        return shards_[detail::shard_index(hash_(key), shards_.size())];
    }

    Seeded hash_;                // fixed after construction
    std::vector<Shard> shards_;  // fixed size after construction
};

template <class K, class Hash = std::hash<K>>
class ShardedSet {
public:
    explicit ShardedSet(std::size_t shard_count = detail::default_shard_count())
        : ShardedSet(kShardRank, shard_count) {}
    explicit ShardedSet(const LockRank& rank,
                        std::size_t shard_count = detail::default_shard_count())
        : hash_{Hash{}, detail::next_hash_seed()},
          shards_(shard_count == 0 ? 1 : shard_count, Shard(rank, Set(0, hash_))) {}

    ShardedSet(const ShardedSet&) = delete;
    ShardedSet& operator=(const ShardedSet&) = delete;

    std::size_t shard_count() const { return shards_.size(); }

    // True when inserted (the key was absent).
    bool insert(K key) {
        Shard& s = shard(key);
        MutexLock lock(s.mutex);
        const bool inserted = s.set.insert(std::move(key)).second;
        s.resized();
        return inserted;
    }

    // True when the key was present.
    bool erase(const K& key) {
        Shard& s = shard(key);
        MutexLock lock(s.mutex);
        const bool erased = s.set.erase(key) != 0;
        s.resized();
        return erased;
    }

    bool contains(const K& key) const {
        const Shard& s = shard(key);
        if (s.empty()) return false;
        ReaderLock lock(s.mutex);
        return s.set.find(key) != s.set.end();
    }

    std::size_t size() const {
        std::size_t n = 0;
        for (const Shard& s : shards_) n += s.entries.load(std::memory_order_acquire);
        return n;
    }

    bool empty() const { return size() == 0; }

    template <class Fn>
    void for_each(Fn&& fn) const {
        for (const Shard& s : shards_) {
            if (s.empty()) continue;
            ReaderLock lock(s.mutex);
            for (const auto& k : s.set) fn(k);
        }
    }

    std::vector<K> snapshot() const {
        std::vector<K> out;
        for_each([&](const K& k) { out.push_back(k); });
        return out;
    }

    template <class Pred>
    std::size_t retain(Pred&& keep) {
        return remove_if([&](const K& k) { return !keep(k); });
    }

    template <class Pred>
    std::size_t remove_if(Pred&& pred) {
        std::size_t removed = 0;
        for (Shard& s : shards_) {
            MutexLock lock(s.mutex);
            for (auto it = s.set.begin(); it != s.set.end();) {
                if (pred(*it)) {
                    it = s.set.erase(it);
                    ++removed;
                } else {
                    ++it;
                }
            }
            s.resized();
        }
        return removed;
    }

    void clear() {
        for (Shard& s : shards_) {
            MutexLock lock(s.mutex);
            s.set.clear();
            s.resized();
        }
    }

private:
    using Seeded = detail::SeededHash<K, Hash>;
    using Set = std::unordered_set<K, Seeded>;
    struct alignas(64) Shard {  // one cache line apart, so shard locks do not falsely share
        Shard(const LockRank& rank, Set s) : mutex(rank), set(std::move(s)) {}
        // Only to fill the shard vector from one empty shard, which no other
        // thread sees yet.
        Shard(const Shard& other) ORVANE_NO_THREAD_SAFETY_ANALYSIS : mutex(other.mutex.rank()),
                                                                     entries(other.set.size()),
                                                                     set(other.set) {}
        // As the map's shard: lookups in an empty shard take no lock.
        bool empty() const { return entries.load(std::memory_order_acquire) == 0; }
        void resized() ORVANE_REQUIRES(mutex) {
            entries.store(set.size(), std::memory_order_release);
        }
        mutable RankedSharedMutex mutex;
        std::atomic<std::size_t> entries{0};  // set.size(), written under mutex
        Set set ORVANE_GUARDED_BY(mutex);
    };

    Shard& shard(const K& key) { return shards_[detail::shard_index(hash_(key), shards_.size())]; }
    const Shard& shard(const K& key) const {
        return shards_[detail::shard_index(hash_(key), shards_.size())];
    }

    Seeded hash_;                // fixed after construction
    std::vector<Shard> shards_;  // fixed size after construction
};

}  // namespace orvane::common
