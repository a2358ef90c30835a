// The Item Shop catalogue as one player sees it: the eight built-in categories
// in the viewer's language and team colour, the categories and items plug-ins
// registered, and the player's Quick Buy page. Built afresh for every screen,
// click and purchase; never cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/dizeraz/arena/gear.hpp"
#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/dizeraz_api/stats.hpp"
#include "orvane/types/i18n.hpp"
#include "orvane/types/item.hpp"

namespace orvane::dizeraz::shop {

using common::Uuid;
using dizeraz_api::Currency;
using dizeraz_api::ShopCategoryDef;
using dizeraz_api::ShopCategoryProvider;
using dizeraz_api::ShopItemDef;
using dizeraz_api::TeamColor;
using types::ServerLanguage;

using QuickBuyLayout = std::map<std::size_t, std::string>;

inline constexpr std::string_view kQuickBuyCategory = "quick_buy";

// The layout used when a player has none of their own.
const QuickBuyLayout& default_quick_buy_layout();
// The record's layout when not empty; empty when customised; else the default.
QuickBuyLayout layout_in_force(const dizeraz_api::DizerazPlayerStats& stats);

// "§7Cost: §f4 Iron" / "§7价格：§f4 铁锭".
std::string cost_line(Currency currency, std::uint8_t price, bool english);

// An entry whose lore is its cost line and "§7" + the description.
ShopItemDef item_with_desc_lang(std::string id, std::string category, std::string name,
                                types::ItemStack item, Currency currency, std::uint8_t price,
                                std::size_t slot, bool team_colored, bool permanent,
                                std::string_view description, ServerLanguage language);

// The tool of tier 1 to 4 (unbreakable, Efficiency, own name and lore); none otherwise.
std::optional<types::ItemStack> pickaxe_item_localized(std::uint8_t tier, ServerLanguage language);
std::optional<types::ItemStack> axe_item_localized(std::uint8_t tier, ServerLanguage language);
std::optional<types::ItemStack> pickaxe_item(std::uint8_t tier);
std::optional<types::ItemStack> axe_item(std::uint8_t tier);
// The upgrade entry for a current tier: 0 to 2 offer the next, anything else tier 4.
ShopItemDef next_pickaxe_def_localized(std::uint8_t current, ServerLanguage language);
ShopItemDef next_axe_def_localized(std::uint8_t current, ServerLanguage language);
ShopItemDef next_pickaxe_def(std::uint8_t current);
ShopItemDef next_axe_def(std::uint8_t current);

// The first of 19-25, 28-34, 37-43 no entry holds.
std::optional<std::size_t> next_free_shop_slot(std::span<const ShopItemDef> items);

// The viewer's catalogue; the first category is Quick Buy. `team` is red for a
// player without a team.
std::vector<ShopCategoryDef> build_shop_categories_localized(
    const Uuid& player, TeamColor team, const PermanentGear& gear,
    const dizeraz_api::DizerazPlayerStats& stats, std::span<const ShopItemDef> extension_items,
    std::span<const std::shared_ptr<ShopCategoryProvider>> providers, ServerLanguage language);
std::vector<ShopCategoryDef> build_shop_categories(
    const Uuid& player, TeamColor team, const PermanentGear& gear,
    const dizeraz_api::DizerazPlayerStats& stats, std::span<const ShopItemDef> extension_items,
    std::span<const std::shared_ptr<ShopCategoryProvider>> providers);

// Raw NBT of an item holding only an enchantment list.
std::vector<std::uint8_t> encode_ench_nbt(std::span<const types::EnchantPair> enchants);

// The first entry with `id` in the categories after Quick Buy.
const ShopItemDef* find_catalogue_item(std::span<const ShopCategoryDef> catalogue,
                                       std::string_view id);

}  // namespace orvane::dizeraz::shop
