// The two small per-player and per-team records the shop and the upgrade
// modules take by reference: a player's permanent gear and a team's upgrades.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvane/dizeraz_api/models/enums.hpp"

namespace orvane::dizeraz {

using dizeraz_api::TrapType;

// What a match player keeps across deaths.
struct PermanentGear {
    std::uint8_t has_shears = 0;    // 0 or 1
    std::uint8_t armor_tier = 0;    // 0 leather, 1 chainmail, 2 iron, 3 diamond
    std::uint8_t pickaxe_tier = 0;  // 0 none, 1 wooden, 2 iron, 3 golden, 4 diamond
    std::uint8_t axe_tier = 0;      // same scale

    friend bool operator==(const PermanentGear&, const PermanentGear&) = default;
};

// One team's upgrades and traps.
struct TeamUpgradeState {
    std::vector<TrapType> trap_queue;  // oldest first, at most 3
    std::unordered_map<std::string, std::uint8_t> custom_upgrades;
    bool heal_pool = false;
    bool dragon_buff = false;
    bool sharpness = false;
    std::uint8_t armor_level = 0;  // 0 to 4
    std::uint8_t miner_level = 0;  // 0 to 2
    std::uint8_t forge_level = 0;  // 0 to 4

    friend bool operator==(const TeamUpgradeState&, const TeamUpgradeState&) = default;
};

}  // namespace orvane::dizeraz
