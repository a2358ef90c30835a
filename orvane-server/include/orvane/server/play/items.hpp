// Item handlers of the play packets: dropping from the hand, releasing the
// used item, swapping hands, starting an item use, and the arrow search.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"
#include "orvane/types/item.hpp"
#include "orvane/world/entity.hpp"

namespace orvane::server::play::handler {

// SetSlot of the held slot with what the server holds there.
void resend_held_slot(ConnectedPlayer& player);
// Ends the player's item use (the anticheat is told) and gives it back.
std::optional<ActiveItemUse> end_item_use(ServerInner& server, ConnectedPlayer& player);

// Q (one item) or Ctrl+Q (the stack).
void drop_held_item(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                    bool whole_stack);
// Throws the item from the player's eyes along his look; nothing for an empty item.
void drop_item_from_player(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                           const std::string& world, const types::ItemStack& item);

// The use button let go: a drawn bow shoots, eating and blocking stop.
void release_used_item(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player);
// Newer clients' swap of hands, which the server does not carry out.
void swap_hands(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player);
// min(1, (2t + t^2) / 3) with t = min(1, ticks / 20).
float bow_draw_force(std::uint64_t drawn_ticks);

// Eating, drinking, blocking or drawing, when the held item starts one.
void try_start_active_item_use(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                               const std::optional<types::ItemStack>& stack,
                               std::uint8_t game_mode);
// The hotbar left to right, then the main inventory.
std::optional<std::size_t> find_arrow_slot(const world::PlayerInventory& inventory);
bool player_has_arrow(const world::PlayerState& state);
bool consume_one_arrow(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                       const std::string& world);

}  // namespace orvane::server::play::handler
