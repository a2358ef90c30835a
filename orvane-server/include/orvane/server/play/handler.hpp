// Serverbound play packet handling: the dispatch and the small session
// packets, movement with its fall tracking and ground support.
#pragma once

#include <memory>
#include <optional>

#include "orvane/protocol/packets/play_serverbound.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server::play::handler {

// Once per decoded serverbound packet, on the player's connection task. Never fails.
void handle_play_packet(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                        protocol::packets::PlayServerbound packet);

struct MovementSample {
    double x = 0, y = 0, z = 0;
    float yaw = 0, pitch = 0;
    bool on_ground = false;
};

// Finite, |x|,|z| <= 30,000,000, |y| <= 10,000, |yaw| <= 10,000,000, |pitch| <= 90.001.
bool is_valid_sample(const MovementSample& s);

void handle_movement(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                     const MovementSample& sample, bool has_position);

// Where a move found the player and, when no server move came after it, where it left him;
// an end it cannot vouch for stays empty and is read again.
struct MovementEnds {
    std::optional<types::Location> before;
    std::optional<types::Location> after;
    bool crossed_chunk = false;  // with `after`: whether it lies in another chunk than `before`
};

// The parts of a sample its packet did not carry, taken from where the move finds the player.
enum class KeptFields : std::uint8_t { none = 0, position = 1, look = 2, both = 3 };

// The same, and the ends it took under the locks it held anyway.
void handle_movement(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                     const MovementSample& sample, bool has_position, MovementEnds& ends,
                     KeptFields kept = KeptFields::none);

// Puts the player back at `target` unless a server move happened since `epoch`.
void rollback_player_movement(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                              const std::string& world, const MovementSample& target,
                              std::uint64_t epoch);

// Whether a block top lies within 1/8 block under the feet at this position.
bool is_server_supported_on_ground(const world::World& world, double x, double y, double z,
                                   std::int32_t protocol);

// Accumulates descent and deals fall damage on landing.
void update_fall_damage(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                        const std::string& world, const MovementSample& old_state,
                        const MovementSample& new_state);

// ceil(m * (distance - 3 - j)); 0 when that is not positive.
float compute_fall_damage(double distance, std::optional<std::uint8_t> jump_boost, bool exempt,
                          bool hay_bale, bool bed);

// Collision top heights of a block state relative to its cell (up to two values).
std::vector<double> block_collision_heights(std::uint16_t state, std::int32_t protocol);

}  // namespace orvane::server::play::handler
