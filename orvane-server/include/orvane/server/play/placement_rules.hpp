// What block placement asks about block and item ids: replaceable blocks,
// right-click blocks, items the client places itself, blocks without a
// collision box, slab merging and the metadata a placed block gets from the
// placer's facing, the clicked face and the cursor. Callers pass block ids
// (state >> 4) where an id is asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"

namespace orvane::server::play::handler {

bool is_replaceable_clicked_block(std::uint16_t id);
bool is_replaceable_target(std::uint16_t id);
bool is_right_click_interactable_block(std::uint16_t id);
// Doors, trapdoors and fence gates: the client shows them opened at once.
bool is_client_toggleable_block(std::uint16_t id);
bool is_client_predicted_placeable_item(std::uint16_t item_id);
bool is_door_item(std::uint16_t item_id);
bool is_non_colliding_block(std::uint16_t id);
// A block (below 256) or an item the client places itself, with a count.
bool is_placeable_item(std::int16_t item_id, std::int8_t count);
// Anything but air and the liquids can be built against.
bool supports_placement(std::uint16_t id);

// The clicked position moved one block across the face (saturating); faces
// above 5 leave it where it is.
types::BlockPos adjacent_position(const types::BlockPos& clicked, std::uint8_t face);

// The double slab a matching slab makes of the clicked one; none otherwise.
std::optional<std::uint16_t> slab_merge_state(std::uint16_t clicked_state, std::uint8_t face,
                                              const std::optional<types::ItemStack>& held);
// 0..3 from the yaw: south, west, north, east.
std::uint8_t facing_index(float yaw);
std::uint16_t placed_block_state(std::uint16_t item_id, std::uint16_t damage, std::uint8_t face,
                                 std::uint8_t cursor_y, float yaw, float pitch);
// Where the head of a bed placed with this yaw lies from its foot.
std::pair<std::int32_t, std::int32_t> bed_head_offset(float yaw);

}  // namespace orvane::server::play::handler
