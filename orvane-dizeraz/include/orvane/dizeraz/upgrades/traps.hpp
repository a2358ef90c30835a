// A trap firing: the oldest queued trap of the defending team acts on the
// intruder or the defenders, and every defender hears, sees and reads it.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvane/dizeraz/arena/gear.hpp"
#include "orvane/dizeraz/upgrades/upgrades.hpp"
#include "orvane/types/position.hpp"

namespace orvane::dizeraz::upgrades {

using dizeraz_api::TeamColor;
using dizeraz_api::TrapType;

// Found by the arena's base check, carried to the manager.
struct PendingTrapTrigger {
    std::string arena_id;
    std::string intruder_name;
    std::vector<Uuid> defenders;  // not eliminated at detection
    TrapType trap;                // the queue's head at detection
    types::Location base_location;
    Uuid intruder;
    TeamColor team;  // the defending team
    std::optional<TeamColor> intruder_team;
};

struct FiredTrap {
    TrapType trap;
    std::shared_ptr<CustomTrapHandler> handler;  // for a plug-in trap, when registered
};

// Takes the head of the queue when it is still the pending trap and applies
// it; none when nothing fired.
std::optional<FiredTrap> commit_trap_trigger(ServerHandle& server,
                                             const PendingTrapTrigger& pending,
                                             TeamUpgradeState& team,
                                             std::span<const Uuid> effect_members,
                                             std::span<const Uuid> notify_members,
                                             TrapHandlers trap_handlers);

}  // namespace orvane::dizeraz::upgrades
