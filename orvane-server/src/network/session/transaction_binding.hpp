// Which outbound packets the anticheat confirms with a transaction ping, and
// the ping itself: the client answers it only after applying everything sent
// before it.
#pragma once

#include <cstdint>
#include <optional>

#include "orvane/anticheat/transaction.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"

namespace orvane::server::network {

// The event `packet` binds for the player whose entity is `own_entity`; none
// for every packet that needs no ping.
std::optional<anticheat::TxEvent> bound_event(
    const protocol::packets::play::clientbound::PlayClientbound& packet, std::int32_t own_entity);

}  // namespace orvane::server::network
