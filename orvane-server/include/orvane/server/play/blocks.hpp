// Block handlers of the play packets: digging (with the item actions that
// share its packet), placement and right-click use, and the small block
// routines they share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"
#include "orvane/types/position.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server::play::handler {

// The digging packet: every status, item actions included.
void handle_digging(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                    std::uint8_t status, const types::BlockPos& position, std::uint8_t face);

// The placement packet: a right click on a block face (0 to 5) or in the air (255).
void handle_block_placement(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                            const types::BlockPos& position, std::uint8_t face,
                            std::uint8_t cursor_x, std::uint8_t cursor_y, std::uint8_t cursor_z);
// Survival only: the held slot as the server holds it.
void resync_held_slot(ConnectedPlayer& player, types::GameMode mode);

// Squared distance from a point to the centre of a block.
double block_center_dist_sq(double x, double y, double z, const types::BlockPos& position);

// The other half of a bed, door or double plant; none for any other state.
std::optional<types::BlockPos> double_block_partner_pos(const types::BlockPos& position,
                                                        std::uint16_t state);

// Bedrock, fluids, moving pistons, portals and their frames, command blocks, barriers.
bool is_survival_unbreakable_block(std::uint16_t block_id);

// Eye height above the feet: sneaking lowers it, more from protocol 477 on.
double eye_height(bool sneaking, std::int32_t protocol);

// Puts back a block the client may have toggled (both halves of a double block).
void revert_client_toggleable_block(ServerInner& server,
                                    const std::shared_ptr<ConnectedPlayer>& player,
                                    const world::World& world, const types::BlockPos& position,
                                    std::uint16_t state, std::uint64_t now_ms);

// Whether a survival start-digging packet breaks the block at once.
bool is_instant_break(std::uint16_t block_id, std::int16_t tool_id, std::uint8_t efficiency,
                      std::optional<std::uint8_t> haste, std::optional<std::uint8_t> fatigue,
                      bool on_ground, bool head_in_water);

}  // namespace orvane::server::play::handler
