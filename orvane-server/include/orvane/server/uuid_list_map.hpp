// UuidListMap: a map from uuid to value whose entries sit in one flat array.
// A walk over the entries reads memory in order (the movement flush walks a
// mover's trackers every tick); lookups go through a hash index of the slots.
// Erasing moves the last entry into the gap, so walk order is not stable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/common/uuid.hpp"

namespace orvane::server {

template <class V>
class UuidListMap {
public:
    using value_type = std::pair<common::Uuid, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(const common::Uuid& key) const { return index_.contains(key); }

    // The value of `key`, or null when absent.
    const V* find(const common::Uuid& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }

    // The value of `key`, inserted default-made when absent.
    V& operator[](const common::Uuid& key) {
        auto [it, added] = index_.try_emplace(key, static_cast<std::uint32_t>(entries_.size()));
        if (added) entries_.emplace_back(key, V{});
        return entries_[it->second].second;
    }

    // True when `key` was new.
    bool insert_or_assign(const common::Uuid& key, V value) {
        auto [it, added] = index_.try_emplace(key, static_cast<std::uint32_t>(entries_.size()));
        if (added) {
            entries_.emplace_back(key, std::move(value));
        } else {
            entries_[it->second].second = std::move(value);
        }
        return added;
    }

    std::size_t erase(const common::Uuid& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return 0;
        const std::uint32_t slot = it->second;
        index_.erase(it);
        if (slot + 1 != entries_.size()) {
            entries_[slot] = std::move(entries_.back());
            index_[entries_[slot].first] = slot;
        }
        entries_.pop_back();
        return 1;
    }

    void clear() {
        entries_.clear();
        index_.clear();
    }

private:
    std::vector<value_type> entries_;
    std::unordered_map<common::Uuid, std::uint32_t> index_;  // uuid -> slot in entries_
};

}  // namespace orvane::server
