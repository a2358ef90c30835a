// The statistics placeholders ("dz_wins", "dz_level", ...): providers other
// plug-ins registered answer first, then the player's own record.
#include <string>

#include "orvane/dizeraz/manager/manager.hpp"

namespace orvane::dizeraz {

std::optional<std::string> DizerazManager::resolve_placeholder(const Uuid& player,
                                                               std::string_view name) {
    std::vector<std::shared_ptr<dizeraz_api::PlaceholderProvider>> providers;
    {
        common::ReaderLock read(hooks_->lock);
        providers = hooks_->hooks.placeholder_providers;
    }
    for (const auto& provider : providers) {
        // An empty text is an answer too: it hides the built-in value.
        if (auto value = provider->resolve(player, name)) return value;
    }
    const auto stats = get_stats(player);
    if (!stats) return std::nullopt;
    const auto number = [](std::uint64_t v) {
        return std::optional<std::string>(std::to_string(v));
    };
    if (name == "dz_wins") return number(stats->wins);
    if (name == "dz_beds" || name == "dz_beds_broken") return number(stats->beds_broken);
    if (name == "dz_kills") return number(stats->kills);
    if (name == "dz_final_kills") return number(stats->final_kills);
    if (name == "dz_coins") return number(stats->coins);
    if (name == "dz_level") return number(stats->level);
    if (name == "dz_winstreak") return number(stats->winstreak);
    if (name == "dz_prestige")
        return std::string(stats->localized_prestige(language() == types::ServerLanguage::En));
    return std::nullopt;
}

}  // namespace orvane::dizeraz
