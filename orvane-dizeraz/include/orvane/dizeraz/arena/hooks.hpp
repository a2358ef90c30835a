// What other plug-ins registered with the DizEraz game, behind one
// reader-writer lock, and the lock ranks of the arena code: an arena's lock,
// then the hooks' lock, then the statistics update lock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/common/lock_ranks.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/dizeraz_api/stats.hpp"

namespace orvane::dizeraz {

inline constexpr common::LockRank kArenaLockRank = common::ranks::dizeraz::arena;
inline constexpr common::LockRank kSidebarCacheRank = common::ranks::dizeraz::sidebar_cache;
inline constexpr common::LockRank kHooksLockRank = common::ranks::dizeraz::hooks;
inline constexpr common::LockRank kStatsUpdateRank = common::ranks::dizeraz::stats_update;

struct ExtensionHooks {
    std::vector<dizeraz_api::ShopItemDef> shop_items;
    std::vector<std::pair<std::vector<std::string>, dizeraz_api::ShopItemDef>> arena_shop_items;
    std::vector<std::shared_ptr<dizeraz_api::ShopCategoryProvider>> shop_categories;
    std::vector<std::shared_ptr<dizeraz_api::TeamUpgradeHandler>> team_upgrades;
    std::vector<std::shared_ptr<dizeraz_api::CustomTrapHandler>> trap_handlers;
    std::vector<std::shared_ptr<dizeraz_api::SpecialItemHandler>> special_item_handlers;
    std::vector<std::shared_ptr<dizeraz_api::CosmeticHook>> cosmetic_hooks;
    std::shared_ptr<dizeraz_api::ScoreboardProvider> scoreboard_provider;
    std::vector<std::shared_ptr<dizeraz_api::PlaceholderProvider>> placeholder_providers;
    std::shared_ptr<dizeraz_api::PartyHook> party_hook;
    std::shared_ptr<dizeraz_api::StatsStorageBackend> stats_storage;

    // The items for every arena, then those registered for this arena id
    // (ASCII case-insensitive), each once.
    std::vector<dizeraz_api::ShopItemDef> shop_items_for_arena(std::string_view arena_id) const;
};

// The record and its locks, shared by the manager and the arena code.
class SharedHooks {
public:
    mutable common::RankedSharedMutex lock{kHooksLockRank};
    ExtensionHooks hooks ORVANE_GUARDED_BY(lock);
    common::RankedMutex stats_update_lock{kStatsUpdateRank};

    // Copies taken under the read lock.
    std::vector<std::shared_ptr<dizeraz_api::CosmeticHook>> cosmetic_hooks() const;
    std::shared_ptr<dizeraz_api::PartyHook> party_hook() const;

    // Load, change and save one record, under the read lock and the update
    // lock; a failed load skips the change and the save.
    common::Result<dizeraz_api::DizerazPlayerStats> update_stats(
        const common::Uuid& player, std::string_view name,
        const std::function<void(dizeraz_api::DizerazPlayerStats&)>& change);
};

}  // namespace orvane::dizeraz
