// A purchase once the clicked catalogue entry is known: the permanent-gear
// guard, the price check and charge, the hand-off to plug-in category
// providers, and the delivery (swords and tools replace their lower tier,
// armour is worn as a team-coloured set, other items go as stacks, preferably
// into a chosen hotbar slot). Also the equipment other rules reuse: team
// armour, sword sharpness and the spawn kit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "orvane/common/error.hpp"
#include "orvane/dizeraz/arena/gear.hpp"
#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/dizeraz_api/stats.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::dizeraz::shop {

using common::Uuid;
using dizeraz_api::Currency;
using dizeraz_api::ShopCategoryProvider;
using dizeraz_api::ShopItemDef;
using dizeraz_api::TeamColor;
using plugin::ServerHandle;

// Delivered or not; an error is a category provider's failure (price given back).
using PurchaseResult = common::Result<bool>;

// The upgrade levels that shape what is delivered.
struct TeamLevels {
    std::uint8_t sharpness = 0;
    std::uint8_t protection = 0;
};

// Where a bought stack should go: a hotbar index 0 to 8, or anywhere.
using HotbarChoice = std::optional<std::uint8_t>;

// "note.pling" (pitch 2.0) or "mob.villager.no" (pitch 1.0) to the player.
void play_shop_feedback_sound(ServerHandle& server, const Uuid& player, bool success);

// Refuses gear already owned, with its message and the refusal sound.
bool check_permanent_gear_guard(ServerHandle& server, const Uuid& player, std::string_view item_id,
                                const PermanentGear& gear);
// The guard, then whether the player holds the price (the slots a charge takes from).
bool validate_shop_purchase_def(ServerHandle& server, const Uuid& player, const ShopItemDef& def,
                                const PermanentGear& gear);

// The whole sequence on its own: catalogue, validation, the purchase event,
// then the approved purchase with the event's currency and price.
PurchaseResult purchase_shop_item_with_upgrades_ex(
    std::string_view arena_id, const Uuid& player, TeamColor team, std::string_view item_id,
    PermanentGear& gear, TeamLevels levels, HotbarChoice hotbar,
    const dizeraz_api::DizerazPlayerStats& stats, std::span<const ShopItemDef> extension_items,
    std::span<const std::shared_ptr<ShopCategoryProvider>> providers,
    const plugin::EventBus& events, ServerHandle& server);
PurchaseResult purchase_shop_item_with_upgrades(
    std::string_view arena_id, const Uuid& player, TeamColor team, std::string_view item_id,
    PermanentGear& gear, TeamLevels levels, const dizeraz_api::DizerazPlayerStats& stats,
    std::span<const ShopItemDef> extension_items,
    std::span<const std::shared_ptr<ShopCategoryProvider>> providers,
    const plugin::EventBus& events, ServerHandle& server);
PurchaseResult purchase_shop_item(std::string_view arena_id, const Uuid& player, TeamColor team,
                                  std::string_view item_id, PermanentGear& gear,
                                  const dizeraz_api::DizerazPlayerStats& stats,
                                  std::span<const ShopItemDef> extension_items,
                                  std::span<const std::shared_ptr<ShopCategoryProvider>> providers,
                                  const plugin::EventBus& events, ServerHandle& server);

// Guard, charge, providers in order, else the built-in delivery.
PurchaseResult execute_approved_shop_purchase(
    std::string_view arena_id, const Uuid& player, TeamColor team, const ShopItemDef& def,
    Currency currency, std::uint8_t price, PermanentGear& gear, TeamLevels levels,
    HotbarChoice hotbar, std::span<const std::shared_ptr<ShopCategoryProvider>> providers,
    ServerHandle& server);
// Delivers a paid item; on failure gives the price back. Gear changes only on success.
bool deliver_paid_shop_item(ServerHandle& server, const Uuid& player, TeamColor team,
                            const ShopItemDef& def, Currency currency, std::uint8_t price,
                            PermanentGear& gear, TeamLevels levels, HotbarChoice hotbar);
bool deliver_purchased_stack(ServerHandle& server, const Uuid& player, const types::ItemStack& item,
                             HotbarChoice hotbar);
// Empties the first slot holding the item id, when it still holds what was read.
std::optional<std::pair<std::uint32_t, types::ItemStack>> take_first_item(ServerHandle& server,
                                                                          const Uuid& player,
                                                                          std::int16_t item_id);

void equip_team_armor_with_prot(ServerHandle& server, const Uuid& player, TeamColor team,
                                std::uint8_t armor_tier, std::uint8_t protection);
void equip_team_armor(ServerHandle& server, const Uuid& player, TeamColor team,
                      std::uint8_t armor_tier);
// Every sword made unbreakable with Sharpness at the level; 0 does nothing.
void enchant_player_swords(ServerHandle& server, const Uuid& player, std::uint8_t level);
void grant_spawn_kit_with_upgrades(ServerHandle& server, const Uuid& player, TeamColor team,
                                   const PermanentGear& gear, TeamLevels levels);
void grant_spawn_kit(ServerHandle& server, const Uuid& player, TeamColor team,
                     const PermanentGear& gear);

}  // namespace orvane::dizeraz::shop
