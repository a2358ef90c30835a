// A small sharded hash table for the world's chunk map: each shard behind its
// own reader-writer lock for changes and walks, with the conditional removal
// that unloading needs. Lookups take no lock: each shard also publishes an
// open-addressing index of atomic slots, read inside an EpochGuard, and
// entries and old indexes are retired, never freed under a reader.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/world/detail/epoch.hpp"
#include "orvane/world/lock_ranks.hpp"

namespace orvane::world::detail {

template <class K, class V, class Hash = std::hash<K>>
class ShardedTable {
    struct Entry {
        K key;
        V value;
    };

public:
    explicit ShardedTable(std::size_t shards = 32) : count_(shards), shards_(new Shard[shards]) {}
    ShardedTable(const ShardedTable&) = delete;
    ShardedTable& operator=(const ShardedTable&) = delete;
    ~ShardedTable() {
        // Nobody reads a table that is being destroyed.
        for (std::size_t i = 0; i < count_; ++i) {
            for (auto& [k, e] : shards_[i].map) delete e;
            delete shards_[i].index.load(std::memory_order_relaxed);
        }
    }

    std::optional<V> get(const K& key) const {
        EpochGuard guard;
        if (const V* v = find(key)) return *v;
        return std::nullopt;
    }
    // fn(value) without copying the value and without a lock; false when the
    // key is absent. The value may be removed meanwhile, but stays alive
    // until fn returns.
    template <class Fn>
    bool visit(const K& key, Fn&& fn) const {
        EpochGuard guard;
        const V* v = find(key);
        if (v == nullptr) return false;
        fn(*v);
        return true;
    }
    bool contains(const K& key) const {
        EpochGuard guard;
        return find(key) != nullptr;
    }
    void insert_or_assign(const K& key, V value) {
        Shard& s = shard(key);
        common::MutexLock lock(s.mutex);
        auto* e = new Entry{key, std::move(value)};
        auto it = s.map.find(key);
        if (it != s.map.end()) {
            Entry* old = it->second;
            it->second = e;
            s.slot_of(old, hash_of(key))->store(e, std::memory_order_release);
            retire(old);
            return;
        }
        s.map.emplace(key, e);
        s.add(e, hash_of(key));
    }
    // Removes the entry when pred(value) holds, under the shard's write lock.
    template <class Pred>
    bool erase_if(const K& key, Pred&& pred) {
        Shard& s = shard(key);
        common::MutexLock lock(s.mutex);
        auto it = s.map.find(key);
        if (it == s.map.end() || !pred(it->second->value)) return false;
        Entry* old = it->second;
        s.map.erase(it);
        s.slot_of(old, hash_of(key))->store(tombstone(), std::memory_order_release);
        retire(old);
        return true;
    }
    std::size_t size() const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            common::ReaderLock lock(shards_[i].mutex);
            n += shards_[i].map.size();
        }
        return n;
    }
    // fn(key, value) under each shard's read lock in turn.
    template <class Fn>
    void for_each(Fn&& fn) const {
        for (std::size_t i = 0; i < count_; ++i) {
            common::ReaderLock lock(shards_[i].mutex);
            for (const auto& [k, e] : shards_[i].map) fn(k, e->value);
        }
    }
    std::vector<std::pair<K, V>> snapshot() const {
        std::vector<std::pair<K, V>> out;
        for_each([&](const K& k, const V& v) { out.emplace_back(k, v); });
        return out;
    }

private:
    using Slot = std::atomic<const Entry*>;

    // Open addressing with linear probing; a removed entry leaves a tombstone,
    // and at least half the slots are always empty, so every probe ends.
    struct Index {
        explicit Index(std::size_t capacity) : mask(capacity - 1), slots(new Slot[capacity]) {
            for (std::size_t i = 0; i < capacity; ++i)
                slots[i].store(nullptr, std::memory_order_relaxed);
        }
        std::size_t mask;
        std::size_t used = 0;  // slots not empty, tombstones included; guarded by the shard
        std::unique_ptr<Slot[]> slots;
    };

    // A line each, so readers of different shards do not share one.
    struct alignas(64) Shard {
        mutable common::RankedSharedMutex mutex{ranks::chunk_table};
        std::unordered_map<K, Entry*, Hash> map ORVANE_GUARDED_BY(mutex);  // owns the entries
        std::atomic<Index*> index{nullptr};                                // replaced under mutex

        // The slot holding `e`, which is in the index.
        Slot* slot_of(const Entry* e, std::size_t h) {
            Index* ix = index.load(std::memory_order_relaxed);
            for (std::size_t i = h & ix->mask;; i = (i + 1) & ix->mask)
                if (ix->slots[i].load(std::memory_order_relaxed) == e) return &ix->slots[i];
        }
        // Indexes `e`, which the map holds already.
        void add(const Entry* e, std::size_t h) ORVANE_REQUIRES(mutex) {
            Index* ix = index.load(std::memory_order_relaxed);
            if (ix == nullptr || (ix->used + 1) * 2 > ix->mask + 1) {
                rebuild();
                return;
            }
            for (std::size_t i = h & ix->mask;; i = (i + 1) & ix->mask) {
                const Entry* at = ix->slots[i].load(std::memory_order_relaxed);
                if (at != nullptr && at != tombstone()) continue;
                if (at == nullptr) ++ix->used;
                ix->slots[i].store(e, std::memory_order_release);
                return;
            }
        }
        // A fresh index of the map's entries, a quarter full at most: the
        // old one's tombstones go.
        void rebuild() ORVANE_REQUIRES(mutex) {
            const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, map.size() * 4));
            auto* fresh = new Index(capacity);
            for (const auto& [k, e] : map) {
                std::size_t i = hash_of(k) & fresh->mask;
                while (fresh->slots[i].load(std::memory_order_relaxed) != nullptr)
                    i = (i + 1) & fresh->mask;
                fresh->slots[i].store(e, std::memory_order_relaxed);
                ++fresh->used;
            }
            retire(index.exchange(fresh, std::memory_order_release));
        }
    };

    static const Entry* tombstone() {
        static const char mark = 0;
        return reinterpret_cast<const Entry*>(&mark);
    }
    // Bits apart from the ones that chose the shard.
    static std::size_t hash_of(const K& key) {
        return static_cast<std::size_t>((std::uint64_t{Hash{}(key)} * 0x9E3779B97F4A7C15ULL) >> 32);
    }

    // The value under `key`, or null; the caller holds an EpochGuard.
    const V* find(const K& key) const {
        const Index* ix = shard(key).index.load(std::memory_order_acquire);
        if (ix == nullptr) return nullptr;
        for (std::size_t i = hash_of(key) & ix->mask;; i = (i + 1) & ix->mask) {
            const Entry* e = ix->slots[i].load(std::memory_order_acquire);
            if (e == nullptr) return nullptr;
            if (e != tombstone() && e->key == key) return &e->value;
        }
    }

    Shard& shard(const K& key) { return shards_[Hash{}(key) % count_]; }
    const Shard& shard(const K& key) const { return shards_[Hash{}(key) % count_]; }

    std::size_t count_;
    std::unique_ptr<Shard[]> shards_;
};

}  // namespace orvane::world::detail
