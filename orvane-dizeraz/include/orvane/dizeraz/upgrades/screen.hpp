// The Team Upgrades & Traps window: every upgrade and trap with its level,
// price and whether the viewer can pay, and the team's trap queue.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/dizeraz/arena/gear.hpp"
#include "orvane/dizeraz/upgrades/upgrades.hpp"

namespace orvane::dizeraz::upgrades {

using plugin::ChestSlot;

// An empty line stays empty, a line holding a section sign stays as it is,
// any other line gets "§7" in front.
std::string ensure_lore_color(std::string_view line);
types::ItemStack decorate_upgrade_icon(const types::ItemStack& base, std::string_view name,
                                       std::uint8_t level, std::uint8_t max_level, bool purchasable,
                                       std::uint8_t price, std::size_t diamonds,
                                       std::span<const std::string> lines, bool english);
types::ItemStack decorate_trap_icon(const types::ItemStack& base, std::string_view name,
                                    bool can_queue, std::uint8_t price, std::size_t diamonds,
                                    std::span<const std::string> lines, bool english);

std::vector<ChestSlot> build_upgrades_gui_items(ServerHandle& server, const Uuid& player,
                                                const TeamUpgradeState& team,
                                                UpgradeHandlers upgrade_handlers,
                                                TrapHandlers trap_handlers);
// Window 2, 6 rows, "Team Upgrades & Traps" / "团队升级与陷阱" in dark gray.
void open_upgrades_gui(ServerHandle& server, const Uuid& player, const TeamUpgradeState& team,
                       UpgradeHandlers upgrade_handlers, TrapHandlers trap_handlers);
void update_upgrades_gui(ServerHandle& server, const Uuid& player, const TeamUpgradeState& team,
                         UpgradeHandlers upgrade_handlers, TrapHandlers trap_handlers);

}  // namespace orvane::dizeraz::upgrades
