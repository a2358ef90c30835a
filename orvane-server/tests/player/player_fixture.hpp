// Builds player records for the player tests.
#pragma once

#include <string>

#include "orvane/server/player.hpp"

namespace orvane::server {

// Makes a player without a login or a socket. The result holds both the player and its outbound
// receiver; keep it whole, because the queue closes when the receiver is destroyed. The version
// name stays "1.8.9" whichever protocol number is passed.
inline ConnectedPlayer::Created make_test_player(const std::string& name, std::int32_t entity_id,
                                                 types::Location location = {0, 64, 0, 0, 0, true},
                                                 std::string world = "world",
                                                 std::int32_t protocol = 47) {
    auto profile = types::GameProfile::offline(name);
    world::PlayerState state(entity_id, profile, location, types::GameMode::Survival,
                             world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
    return ConnectedPlayer::create(types::EntityId(entity_id), profile, protocol, "1.8.9",
                                   std::move(world), std::move(state));
}

}  // namespace orvane::server
