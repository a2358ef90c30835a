// What the arrow, dropped-item and vitals phases reach of the server: the
// damage context, the world-entity registries with their tracking
// broadcasts, the per-world index of dropped items, and the plug-in
// interface calls they make. An empty hook gets the minimal default of
// make_world_sim_context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvane/common/sharded_map.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/entities/registry.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/sim/context.hpp"
#include "orvane/server/tracking/context.hpp"

namespace orvane::server {

// The dropped-item ids of one world. Invariant: a set that left the index
// is marked retired under its lock and never takes another id.
struct WorldItemIds {
    mutable common::RankedSharedMutex mutex{ranks::dropped_item_ids};
    std::unordered_set<types::EntityId> ids ORVANE_GUARDED_BY(mutex);
    bool retired ORVANE_GUARDED_BY(mutex) = false;
};

// World name -> that world's dropped-item ids; a world whose set becomes
// empty loses its entry. Its callbacks take a set's lock.
struct DroppedItemIndex : common::ShardedMap<std::string, std::shared_ptr<WorldItemIds>> {
    DroppedItemIndex() : ShardedMap(ranks::dropped_item_index) {}
};

// (slot index, new contents) of the player window.
using SlotChanges = std::vector<std::pair<std::int16_t, std::optional<types::ItemStack>>>;

struct WorldSimHooks {
    // The checked damage pipeline; the hit decision applied (0 none, 1 partial, 2 full).
    std::function<std::uint8_t(const common::Uuid& victim, float amount,
                               std::optional<common::Uuid> attacker, plugin::DamageCause cause)>
        damage_player;
    // Sets the player's velocity and registers the knockback with the anticheat.
    std::function<void(const PlayerPtr&, double x, double y, double z, std::uint32_t grace_ticks)>
        apply_velocity_with_grace;
    // A named sound to one player.
    std::function<void(const PlayerPtr&, std::string_view sound, double x, double y, double z,
                       float volume, float pitch)>
        play_sound;
    std::function<void(const PlayerPtr&, std::int8_t effect, std::int8_t amplifier,
                       std::int32_t duration_ticks)>
        add_potion_effect;
    // AnticheatEngine::remove_potion_effect.
    std::function<void(const common::Uuid&, std::int8_t effect)> anticheat_remove_potion_effect;
    // Changed slots of window 0, with the held item's new contents when the held slot changed.
    std::function<void(const PlayerPtr&, const SlotChanges&,
                       std::optional<std::optional<types::ItemStack>> new_held)>
        sync_player_slot_updates;
    // Uniform in [0, 1], both ends included.
    std::function<float()> random_unit;
};

struct WorldSimContext {
    SimContext& sim;
    TrackingContext& tracking;
    DroppedItemIndex& dropped_index;
    WorldSimHooks hooks;

    ServerInner& server() const { return sim.server; }
    entities::WorldEntities& entities() const { return tracking.entities; }
};

// Fills every empty hook with its minimal default: direct packets for the
// plug-in operations, the damage pipeline of the damage module, a thread-local
// random source.
WorldSimContext make_world_sim_context(SimContext& sim, TrackingContext& tracking,
                                       DroppedItemIndex& index, WorldSimHooks hooks = {});

// Shared helpers of the phases.
namespace sim_units {
// v x 8 rounded half away from zero, saturated to i32; NaN gives 0.
std::int32_t sound_coord(double v);
// pitch x 63 rounded half away from zero, clamped to 0..255; NaN gives 0.
std::uint8_t sound_pitch_byte(float pitch);
}  // namespace sim_units

}  // namespace orvane::server
