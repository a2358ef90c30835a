// What the world-entity, NPC and passenger tracking reach of the server: the
// server record, the entity registries, the passenger links, and the calls
// into chunk streaming, player visibility and the anticheat that live elsewhere.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "orvane/server/entities/registry.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"
#include "orvane/world/entity.hpp"

namespace orvane::server {

using ChunkSet = world::ChunkPosSet;

// Each hook may be empty; an empty hook is skipped.
struct TrackingHooks {
    // AnticheatEngine::on_passenger_eject (uuid, world, location).
    std::function<void(const common::Uuid&, const std::string&, const types::Location&)>
        on_passenger_eject;
    // AnticheatEngine::sync_passenger_position (uuid, world, location).
    std::function<void(const common::Uuid&, const std::string&, const types::Location&)>
        sync_passenger_position;
    // AnticheatEngine::set_using_item (uuid, false, now); the violations are discarded.
    std::function<void(const common::Uuid&)> on_item_use_end;
    // Re-centres a player's chunk view and re-syncs what it tracks.
    std::function<void(const std::shared_ptr<ConnectedPlayer>&)> sync_chunks_around;
    // Re-decides who sees the player.
    std::function<void(const std::shared_ptr<ConnectedPlayer>&)> sync_player_visibility_for_target;
};

struct TrackingContext {
    ServerInner& server;
    entities::WorldEntities& entities;
    entities::PassengerLinks& passengers;
    TrackingHooks hooks;
};

}  // namespace orvane::server
