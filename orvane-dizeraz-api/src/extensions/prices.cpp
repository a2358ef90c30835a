// Prices of plug-in team upgrades.
#include "orvane/dizeraz_api/extensions.hpp"

namespace orvane::dizeraz_api {

std::uint8_t custom_upgrade_price(const CustomTeamUpgradeDef& def, std::uint8_t current) {
    if (def.prices.empty()) return 4;
    if (current < def.prices.size()) return def.prices[current];
    return def.prices.back();
}

}  // namespace orvane::dizeraz_api
