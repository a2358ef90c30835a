// The respawn request from the death screen.
#pragma once

#include <memory>

#include "orvane/protocol/packets/play_serverbound.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server::play::handler {

// Only "perform respawn" from a player awaiting it does anything; a repeat is ignored.
void handle_client_status(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                          protocol::packets::play::serverbound::ClientStatusAction action);

}  // namespace orvane::server::play::handler
