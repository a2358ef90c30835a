// The server's containers: world chest contents by (world, position), ender
// chest contents by owner, the viewers of every chest position, and the
// rate-limiting state of lid animations and contents refreshes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "orvane/common/guarded.hpp"
#include "orvane/common/sharded_map.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/sim/open_container.hpp"
#include "orvane/types/item.hpp"

namespace orvane::server {

using containers::ChestKey;
using containers::ChestKeyHash;

inline constexpr std::size_t kContainerSlots = 27;
using ContainerSlots = std::array<std::optional<types::ItemStack>, kContainerSlots>;

// One chest's (or ender chest's) contents, shared by everyone who opens it.
struct ContainerContents {
    mutable common::RankedMutex mutex{ranks::container_contents};
    ContainerSlots slots ORVANE_GUARDED_BY(mutex);  // always exactly 27

    ContainerSlots copy() const {
        common::MutexLock g(mutex);
        return slots;
    }
};
using ContainerRef = std::shared_ptr<ContainerContents>;

struct ContainerLidSyncState {
    std::unordered_map<ChestKey, std::uint32_t, ChestKeyHash> emitted;  // viewer count announced
    std::unordered_set<ChestKey, ChestKeyHash> pending;                 // changed again since
};

struct ChestViewerSyncState {
    std::unordered_set<ChestKey, ChestKeyHash> refreshed;  // snapshot sent since the last flush
    std::unordered_set<ChestKey, ChestKeyHash> pending;    // changed again since
};

struct ContainerStore {
    common::ShardedMap<ChestKey, ContainerRef, ChestKeyHash> world_chests;
    common::ShardedMap<common::Uuid, ContainerRef> ender_chests;

    // Invariant: a key is present only while its set is non-empty, and a
    // player's UUID is in the set of exactly the key of his open container.
    common::Guarded<std::unordered_map<ChestKey, std::unordered_set<common::Uuid>, ChestKeyHash>>
        chest_viewers{ranks::chest_viewers};

    common::RankedMutex container_lid_sync{ranks::container_lid_sync};
    ContainerLidSyncState lid_sync ORVANE_GUARDED_BY(container_lid_sync);
    std::atomic<bool> container_lids_dirty{false};  // raised under container_lid_sync

    common::RankedMutex chest_viewer_sync{ranks::chest_viewer_sync};
    ChestViewerSyncState viewer_sync ORVANE_GUARDED_BY(chest_viewer_sync);
    std::atomic<bool> chest_viewers_dirty{false};  // raised under chest_viewer_sync

    std::vector<common::Uuid> viewers_of(const ChestKey& key) const;
    std::size_t viewer_count(const ChestKey& key) const;
};

// Puts the item into matching stacks, then empty slots, in slot order; the
// part that did not fit, or none. An item with id or count 0 or less is dropped.
std::optional<types::ItemStack> deposit_into_container_slots(
    std::span<std::optional<types::ItemStack>> slots, const types::ItemStack& item);

}  // namespace orvane::server
