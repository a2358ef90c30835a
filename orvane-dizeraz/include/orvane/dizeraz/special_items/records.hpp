// Special items: which held item is which kind, the records of what a special
// item has put into motion in an arena, and the hook for plug-in items.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/dizeraz_api/models/enums.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/position.hpp"

namespace orvane::dizeraz {

using common::Uuid;
using dizeraz_api::SpecialItemKind;
using dizeraz_api::TeamColor;
using types::BlockPos;
using types::BlockState;
using types::EntityId;
using types::Location;

// Blocks per tick.
struct Velocity3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    friend bool operator==(const Velocity3&, const Velocity3&) = default;
};

// The kind of a held item, or none when it is not special.
std::optional<SpecialItemKind> classify_special_item(std::int16_t item_id, std::int16_t damage);

struct ActiveFireball {
    Uuid owner;
    Velocity3 velocity;  // look direction x 1.25
    Location location;
    EntityId entity_id;  // object type 63
    std::uint32_t lifetime_ticks = 120;
    std::uint32_t age_ticks = 0;
    std::optional<TeamColor> owner_team;
};

struct ActiveTntFuse {
    Uuid owner;
    Velocity3 velocity{0.0, 0.2, 0.0};
    Location location;   // the block's x + 0.5, y, z + 0.5
    EntityId entity_id;  // object type 50
    std::uint32_t fuse_ticks = 52;
    std::optional<TeamColor> owner_team;
};

struct ActiveEnderPearl {
    Uuid owner;
    Velocity3 velocity;  // look direction x 1.5
    Location location;   // the eye
    EntityId entity_id;  // object type 65
    std::uint32_t lifetime_ticks = 100;
};

struct DelayedBridgeBlock {
    BlockPos pos;
    BlockState state;  // the thrower's team wool
    std::uint8_t delay_ticks = 2;
    friend bool operator==(const DelayedBridgeBlock&, const DelayedBridgeBlock&) = default;
};

struct ActiveBridgeEgg {
    std::vector<DelayedBridgeBlock> pending;
    Location location;  // the eye
    Uuid owner;
    Velocity3 velocity;  // look direction x 1.4
    EntityId entity_id;  // object type 62; 0 once removed
    std::uint32_t lifetime_ticks = 30;
    std::optional<TeamColor> owner_team;
};

struct ActivePopupTower {
    std::deque<std::pair<BlockPos, BlockState>> block_queue;  // build order
    Uuid owner;
    BlockPos base;
};

struct ActiveBedbugSnowball {
    Uuid owner;
    Velocity3 velocity;  // look direction x 1.5
    Location location;
    EntityId entity_id;  // object type 61
    std::uint32_t lifetime_ticks = 80;
    std::optional<TeamColor> owner_team;
};

// Dream defenders (iron golems) and bedbugs (silverfish).
struct ActiveArenaMob {
    Uuid owner;
    double vertical_velocity = 0.0;
    Location location;
    EntityId entity_id;
    float health = 0.0F;
    float max_health = 0.0F;
    std::uint32_t lifetime_ticks = 0;
    std::int32_t attack_cooldown_ticks = 10;
    std::uint32_t hurt_cooldown_ticks = 0;
    std::optional<TeamColor> team;
    bool is_golem = false;

    // The starting values of a summoned dream defender or bedbug.
    static ActiveArenaMob dream_defender(const Uuid& owner, std::optional<TeamColor> team);
    static ActiveArenaMob bedbug(const Uuid& owner, std::optional<TeamColor> team);
};

struct ActiveDragon {
    std::unordered_map<Uuid, std::uint32_t> hit_cooldowns;
    double orbit_angle = 0.0;  // the dragon's index x 1.57
    Location location;
    EntityId entity_id;  // mob type 63
    std::int32_t chase_ticks = 0;
    std::optional<TeamColor> team;
    bool chasing = false;
    Uuid target;  // meaningful only while chasing
};

// What a plug-in's special item did with a use.
enum class CustomItemUse : std::uint8_t { Unclaimed, Used, NotUsed };

// Asks the handlers in order whether they handle the held item; the first that
// does is the only one: the use event fires (with no kind) and, unless it was
// cancelled, its use operation runs. A failure counts as not used.
CustomItemUse try_custom_special_item(
    std::string_view arena_id, const Uuid& player, TeamColor team, const Location& location,
    const types::ItemStack& held,
    std::span<const std::shared_ptr<dizeraz_api::SpecialItemHandler>> handlers,
    const plugin::EventBus& events, plugin::ServerHandle& server);

}  // namespace orvane::dizeraz
