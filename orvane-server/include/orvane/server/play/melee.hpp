// Clicks on entities: which one was meant, reach, the anticheat's view, the
// interaction event, and the melee hit on another player.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "orvane/anticheat/aabb.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"
#include "orvane/types/position.hpp"

namespace orvane::server::play::handler {

enum class EntityClick : std::uint8_t { Interact = 0, Attack = 1, InteractAt = 2 };

// The box of a plug-in mob of this protocol-47 type standing at `at`.
anticheat::Aabb mob_aabb_for(std::uint8_t mob_type, const types::Location& at);
// The box of a plug-in object of this protocol-47 type at `at`.
anticheat::Aabb object_aabb_for(std::uint8_t object_type, const types::Location& at);
// Squared distance from the point to the nearest point of the box.
double eye_to_box_dist_sq(double x, double y, double z, const anticheat::Aabb& box);

// The use-entity packet, on the clicking player's connection task.
void handle_use_entity(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                       std::int32_t target_entity_id, EntityClick click);

}  // namespace orvane::server::play::handler
