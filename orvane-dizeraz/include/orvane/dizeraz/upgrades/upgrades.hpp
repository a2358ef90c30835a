// Team upgrades and traps bought with diamonds: what each costs, and the
// purchase in three steps (prepare under the arena lock, the purchase event
// with the lock released, commit under the lock again).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "orvane/dizeraz/arena/gear.hpp"
#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::dizeraz::upgrades {

using common::Uuid;
using dizeraz_api::CustomTrapHandler;
using dizeraz_api::TeamUpgradeHandler;
using plugin::ServerHandle;

using UpgradeHandlers = std::span<const std::shared_ptr<TeamUpgradeHandler>>;
using TrapHandlers = std::span<const std::shared_ptr<CustomTrapHandler>>;

// A validated purchase awaiting its commit.
struct PreparedUpgrade {
    std::string upgrade_id;
    std::optional<std::string> custom_trap_id;    // a plug-in trap's handler id
    std::shared_ptr<TeamUpgradeHandler> handler;  // a plug-in upgrade's handler
    std::uint8_t level = 0;  // the level after the purchase; a trap's queue position
    std::uint8_t price = 0;  // diamonds
};

// A plug-in upgrade's hook, run with the arena unlocked after the commit.
struct CommittedUpgradeHook {
    std::shared_ptr<TeamUpgradeHandler> handler;
    std::uint8_t level = 0;
};

struct CommitOutcome {
    bool committed = false;
    std::optional<CommittedUpgradeHook> hook;
};

// The six built-in upgrades in screen order.
inline constexpr std::array<std::string_view, 6> kBuiltInUpgrades{
    "sharpness", "reinforced_armor", "maniac_miner", "iron_forge", "heal_pool", "dragon_buff"};

// The built-in name, or the id unchanged.
std::string upgrade_display_name_localized(std::string_view id, bool english);
// 1, 2 or 4 diamonds for 0, 1 or 2 traps queued.
std::uint8_t trap_price(std::size_t queued);
// The team's level of a built-in upgrade and its maximum; none for another id.
std::optional<std::pair<std::uint8_t, std::uint8_t>> built_in_level(const TeamUpgradeState& team,
                                                                    std::string_view id);
// Diamonds for raising a built-in upgrade to `level` (from 1).
std::uint8_t built_in_price(std::string_view id, std::uint8_t level);

// Checks the purchase and its price; tells the buyer why not and gives none.
std::optional<PreparedUpgrade> prepare_team_upgrade(ServerHandle& server, const Uuid& player,
                                                    std::string_view upgrade_id,
                                                    const TeamUpgradeState& team,
                                                    UpgradeHandlers upgrade_handlers,
                                                    TrapHandlers trap_handlers);
// Whether the commit would still succeed.
bool can_commit_prepared_upgrade(const PreparedUpgrade& prepared, const TeamUpgradeState& team);
// Applies the purchase: the level or flag, swords and Haste for `effect_members`,
// the announcement to `notify_members` (the buyer among them).
CommitOutcome commit_prepared_upgrade(ServerHandle& server, const PreparedUpgrade& prepared,
                                      TeamUpgradeState& team, std::span<const Uuid> effect_members,
                                      std::span<const Uuid> notify_members,
                                      UpgradeHandlers upgrade_handlers, TrapHandlers trap_handlers);

}  // namespace orvane::dizeraz::upgrades
