// Arrow flight, run once per tick: gravity and drag in sub-steps, sticking
// in solid blocks, release when that block goes, hits on players through
// the damage pipeline with knockback and sounds, and the lifetimes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "orvane/server/sim/world_sim.hpp"

namespace orvane::server {

inline constexpr std::uint32_t kArrowMaxAge = 1199;           // removed above this age
inline constexpr std::uint32_t kArrowMaxTicksInGround = 199;  // removed above this many ticks stuck
inline constexpr double kArrowFallOutY = -64.0;
inline constexpr double kArrowDrag = 0.99;
inline constexpr double kArrowGravity = 0.05;
inline constexpr std::uint32_t kArrowShooterImmuneAge = 4;  // shooter safe while age <= this

// One player an arrow may hit this tick, as read at the start of the tick.
struct ArrowTarget {
    PlayerPtr player;
    std::string world;
    types::Location location;
};

// Candidates by world, then by chunk; each list holds candidate numbers in order.
struct ArrowTargetIndex {
    std::vector<ArrowTarget> targets;
    std::unordered_map<std::string, std::unordered_map<types::ChunkPos, std::vector<std::size_t>>>
        by_world;

    // Players of the snapshot that are alive, not spectators and not invulnerable.
    static ArrowTargetIndex build(std::span<const PlayerPtr> snapshot);
};

struct ArrowRemoval {};
struct ArrowPlayerHit {
    common::Uuid target;
    bool target_on_ground = false;
    types::Location position;  // where the hit happened
    double speed = 0;          // at the start of the tick
    double vx = 0, vz = 0;     // horizontal velocity at the start of the tick
    bool critical = false;
    std::uint8_t power = 0, punch = 0;
    common::Uuid shooter;
    std::string world;
};
struct ArrowBlockHit {
    types::Location position;
    types::BlockPos block;
};
struct ArrowFlight {
    types::Location position;  // new position with the new yaw and pitch
    entities::Velocity3 velocity;
    types::Location old_position;
};
// What an in-ground arrow does: the record to write back, nothing sent.
struct ArrowStuck {};

using ArrowStepOutcome =
    std::variant<ArrowRemoval, ArrowPlayerHit, ArrowBlockHit, ArrowFlight, ArrowStuck>;

// One arrow's step on its copied record (which it updates: age, ground time,
// release); `world` may be null; `targets` null means no player can be hit.
ArrowStepOutcome step_arrow(entities::ArrowEntry& arrow, const world::World* world,
                            const ArrowTargetIndex* targets);

// The arrow phase of the tick loop.
void tick_arrows_with_snapshot(WorldSimContext& ctx, std::span<const PlayerPtr> snapshot);

}  // namespace orvane::server
