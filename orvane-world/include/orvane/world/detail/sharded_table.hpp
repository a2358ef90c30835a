// A small sharded hash table for the world's chunk map: each shard behind its
// own reader-writer lock, with the conditional removal that unloading needs.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/world/lock_ranks.hpp"

namespace orvane::world::detail {

template <class K, class V, class Hash = std::hash<K>>
class ShardedTable {
public:
    explicit ShardedTable(std::size_t shards = 32) : count_(shards), shards_(new Shard[shards]) {}

    std::optional<V> get(const K& key) const {
        const Shard& s = shard(key);
        std::shared_lock lock(s.mutex);
        auto it = s.map.find(key);
        if (it == s.map.end()) return std::nullopt;
        return it->second;
    }
    // fn(value) under the shard's read lock, without copying the value; false
    // when the key is absent.
    template <class Fn>
    bool visit(const K& key, Fn&& fn) const {
        const Shard& s = shard(key);
        std::shared_lock lock(s.mutex);
        auto it = s.map.find(key);
        if (it == s.map.end()) return false;
        fn(it->second);
        return true;
    }
    bool contains(const K& key) const {
        const Shard& s = shard(key);
        std::shared_lock lock(s.mutex);
        return s.map.contains(key);
    }
    void insert_or_assign(const K& key, V value) {
        Shard& s = shard(key);
        std::unique_lock lock(s.mutex);
        s.map.insert_or_assign(key, std::move(value));
    }
    // Removes the entry when pred(value) holds, under the shard's write lock.
    template <class Pred>
    bool erase_if(const K& key, Pred&& pred) {
        Shard& s = shard(key);
        std::unique_lock lock(s.mutex);
        auto it = s.map.find(key);
        if (it == s.map.end() || !pred(it->second)) return false;
        s.map.erase(it);
        return true;
    }
    std::size_t size() const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            std::shared_lock lock(shards_[i].mutex);
            n += shards_[i].map.size();
        }
        return n;
    }
    // fn(key, value) under each shard's read lock in turn.
    template <class Fn>
    void for_each(Fn&& fn) const {
        for (std::size_t i = 0; i < count_; ++i) {
            std::shared_lock lock(shards_[i].mutex);
            for (const auto& [k, v] : shards_[i].map) fn(k, v);
        }
    }
    std::vector<std::pair<K, V>> snapshot() const {
        std::vector<std::pair<K, V>> out;
        for_each([&](const K& k, const V& v) { out.emplace_back(k, v); });
        return out;
    }

private:
    // A line each, so readers of different shards do not share one.
    struct alignas(64) Shard {
        mutable common::RankedSharedMutex mutex{ranks::chunk_table};
        std::unordered_map<K, V, Hash> map;  // guarded by mutex
    };
    Shard& shard(const K& key) { return shards_[Hash{}(key) % count_]; }
    const Shard& shard(const K& key) const { return shards_[Hash{}(key) % count_]; }

    std::size_t count_;
    std::unique_ptr<Shard[]> shards_;
};

}  // namespace orvane::world::detail
