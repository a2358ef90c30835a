// TrackedPlayerMap: the players a viewer has spawned (uuid -> entity id),
// with its size mirrored into an atomic its holder keeps beside the viewer's
// uuid, so a scan over every viewer of a world can pass over the full ones
// without taking each one's lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "orvane/common/uuid.hpp"
#include "orvane/types/game.hpp"

namespace orvane::server {

class TrackedPlayerMap {
public:
    using Map = std::unordered_map<common::Uuid, types::EntityId>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    explicit TrackedPlayerMap(std::atomic<std::uint32_t>* size_mirror) : mirror_(size_mirror) {}
    TrackedPlayerMap(const TrackedPlayerMap&) = delete;
    TrackedPlayerMap& operator=(const TrackedPlayerMap&) = delete;
    TrackedPlayerMap& operator=(Map entries) {
        map_ = std::move(entries);
        publish();
        return *this;
    }

    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    bool contains(const common::Uuid& uuid) const { return map_.contains(uuid); }
    iterator find(const common::Uuid& uuid) { return map_.find(uuid); }
    const_iterator find(const common::Uuid& uuid) const { return map_.find(uuid); }

    std::pair<iterator, bool> emplace(const common::Uuid& uuid, types::EntityId id) {
        auto r = map_.emplace(uuid, id);
        publish();
        return r;
    }
    types::EntityId& operator[](const common::Uuid& uuid) {
        types::EntityId& id = map_[uuid];
        publish();
        return id;
    }
    iterator erase(const_iterator it) {
        auto next = map_.erase(it);
        publish();
        return next;
    }
    iterator erase(iterator it) { return erase(const_iterator(it)); }
    std::size_t erase(const common::Uuid& uuid) {
        const std::size_t n = map_.erase(uuid);
        publish();
        return n;
    }
    void clear() {
        map_.clear();
        publish();
    }
    // Every entry, leaving the map empty.
    Map take() {
        Map out;
        out.swap(map_);
        publish();
        return out;
    }

private:
    void publish() {
        mirror_->store(static_cast<std::uint32_t>(map_.size()), std::memory_order_relaxed);
    }

    Map map_;
    std::atomic<std::uint32_t>* mirror_;
};

}  // namespace orvane::server
