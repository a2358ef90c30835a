// What a decoded serverbound frame passes through around its handler: the
// values the translator set aside while decoding it, and the movement filter
// that holds back moves a teleport made stale.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/protocol/packets/play_serverbound.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"

namespace orvane::protocol::multiversion {
class VersionTranslator;
}  // namespace orvane::protocol::multiversion

namespace orvane::server::play {

// The last teleport written to the client.
struct LastTeleport {
    double x = 0, y = 0, z = 0;
    std::optional<Instant> at;  // cleared once the client confirms or moves near it
};

// A connection's teleports as its movement filter sees them.
struct TeleportWait {
    LastTeleport last;
    // Newer clients: since when movement has waited for a teleport's confirmation.
    std::optional<Instant> wait_start;
};

// A teleport the connection wrote, whatever its translation gave: one fewer
// is queued (never below 0), and moves are judged against its target.
void note_teleport_written(ConnectedPlayer& player, TeleportWait& wait,
                           const protocol::packets::play::clientbound::PlayerPosLook& pos);

// One decoded frame (none: a packet the server ignores), on the player's
// connection task: what the translator set aside, the movement filter, the
// handler, and the answers the translator holds for the client.
void handle_decoded(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                    protocol::multiversion::VersionTranslator& translator, TeleportWait& wait,
                    std::optional<protocol::packets::PlayServerbound>& packet);

// Whether the packet goes to its handler: a move the client sent before it
// read a teleport would put it back where it was.
bool move_allowed(ServerInner& server, ConnectedPlayer& player,
                  const protocol::multiversion::VersionTranslator& translator, TeleportWait& wait,
                  const protocol::packets::PlayServerbound& packet);

// Whether the anticheat judges moves in `world`: it then keeps a teleport
// pending through the client's stale moves.
bool anticheat_holds_stale_moves(ServerInner& server, std::string_view world);

}  // namespace orvane::server::play
