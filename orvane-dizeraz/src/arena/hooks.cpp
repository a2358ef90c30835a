// The extension hooks' readers and the one load-change-save of a record.
#include "orvane/dizeraz/arena/hooks.hpp"

#include <algorithm>

namespace orvane::dizeraz {
namespace {

// Folds only A to Z, independent of locale; other bytes must match exactly, and strings of
// different length are unequal.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

// General items come first, then those listed for this arena. An entry whose ids match twice, such
// as "Sky" and "sky", is still added once.
std::vector<dizeraz_api::ShopItemDef> ExtensionHooks::shop_items_for_arena(
    std::string_view arena_id) const {
    std::vector<dizeraz_api::ShopItemDef> out = shop_items;
    for (const auto& [ids, item] : arena_shop_items)
        if (std::ranges::any_of(ids,
                                [&](const std::string& id) { return ascii_iequal(id, arena_id); }))
            out.push_back(item);
    return out;
}

// Returns a copy, so the caller can go through the hooks after the read lock is gone.
std::vector<std::shared_ptr<dizeraz_api::CosmeticHook>> SharedHooks::cosmetic_hooks() const {
    common::ReaderLock read(lock);
    return hooks.cosmetic_hooks;
}

std::shared_ptr<dizeraz_api::PartyHook> SharedHooks::party_hook() const {
    common::ReaderLock read(lock);
    return hooks.party_hook;
}

// The mutex spans load, change and save. Without it two updates could both load 5, each add 1 and
// store 6 instead of 7. The change callback runs with both locks held, and not at all if loading
// fails.
common::Result<dizeraz_api::DizerazPlayerStats> SharedHooks::update_stats(
    const common::Uuid& player, std::string_view name,
    const std::function<void(dizeraz_api::DizerazPlayerStats&)>& change) {
    common::ReaderLock read(lock);
    common::MutexLock update(stats_update_lock);
    if (!hooks.stats_storage) return common::fail("no statistics store");
    auto stats = hooks.stats_storage->load_stats(player, name);
    if (!stats) return std::unexpected(stats.error());
    change(*stats);
    if (auto saved = hooks.stats_storage->save_stats(*stats); !saved)
        return std::unexpected(saved.error());
    return stats;
}

}  // namespace orvane::dizeraz
