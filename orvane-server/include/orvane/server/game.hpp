// The living state of the worlds beside the players: world entities,
// passenger links, containers and the dropped-item index, with the one set of
// contexts through which tracking, damage and the world simulation reach each
// other and the server. Made once by the builder, after the chunk services.
#pragma once

#include <memory>

#include "orvane/server/entities/registry.hpp"
#include "orvane/server/sim/container_store.hpp"
#include "orvane/server/sim/context.hpp"
#include "orvane/server/sim/world_sim.hpp"
#include "orvane/server/tracking/context.hpp"

namespace orvane::server {

struct GameState {
    explicit GameState(ServerInner& server);
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    entities::WorldEntities entities;
    entities::PassengerLinks passengers;
    ContainerStore containers;
    DroppedItemIndex dropped_items;

    TrackingContext tracking;
    SimContext sim;
    WorldSimContext world_sim;
};

// Creates the game state of a server whose chunk services are set, links the
// hooks of tracking, simulation and chunk streaming to each other, and keeps
// it in server.game.
void install_game_state(ServerInner& server);

// The simulation phases of one tick, in their order, on the tick's snapshot.
void run_game_tick_phases(ServerInner& server, std::uint64_t tick,
                          std::span<const PlayerPtr> snapshot);

}  // namespace orvane::server
