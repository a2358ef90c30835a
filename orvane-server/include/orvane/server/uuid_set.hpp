// UuidSet: a set of uuids kept sorted in one flat array. Every player keeps
// one of the tab entries it was sent, about one per player online, so its
// size per entry counts more than the cost of an insert: an entry takes the
// uuid's 16 bytes and no node of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "orvane/common/uuid.hpp"

namespace orvane::server {

class UuidSet {
public:
    using const_iterator = std::vector<common::Uuid>::const_iterator;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    bool contains(const common::Uuid& u) const {
        return std::binary_search(entries_.begin(), entries_.end(), u);
    }

    // True when `u` was new.
    bool insert(const common::Uuid& u) {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), u);
        if (it != entries_.end() && *it == u) return false;
        entries_.insert(it, u);
        return true;
    }

    // Many at once: one sort, not an insert each.
    void insert_all(const std::vector<common::Uuid>& more) {
        entries_.insert(entries_.end(), more.begin(), more.end());
        std::sort(entries_.begin(), entries_.end());
        entries_.erase(std::unique(entries_.begin(), entries_.end()), entries_.end());
    }

    std::size_t erase(const common::Uuid& u) {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), u);
        if (it == entries_.end() || *it != u) return 0;
        entries_.erase(it);
        return 1;
    }

    void clear() { std::vector<common::Uuid>().swap(entries_); }

private:
    std::vector<common::Uuid> entries_;  // ascending, no repeats
};

}  // namespace orvane::server
