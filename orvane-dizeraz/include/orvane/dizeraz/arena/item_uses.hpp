// What the arena hands the manager before a special-item use, and the free
// helpers that take or turn one item of a player's inventory or test whether
// a creature has room at a block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz_api/models/enums.hpp"
#include "orvane/types/game.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"

namespace orvane::plugin {
class ServerHandle;
}

namespace orvane::dizeraz {

// The use event is built from it; location and slot go back to the use.
struct SpecialUseContext {
    std::string arena_id;
    types::Location location;
    dizeraz_api::TeamColor team = dizeraz_api::TeamColor::Red;
    std::uint8_t held_slot = 0;
};

// The block holding a point: floors clamped to 32 bits, NaN as 0.
types::BlockPos block_at(double x, double y, double z);
inline types::BlockPos block_at(const types::Location& l) {
    return block_at(l.x, l.y, l.z);
}
// Air, water and lava.
bool is_passable_state(types::BlockState state);

// The held stack's own item, from the held slot only; with an id, any
// damage, from the held slot and then slots 9 to 44.
void consume_held_item_one(plugin::ServerHandle& server, const common::Uuid& player,
                           std::uint8_t held);
void consume_held_item_exact(plugin::ServerHandle& server, const common::Uuid& player,
                             std::uint8_t held, std::optional<std::int16_t> item_id);
bool consume_held_item_matching(plugin::ServerHandle& server, const common::Uuid& player,
                                std::uint8_t held, std::int16_t item_id, bool check_damage,
                                std::int16_t damage);
// The given window slot, then the held slot and slots 9 to 44 (all of them
// when the player is offline).
bool consume_slot_or_item_id(plugin::ServerHandle& server, const common::Uuid& player,
                             std::uint32_t slot, std::int16_t item_id, bool check_damage,
                             std::int16_t damage);
// One item of `expected` turned into `replacement`, held slot first.
bool replace_held_item_by_id(plugin::ServerHandle& server, const common::Uuid& player,
                             std::uint8_t held, std::int16_t expected,
                             const types::ItemStack& replacement);
// Two passable blocks from (x, y, z) up; three for a tall creature.
bool mob_space_clear(plugin::ServerHandle& server, std::string_view world, std::int32_t x,
                     std::int32_t y, std::int32_t z, bool tall);

}  // namespace orvane::dizeraz
