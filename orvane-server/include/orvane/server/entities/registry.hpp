// The server-wide registries of world entities, one sharded map per kind,
// and the passenger links between players.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "orvane/common/lock_order.hpp"
#include "orvane/common/sharded_map.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/server/entities/records.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/position.hpp"

namespace orvane::server::entities {

struct MobPrevLocation {
    types::Location location;
    std::uint64_t tick = 0;
};

// The registries' callbacks read the world (blocks under an item, a mob's
// ground), so their shards rank below the world's locks.
struct WorldEntities {
    common::ShardedMap<types::EntityId, NpcEntry> npcs{ranks::world_entities};
    common::ShardedMap<types::EntityId, HologramLineEntry> holograms{ranks::world_entities};
    common::ShardedMap<types::EntityId, DroppedItemEntry> dropped_items{ranks::world_entities};
    common::ShardedMap<types::EntityId, MobEntry> mobs{ranks::world_entities};
    common::ShardedMap<types::EntityId, ObjectEntityEntry> objects{ranks::world_entities};
    common::ShardedMap<types::EntityId, ArrowEntry> arrows{ranks::world_entities};
    // A mob's location before its latest move, with the tick of that move.
    common::ShardedMap<types::EntityId, MobPrevLocation> mob_prev_locations;

    // A key of any of the six registries, tested npcs first.
    bool is_registered(types::EntityId id) const {
        return npcs.contains(id) || holograms.contains(id) || dropped_items.contains(id) ||
               mobs.contains(id) || objects.contains(id) || arrows.contains(id);
    }
    std::optional<MobPrevLocation> mob_prev_location(types::EntityId id) const {
        return mob_prev_locations.get(id);
    }
};

// A vehicle carries at most one passenger and a passenger rides at most one
// vehicle. Invariant: both maps change together, only under passenger_lock;
// vehicle_by_passenger is the reverse index of passenger_by_vehicle.
struct PassengerLinks {
    common::ShardedMap<common::Uuid, common::Uuid> passenger_by_vehicle;
    common::ShardedMap<common::Uuid, common::Uuid> vehicle_by_passenger;
    common::RankedMutex passenger_lock{ranks::passenger};
};

}  // namespace orvane::server::entities
