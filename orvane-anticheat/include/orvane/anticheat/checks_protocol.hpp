// Protocol checks: the order, rate and plausibility of packets rather than
// the physics of a move. Plain functions over one player's check state, run
// with the player's mutex held; each returns at most one finding.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orvane/anticheat/findings.hpp"
#include "orvane/anticheat/player.hpp"
#include "orvane/anticheat/transaction.hpp"
#include "orvane/types/position.hpp"

namespace orvane::anticheat {

using MaybeFinding = std::optional<WorldFinding>;

// Movement packets faster than one per 50 ms, in bursts or as a surplus; the
// duplicate pose packets of newer clients around item use pass free.
MaybeFinding check_timer(PlayerCheckData& p, std::uint64_t now, bool has_position, bool same_pose,
                         std::int32_t protocol);
// Marks an action packet that came right after a movement packet; never a finding itself.
MaybeFinding check_post_packet(PlayerCheckData& p, std::uint64_t now, std::int32_t protocol,
                               std::string_view packet_name);
// The next movement packet decides a marked action packet.
MaybeFinding resolve_pending_post_packet_on_move(PlayerCheckData& p, std::uint64_t now);
MaybeFinding check_transaction_anomaly(const PongAnomaly& anomaly);
MaybeFinding check_movement_bad_packets(const types::Location& packet);
WorldFinding check_flight_ability_bad_packets();
MaybeFinding check_noslow_protocol(PlayerCheckData& p, std::uint64_t now);
MaybeFinding check_inventory_click_bad_packets(PlayerCheckData& p, std::uint8_t window,
                                               std::int16_t slot, std::int8_t button,
                                               std::uint8_t mode, std::uint64_t now);

// The round trip these checks use: the smoothed transaction round trip once
// known, else the keep-alive ping (even while still 0).
std::uint32_t protocol_rtt(const PlayerCheckData& p);

}  // namespace orvane::anticheat
