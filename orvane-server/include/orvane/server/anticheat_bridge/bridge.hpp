// Where the server acts on the anticheat's findings: plug-in vetoes, logs,
// staff alerts, cancels, setbacks, kicks and bans; and the bypass and alert
// rights kept in step with the permission system.
#pragma once

#include <memory>
#include <optional>

#include "orvane/anticheat/check.hpp"
#include "orvane/common/sharded_map.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"
#include "orvane/types/position.hpp"

namespace orvane::server::anticheat_bridge {

struct BridgeVerdict {
    std::optional<types::Location> setback;  // already carried out; for information
    bool cancel = false;                     // the packet must not take effect
    bool removed = false;                    // kicked or banned: stop at once
};

// The findings of one packet, in order. `movement` is the location a movement
// packet claimed; other callers pass none.
BridgeVerdict process_violations_with_movement(ServerInner& server,
                                               const std::shared_ptr<ConnectedPlayer>& player,
                                               anticheat::Findings findings,
                                               std::optional<types::Location> movement);
inline BridgeVerdict process_violations(ServerInner& server,
                                        const std::shared_ptr<ConnectedPlayer>& player,
                                        anticheat::Findings findings) {
    return process_violations_with_movement(server, player, std::move(findings), std::nullopt);
}

// Exempt with the bypass node or by hand; subscribed with the alert node unless turned off.
void sync_player_anticheat_perms(ServerInner& server, const common::Uuid& player);

}  // namespace orvane::server::anticheat_bridge
