// What the arena hands the manager around a purchase: the catalogue's inputs,
// the first half of a shop purchase, the plan of a window click and the
// outcome of an upgrade commit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvane/dizeraz/arena/effects.hpp"
#include "orvane/dizeraz/upgrades/upgrades.hpp"
#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/dizeraz_api/stats.hpp"

namespace orvane::dizeraz {

// Copied from the hooks for one catalogue; the statistics record stands in
// fresh when the store has none or fails.
struct ShopInputs {
    std::vector<dizeraz_api::ShopItemDef> extension_items;
    std::vector<std::shared_ptr<dizeraz_api::ShopCategoryProvider>> providers;
    dizeraz_api::DizerazPlayerStats stats;
};

struct ShopPurchaseDone {
    bool bought = false;
};
// Paid, not yet delivered: the providers get their turn first.
struct ShopPurchaseCommitPlan {
    dizeraz_api::ShopItemDef item;
    std::string arena_id;
    std::vector<std::shared_ptr<dizeraz_api::ShopCategoryProvider>> providers;
};
using ShopPurchaseBegin = std::variant<ShopPurchaseDone, ShopPurchaseCommitPlan>;

// ---- window clicks ----
struct ClickHandled {
    bool cancel = false;
    friend bool operator==(const ClickHandled&, const ClickHandled&) = default;
};
struct ClickShopPurchase {
    std::string arena_id;
    std::string item_id;
    std::string display_name;
    bool use_hotbar = false;
    std::uint8_t button = 0;
    dizeraz_api::Currency currency;
    std::uint8_t price = 0;
    std::uint8_t pickaxe_tier = 0;
    std::uint8_t axe_tier = 0;
};
struct ClickQuickBuyToggle {
    std::string arena_id;
    std::string player_name;
    std::string category;
    std::string item_id;
    std::string display_name;
    std::uint32_t slot = 0;
    PermanentGear gear;
    TeamColor team = TeamColor::Red;
};
struct ClickUpgradePurchase {
    std::string arena_id;
    upgrades::PreparedUpgrade prepared;
    TeamColor team = TeamColor::Red;
};
struct ClickQuickBuyEditor {
    std::string arena_id;
    std::string player_name;
    std::optional<std::string> selected;
    std::uint32_t slot = 0;
    std::size_t page = 0;
    PermanentGear gear;
    TeamColor team = TeamColor::Red;
};
using InventoryClickPlan = std::variant<ClickHandled, ClickShopPurchase, ClickQuickBuyToggle,
                                        ClickUpgradePurchase, ClickQuickBuyEditor>;

// A plug-in upgrade's hook to run unlocked after the commit.
struct CommittedUpgradeHook {
    std::vector<Uuid> members;  // in play
    std::shared_ptr<dizeraz_api::TeamUpgradeHandler> handler;
    std::uint8_t level = 0;
};
struct UpgradeRefused {};
struct UpgradeCommitted {
    std::optional<CommittedUpgradeHook> hook;
};
using UpgradeCommitOutcome = std::variant<UpgradeRefused, UpgradeCommitted>;

// Allowed, or refused with the whole seconds still to wait.
using ShoutCheck = std::optional<std::uint16_t>;

}  // namespace orvane::dizeraz
