// The packets that answer a window click and the copies they are made from,
// shared by the container and the player-window handlers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvane/server/play/windows.hpp"
#include "orvane/server/sim/container_store.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "orvane/world/entity.hpp"

namespace orvane::server::play::handler::window_answer {

inline constexpr std::int32_t kNoConfirmationProtocol = types::versions::v1_17;
inline constexpr std::int32_t kOffhandProtocol = types::versions::v1_9;

void confirmation(ConnectedPlayer& player, std::uint8_t window_id, std::uint16_t action,
                  bool accepted);
void player_window(ConnectedPlayer& player, const world::InventorySlots& slots);
void container_window(ConnectedPlayer& player, std::uint8_t window_id, const ContainerSlots& slots);
// Only to clients whose window has the off-hand slot the server does not keep.
void offhand_clear(ConnectedPlayer& player);
void cursor(ConnectedPlayer& player, const OptionalItem& item);

world::InventorySlots copy_player_slots(const ConnectedPlayer& player);
OptionalItem copy_cursor(ConnectedPlayer& player);

// Held item, boots, leggings, chestplate, helmet.
using EquipmentSnapshot = std::array<OptionalItem, 5>;
EquipmentSnapshot equipment_of(const world::PlayerInventory& inventory);
// The held item; a held index of 9 or more reads as empty.
OptionalItem held_item(const world::PlayerInventory& inventory);

struct EquipmentChange {
    std::int16_t index = 0;
    OptionalItem item;
};
std::vector<EquipmentChange> equipment_changes(const EquipmentSnapshot& before,
                                               const EquipmentSnapshot& after);
// Ends the item use when the held item changed, then tells the other players;
// armour stays hidden while the player is invisible.
void announce_equipment(ServerInner& server, ConnectedPlayer& player, const std::string& world,
                        const std::vector<EquipmentChange>& changes);
// Ends eating, drinking, blocking or drawing.
void stop_item_use(ServerInner& server, ConnectedPlayer& player);

// The contents an open container shows, without the checks of a click: a world
// chest's record (none when the store has none), the owner's ender chest.
ContainerRef contents_of(ServerInner& server, const containers::OpenContainer& container);
// A click outside the window: the whole cursor (button 0) or one item (button 1)
// through the drop limits and the plug-in event; answered with the cursor.
void cursor_drop(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                 const WindowClick& click, const std::string& world, types::GameMode mode);

}  // namespace orvane::server::play::handler::window_answer
