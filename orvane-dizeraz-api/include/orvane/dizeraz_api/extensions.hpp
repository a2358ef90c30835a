// What other plug-ins hand to DizEraz: shop items, categories and team
// upgrades as plain records, and the interfaces DizEraz calls back at fixed
// moments of a match. Implementations are shared by every arena and called
// from several threads; each must be safe to share. Errors are values; no
// operation may throw to its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz_api/models/enums.hpp"
#include "orvane/dizeraz_api/stats.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"

namespace orvane::plugin {
class ServerHandle;
}

namespace orvane::dizeraz_api {

using plugin::ServerHandle;

// One item of the Item Shop.
struct ShopItemDef {
    std::optional<std::size_t> slot;  // none: the next free slot of its category
    std::string id;
    std::string category;
    std::string display_name;
    std::vector<std::string> lore;
    types::ItemStack item;
    bool team_colored = false;  // the damage becomes the viewer's team colour value
    bool permanent = false;     // carried for extensions; nothing reads it
    Currency currency;
    std::uint8_t price = 0;

    friend bool operator==(const ShopItemDef&, const ShopItemDef&) = default;
};

// One tab of the Item Shop.
struct ShopCategoryDef {
    std::string id;
    std::string display_name;
    std::vector<ShopItemDef> items;
    types::ItemStack icon;
    std::size_t slot = 0;

    friend bool operator==(const ShopCategoryDef&, const ShopCategoryDef&) = default;
};

// A team upgrade added by a plug-in.
struct CustomTeamUpgradeDef {
    std::string id;
    std::string display_name;
    std::vector<std::uint8_t> prices;  // indexed by the level already owned
    std::vector<std::string> description;
    types::ItemStack icon;
    std::size_t slot = 0;  // shown only below 54
    std::uint8_t max_level = 0;

    friend bool operator==(const CustomTeamUpgradeDef&, const CustomTeamUpgradeDef&) = default;
};

// The diamonds the next step costs: prices[current], else the last price, else 4.
std::uint8_t custom_upgrade_price(const CustomTeamUpgradeDef& def, std::uint8_t current);

#define ORVANE_DIZERAZ_INTERFACE(Name)      \
public:                                     \
    virtual ~Name() = default;              \
                                            \
protected:                                  \
    Name() = default;                       \
    Name(const Name&) = default;            \
    Name& operator=(const Name&) = default; \
                                            \
public:

class ShopCategoryProvider {
    ORVANE_DIZERAZ_INTERFACE(ShopCategoryProvider)
    // Each time a viewer's catalogue is built, with the arena locked.
    virtual ShopCategoryDef category_for(const Uuid& viewer, TeamColor team) = 0;
    // After a paid purchase, with the arena unlocked: true when this provider
    // delivered the item itself.
    virtual common::Result<bool> handle_purchase(std::string_view arena_id, const Uuid& buyer,
                                                 std::string_view item_id,
                                                 ServerHandle& server) = 0;
};

class TeamUpgradeHandler {
    ORVANE_DIZERAZ_INTERFACE(TeamUpgradeHandler)
    // A fresh value each call, with the arena locked.
    virtual CustomTeamUpgradeDef definition() = 0;
    // Once after each committed purchase, with the arena unlocked.
    virtual common::Result<void> apply(std::string_view arena_id, TeamColor team,
                                       std::uint8_t new_level, const std::vector<Uuid>& members,
                                       ServerHandle& server) = 0;
};

class CustomTrapHandler {
    ORVANE_DIZERAZ_INTERFACE(CustomTrapHandler)
    virtual std::string id() = 0;
    virtual std::string display_name() = 0;
    virtual types::ItemStack icon() = 0;
    virtual std::vector<std::string> description() = 0;
    // When the trap fires, with the arena unlocked; `defenders` is never empty.
    virtual common::Result<void> trigger(std::string_view arena_id, TeamColor team,
                                         const Uuid& intruder, const std::vector<Uuid>& defenders,
                                         ServerHandle& server) = 0;
};

class SpecialItemHandler {
    ORVANE_DIZERAZ_INTERFACE(SpecialItemHandler)
    // For logs only; never called by DizEraz itself.
    virtual std::string name() { return {}; }
    virtual bool matches(const types::ItemStack& held) = 0;
    // True: one of the held item is used up.
    virtual common::Result<bool> use_item(std::string_view arena_id, const Uuid& player,
                                          TeamColor team, const types::Location& location,
                                          ServerHandle& server) = 0;
};

class CosmeticHook {
    ORVANE_DIZERAZ_INTERFACE(CosmeticHook)
    virtual common::Result<void> on_kill(std::string_view arena_id, const Uuid& killer,
                                         const Uuid& victim, const types::Location& location,
                                         bool final_kill, ServerHandle& server) = 0;
    virtual common::Result<void> on_bed_break(std::string_view arena_id, const Uuid& breaker,
                                              TeamColor bed_team, const types::Location& location,
                                              ServerHandle& server) = 0;
    virtual common::Result<void> on_victory(std::string_view arena_id,
                                            const std::vector<Uuid>& winners,
                                            std::string_view world, ServerHandle& server) = 0;
};

class PlaceholderProvider {
    ORVANE_DIZERAZ_INTERFACE(PlaceholderProvider)
    // An empty text is an answer too; none passes to the next provider.
    virtual std::optional<std::string> resolve(const Uuid& player, std::string_view name) = 0;
};

struct SidebarContent {
    std::string title;
    std::vector<std::string> lines;
};

class ScoreboardProvider {
    ORVANE_DIZERAZ_INTERFACE(ScoreboardProvider)
    // In place of the built-in sidebar of a running match; team 255 for none.
    virtual SidebarContent sidebar(const ArenaSnapshot& arena, const Uuid& viewer,
                                   std::uint8_t team, std::uint32_t kills,
                                   std::uint32_t final_kills, std::uint32_t beds_broken) = 0;
};

class PartyHook {
    ORVANE_DIZERAZ_INTERFACE(PartyHook)
    virtual std::optional<std::vector<Uuid>> party_of(const Uuid& player) = 0;
};

class StatsStorageBackend {
    ORVANE_DIZERAZ_INTERFACE(StatsStorageBackend)
    // A fresh record for a player never seen; `name` replaces the stored user
    // name when given and not empty.
    virtual common::Result<DizerazPlayerStats> load_stats(const Uuid& player,
                                                          std::optional<std::string_view> name) = 0;
    virtual common::Result<void> save_stats(const DizerazPlayerStats& stats) = 0;
    virtual common::Result<std::vector<LeaderboardEntry>> top_leaderboard(LeaderboardMetric metric,
                                                                          std::size_t limit) = 0;
};

#undef ORVANE_DIZERAZ_INTERFACE

}  // namespace orvane::dizeraz_api
