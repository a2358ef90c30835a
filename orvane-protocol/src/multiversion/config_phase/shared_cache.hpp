// A process-wide map from a small key to a shared immutable result: lookups
// share the read lock, a miss builds with no lock held and the first stored
// result wins, so every caller of one key gets the same object.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "cache_ranks.hpp"
#include "orvane/common/lock_order.hpp"

namespace orvane::protocol::multiversion::config_phase {

template <class Key, class Value>
class SharedCache {
public:
    using Ptr = std::shared_ptr<const Value>;

    Ptr find(const Key& key) const {
        common::ReaderLock lock(lock_);
        const auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : it->second;
    }

    // The stored entry for `key`, or `built` once stored.
    Ptr insert(const Key& key, Ptr built) {
        common::MutexLock lock(lock_);
        return entries_.try_emplace(key, std::move(built)).first->second;
    }

    // As insert, but past `bound` entries `built` is handed back unstored.
    Ptr insert_within(const Key& key, Ptr built, std::size_t bound) {
        common::MutexLock lock(lock_);
        if (entries_.size() > bound) return built;
        return entries_.try_emplace(key, std::move(built)).first->second;
    }

    template <class Build>
    Ptr get_or_build(const Key& key, Build&& build) {
        if (auto hit = find(key)) return hit;
        return insert(key, std::make_shared<const Value>(std::forward<Build>(build)()));
    }

    std::size_t size() const {
        common::ReaderLock lock(lock_);
        return entries_.size();
    }

private:
    mutable common::RankedSharedMutex lock_{ranks::config_cache};
    std::map<Key, Ptr> entries_ ORVANE_GUARDED_BY(lock_);
};

}  // namespace orvane::protocol::multiversion::config_phase
