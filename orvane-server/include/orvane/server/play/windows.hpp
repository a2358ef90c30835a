// Inventory windows: the road of a window click (anticheat, plug-in event,
// the window's own rules), the answer that shows the client the true state,
// the slot rules clicks share with the container deposit, and the creative
// inventory's slot packet with the sanitiser of what it may carry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "orvane/protocol/packets/play_serverbound.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"
#include "orvane/server/sim/container_store.hpp"
#include "orvane/server/sim/open_container.hpp"
#include "orvane/types/item.hpp"

namespace orvane::server::play::handler {

using OptionalItem = std::optional<types::ItemStack>;

// ---- slot rules ----

// An item with id or count below 1 is no item.
OptionalItem normalize_slot(OptionalItem item);
// Armour slots 5 to 8 take only their own kind of armour (the helmet slot also
// pumpkins and skulls); every other slot takes anything.
bool armor_fits_slot(std::int16_t slot, const types::ItemStack& item);
// 5 to 8 for the armour ids 298 to 317; none for anything else.
std::optional<std::int16_t> armor_slot_for_item(std::int16_t item_id);
// Pulls matching items into a non-full cursor: partial stacks first, then full ones.
void gather_double_click_into_cursor(OptionalItem& cursor, std::span<OptionalItem> slots);
// Left (0) or right (1) click of a container slot with the cursor.
void apply_container_pickup(OptionalItem& slot, OptionalItem& cursor, std::uint8_t button);
// The same in the player's own window, where armour slots take one fitting piece.
void apply_inventory_pickup(std::int16_t slot_index, OptionalItem& slot, OptionalItem& cursor,
                            std::uint8_t button);

// ---- window clicks ----

struct WindowClick {
    std::uint8_t window_id = 0;
    std::int16_t slot = 0;
    std::uint8_t button = 0;
    std::uint16_t action_number = 0;
    std::uint8_t mode = 0;
};

// The whole road of one click packet, on the clicking player's connection task.
void handle_window_click(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                         const protocol::packets::play::serverbound::ClickWindow& packet);

// A click while a chest or ender chest is open; `container` is the player's
// open container as copied just before.
void handle_container_click(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                            const containers::OpenContainer& container, const WindowClick& click);
// A click in window 0 with no container open.
void handle_player_inventory_click(ServerInner& server,
                                   const std::shared_ptr<ConnectedPlayer>& player,
                                   const WindowClick& click);
// Shows the client the unchanged truth after a click was refused before anything applied.
// `window_changed`: a listener opened, closed or replaced the player's window meanwhile.
void resync_cancelled_window_click(ServerInner& server,
                                   const std::shared_ptr<ConnectedPlayer>& player,
                                   const WindowClick& click, bool window_changed);

// ---- creative inventory ----

inline constexpr std::size_t kCreativeNbtMaxBytes = 16384;
inline constexpr std::size_t kCreativeNbtMaxNodes = 1024;
inline constexpr std::size_t kCreativeTextMaxBytes = 128;
inline constexpr std::size_t kCreativeLoreMaxLines = 16;
inline constexpr std::size_t kCreativeMaxPages = 50;
inline constexpr std::size_t kCreativePageTextMaxBytes = 8192;
inline constexpr std::size_t kCreativeWireCapBytes = 32768;

// (item as it may be stored, changed): counts above 64 lowered, NBT that fails
// its limits stripped, NBT that is not in its plain form re-encoded.
std::pair<OptionalItem, bool> sanitize_creative_item(OptionalItem item);
// Whether the item's client slot encoding would exceed the wire cap.
bool encoded_creative_slot_exceeds_cap(const types::ItemStack& item);

void handle_creative_inventory_action(ServerInner& server,
                                      const std::shared_ptr<ConnectedPlayer>& player,
                                      std::int16_t slot, OptionalItem item);

}  // namespace orvane::server::play::handler
