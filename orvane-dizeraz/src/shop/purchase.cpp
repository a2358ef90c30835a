// Purchases: guard, price, providers and the built-in delivery.
#include "orvane/dizeraz/shop/purchase.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/currency.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "texts.hpp"

namespace orvane::dizeraz::shop {
namespace {

using types::ChatColor;
using types::ChatComponent;
using types::ItemStack;

constexpr std::int16_t kWoodenSword = 268;
// Searched by membership in enchant_player_swords, so the order carries no meaning.
constexpr std::array<std::int16_t, 5> kSwords{268, 272, 267, 283, 276};
// Indexed by tier - 1, as is kAxes: a pickaxe of tier 3 is item 285. The order must follow the
// tiers, or an upgrade would look for the wrong old tool.
constexpr std::array<std::int16_t, 4> kPickaxes{270, 257, 285, 278};
constexpr std::array<std::int16_t, 4> kAxes{271, 258, 286, 279};
constexpr std::int16_t kSharpness = 16;
constexpr std::int16_t kProtection = 0;

bool english_of(ServerHandle& server) {
    return server.language() == types::ServerLanguage::En;
}

void tell(ServerHandle& server, const Uuid& player, std::string text, ChatColor colour) {
    (void)server.send_message(player, ChatComponent::text(std::move(text)).color(colour));
}

// The common ending for the gear guard and the price check: a red message, then the failure sound.
void refuse(ServerHandle& server, const Uuid& player, std::string text) {
    tell(server, player, std::move(text), ChatColor::Red);
    play_shop_feedback_sound(server, player, false);
}

// Takes currency and price separately from def, because after the purchase event the amount
// charged may differ from the catalogue entry.
void price_refusal(ServerHandle& server, const Uuid& player, const ShopItemDef& def,
                   Currency currency, std::uint8_t price) {
    const bool english = english_of(server);
    const types::ServerLanguage language = server.language();
    refuse(server, player,
           texts::text("shop.need_currency")
               .format(language, fmt::arg("price", price),
                       fmt::arg("currency", currency.display_name(english)),
                       fmt::arg("item", def.display_name)));
}

// Makes the sword unbreakable at each level, while level 0 adds no enchantment. Used for bought
// swords, the spawn kit and swords already carried.
ItemStack sharpened(ItemStack sword, std::uint8_t level) {
    sword = sword.with_unbreakable(true);
    if (level > 0) sword = sword.with_merged_enchants({{kSharpness, level}});
    return sword;
}

// Puts a replacing item where the item it replaces was, or as the hotbar
// choice says; gives the old one back when the new one finds no place.
bool place_replacement(ServerHandle& server, const Uuid& player, const ItemStack& item,
                       const std::optional<std::pair<std::uint32_t, ItemStack>>& old,
                       HotbarChoice hotbar) {
    bool placed = false;
    // A hotbar choice wins over the old slot. Without one, the new item goes into the slot the old
    // item was taken from, or wherever give_item puts it if nothing was taken.
    if (hotbar) {
        placed = deliver_purchased_stack(server, player, item, hotbar);
    } else if (!old) {
        placed = server.give_item(player, item);
    } else {
        placed = server.set_player_slot(player, old->first, item);
    }
    // The old item has already left the inventory at this point, so a failed placement must write
    // it back or the player would lose it.
    if (!placed && old) (void)server.set_player_slot(player, old->first, old->second);
    return placed;
}

// Returns the leggings id for an armour tier; the boots are the next id, so tier 2 gives 308 and
// 309. Tier 0 and unlisted tiers fall to 300.
std::int16_t leggings_of(std::uint8_t tier) {
    switch (tier) {
        case 1:
            return 304;
        case 2:
            return 308;
        case 3:
            return 312;
        default:
            return 300;
    }
}

}  // namespace

void play_shop_feedback_sound(ServerHandle& server, const Uuid& player, bool success) {
    const auto snapshot = server.get_player(player);
    // With no player snapshot the sound call still goes out, using a default location.
    const types::Location at = snapshot ? snapshot->location : types::Location{};
    server.play_sound(player, success ? "note.pling" : "mob.villager.no", at.x, at.y, at.z, 1.0F,
                      success ? 2.0F : 1.0F);
}

// Refuses gear the player already owns at the same or a higher tier, and tells them why. With
// armour tier 2, chainmail and iron are refused but diamond passes. Ids not named here, swords
// among them, pass. It changes nothing, so it can run both before the event and again before
// payment.
bool check_permanent_gear_guard(ServerHandle& server, const Uuid& player, std::string_view item_id,
                                const PermanentGear& gear) {
    const types::ServerLanguage language = server.language();
    std::optional<types::LocalText> refusal;
    if (item_id == "shears" && gear.has_shears != 0) {
        refusal = texts::text("shop.purchase.you_already_have_permanent");
    } else if ((item_id == "chainmail_armor" && gear.armor_tier >= 1) ||
               (item_id == "iron_armor" && gear.armor_tier >= 2)) {
        refusal = texts::text("shop.purchase.you_already_have_this");
    } else if (item_id == "diamond_armor" && gear.armor_tier >= 3) {
        refusal = texts::text("shop.purchase.you_already_have_permanent_diamond");
    } else if (item_id == "pickaxe_upgrade" && gear.pickaxe_tier >= 4) {
        refusal = texts::text("shop.purchase.your_pickaxe_is_already");
    } else if (item_id == "axe_upgrade" && gear.axe_tier >= 4) {
        refusal = texts::text("shop.purchase.your_axe_is_already");
    }
    // An empty refusal means no rule matched and the purchase may go on.
    if (!refusal) return true;
    refuse(server, player, std::string(refusal->in(language)));
    return false;
}

// Checks without taking anything. The gear guard runs first, so a player who already owns the item
// hears that instead of a demand for currency. Holding exactly the price is enough.
bool validate_shop_purchase_def(ServerHandle& server, const Uuid& player, const ShopItemDef& def,
                                const PermanentGear& gear) {
    if (!check_permanent_gear_guard(server, player, def.id, gear)) return false;
    if (count_currency(server, player, def.currency) >= def.price) return true;
    price_refusal(server, player, def, def.currency, def.price);
    return false;
}

// Runs a purchase from item id to delivery: find the item in the catalogue, validate, fire the
// event, then hand over to execute_approved_shop_purchase, which charges. Nothing has been taken
// before that last call, so the earlier exits need no refund. A false result is a refusal; an
// error comes from a provider.
PurchaseResult purchase_shop_item_with_upgrades_ex(
    std::string_view arena_id, const Uuid& player, TeamColor team, std::string_view item_id,
    PermanentGear& gear, TeamLevels levels, HotbarChoice hotbar,
    const dizeraz_api::DizerazPlayerStats& stats, std::span<const ShopItemDef> extension_items,
    std::span<const std::shared_ptr<ShopCategoryProvider>> providers,
    const plugin::EventBus& events, ServerHandle& server) {
    // Built for this player's team, gear and stats, so an id is accepted only if it is in the
    // catalogue they would get now.
    const auto catalogue = build_shop_categories_localized(
        player, team, gear, stats, extension_items, providers, server.language());
    const ShopItemDef* found = find_catalogue_item(catalogue, item_id);
    if (found == nullptr) return false;
    // A copy of its own, so the definition no longer depends on the catalogue's storage.
    const ShopItemDef def = *found;
    if (!validate_shop_purchase_def(server, player, def, gear)) return false;
    dizeraz_api::DizerazShopPurchaseEvent event;
    event.arena_id = std::string(arena_id);
    event.item_id = def.id;
    event.item_name = def.display_name;
    event.player = player;
    event.currency = def.currency;
    event.price = def.price;
    events.fire(event);
    // Listeners have run by now. Besides the cancel flag, the currency and price are read back
    // from the event and are what gets charged; the item delivered still comes from def.
    if (event.cancelled) {
        play_shop_feedback_sound(server, player, false);
        return false;
    }
    return execute_approved_shop_purchase(arena_id, player, team, def, event.currency, event.price,
                                          gear, levels, hotbar, providers, server);
}

// Passes no hotbar choice, so delivery picks the slot.
PurchaseResult purchase_shop_item_with_upgrades(
    std::string_view arena_id, const Uuid& player, TeamColor team, std::string_view item_id,
    PermanentGear& gear, TeamLevels levels, const dizeraz_api::DizerazPlayerStats& stats,
    std::span<const ShopItemDef> extension_items,
    std::span<const std::shared_ptr<ShopCategoryProvider>> providers,
    const plugin::EventBus& events, ServerHandle& server) {
    return purchase_shop_item_with_upgrades_ex(arena_id, player, team, item_id, gear, levels,
                                               std::nullopt, stats, extension_items, providers,
                                               events, server);
}

// As above, and with default team levels.
PurchaseResult purchase_shop_item(std::string_view arena_id, const Uuid& player, TeamColor team,
                                  std::string_view item_id, PermanentGear& gear,
                                  const dizeraz_api::DizerazPlayerStats& stats,
                                  std::span<const ShopItemDef> extension_items,
                                  std::span<const std::shared_ptr<ShopCategoryProvider>> providers,
                                  const plugin::EventBus& events, ServerHandle& server) {
    return purchase_shop_item_with_upgrades_ex(arena_id, player, team, item_id, gear, TeamLevels{},
                                               std::nullopt, stats, extension_items, providers,
                                               events, server);
}

// Expects a purchase that was already approved, and takes payment before anything is handed out.
// From then on each path must either deliver or give the price back.
PurchaseResult execute_approved_shop_purchase(
    std::string_view arena_id, const Uuid& player, TeamColor team, const ShopItemDef& def,
    Currency currency, std::uint8_t price, PermanentGear& gear, TeamLevels levels,
    HotbarChoice hotbar, std::span<const std::shared_ptr<ShopCategoryProvider>> providers,
    ServerHandle& server) {
    // Repeated because gear is a reference to shared state that may have changed since the first
    // check, for instance in an event listener.
    if (!check_permanent_gear_guard(server, player, def.id, gear)) return false;
    // This is the binding payment check. The earlier count used the catalogue price, and the event
    // may have raised it or switched the currency.
    if (!consume_currency(server, player, currency, price)) {
        price_refusal(server, player, def, currency, price);
        return false;
    }
    // Providers are asked in order and the first that answers true ends the purchase; the built-in
    // delivery is then skipped, and gear is not updated here. An answer of false passes the item
    // on to the next provider.
    for (const auto& provider : providers) {
        if (!provider) continue;
        auto handled = provider->handle_purchase(arena_id, player, def.id, server);
        if (!handled) {
            // A provider error returns the price in the currency actually charged, before the
            // error goes to the caller.
            if (price > 0) give_currency_chunks(server, player, currency, price);
            play_shop_feedback_sound(server, player, false);
            return std::unexpected(std::move(handled.error()));
        }
        if (*handled) {
            play_shop_feedback_sound(server, player, true);
            return true;
        }
    }
    return deliver_paid_shop_item(server, player, team, def, currency, price, gear, levels, hotbar);
}

// The price must already have been taken: a delivery that fails refunds it here. Items are told
// apart by id, and ids without a branch of their own are handed over as def.item. The gear record
// is updated for shears, armour and tools, since those are the items that
// grant_spawn_kit_with_upgrades hands out again.
bool deliver_paid_shop_item(ServerHandle& server, const Uuid& player, TeamColor team,
                            const ShopItemDef& def, Currency currency, std::uint8_t price,
                            PermanentGear& gear, TeamLevels levels, HotbarChoice hotbar) {
    const types::ServerLanguage language = server.language();
    bool delivered = false;
    const std::string& id = def.id;
    if (id == "shears") {
        delivered = deliver_purchased_stack(
            server, player, ItemStack{359, 1, 0, std::nullopt}.with_unbreakable(true), hotbar);
        if (delivered) gear.has_shears = 1;
    } else if (id == "chainmail_armor" || id == "iron_armor" || id == "diamond_armor") {
        // Armour goes straight into the armour slots, so the hotbar choice plays no part.
        gear.armor_tier = id == "chainmail_armor" ? 1 : id == "iron_armor" ? 2 : 3;
        equip_team_armor_with_prot(server, player, team, gear.armor_tier, levels.protection);
        delivered = true;
    } else if (id == "stone_sword" || id == "iron_sword" || id == "diamond_sword") {
        // The wooden sword is removed first, which frees its slot for the bought one. Other swords
        // stay where they are.
        const auto wooden = take_first_item(server, player, kWoodenSword);
        delivered = place_replacement(server, player, sharpened(def.item, levels.sharpness), wooden,
                                      hotbar);
    } else if (id == "pickaxe_upgrade" || id == "axe_upgrade") {
        const bool pickaxe = id == "pickaxe_upgrade";
        // A reference into gear, so writing tier below updates the caller's record.
        std::uint8_t& tier = pickaxe ? gear.pickaxe_tier : gear.axe_tier;
        std::optional<std::pair<std::uint32_t, ItemStack>> old;
        // The range test guards the array index: tier 0 has no old tool to take, and values above
        // 4 have no entry.
        if (tier >= 1 && tier <= 4)
            old = take_first_item(server, player, (pickaxe ? kPickaxes : kAxes)[tier - 1]);
        // Tier 0 becomes 1 and tier 3 becomes 4, where it stops. The result lies between 1 and 4,
        // and dereferencing the tool below relies on one existing for each of those tiers.
        const auto next = static_cast<std::uint8_t>(std::min(tier + 1, 4));
        const auto tool = pickaxe ? pickaxe_item_localized(next, server.language())
                                  : axe_item_localized(next, server.language());
        delivered = place_replacement(server, player, *tool, old, hotbar);
        // Raised after the tool has found its place, so a refunded upgrade leaves the tier as it
        // was.
        if (delivered) tier = next;
    } else {
        delivered = deliver_purchased_stack(server, player, def.item, hotbar);
    }

    if (delivered) {
        play_shop_feedback_sound(server, player, true);
        tell(server, player,
             texts::text("shop.purchase.you_purchased").format(language, def.display_name),
             ChatColor::Green);
        return true;
    }
    // Refunds the charged currency and price, which may differ from those in def.
    refund_currency(server, player, currency, price);
    play_shop_feedback_sound(server, player, false);
    return false;
}

// Puts the item into the chosen hotbar slot by one of three ways: fill the empty slot, merge with
// a matching stack, or move the occupant aside. No choice, or one above 8, leaves the placing to
// give_item. The callers refund or restore on false.
bool deliver_purchased_stack(ServerHandle& server, const Uuid& player, const ItemStack& item,
                             HotbarChoice hotbar) {
    if (!hotbar || *hotbar > 8) return server.give_item(player, item);
    // Hotbar choices 0 to 8 are window slots 36 to 44, so choice 2 is slot 38.
    const std::uint32_t target = 36U + *hotbar;
    const auto current = server.get_player_slot(player, target);
    if (!current) return server.set_player_slot(player, target, item);
    const int max = ItemStack::max_stack_size(item.item_id);
    if (current->can_stack_with(item) && current->count < max) {
        // With 60 in the slot, a maximum of 64 and 16 bought, 4 are merged and the remaining 12 go
        // through give_item.
        const int moved = std::min<int>(item.count, max - current->count);
        ItemStack merged = *current;
        merged.count = static_cast<std::int8_t>(current->count + moved);
        if (!server.set_player_slot(player, target, merged)) return false;
        if (moved == item.count) return true;
        ItemStack rest = item;
        rest.count = static_cast<std::int8_t>(item.count - moved);
        // If the rest finds no room, the slot is set back to its earlier stack. Otherwise the
        // player would keep the merged part as well as the refund.
        if (server.give_item(player, rest)) return true;
        (void)server.set_player_slot(player, target, *current);
        return false;
    }
    const auto slots = server.get_player_inventory(player);
    std::optional<std::uint32_t> free;
    // Looks for a place for the occupant in the main inventory first, then in the other hotbar
    // slots. The size test keeps the index inside the list the server returned.
    for (std::uint32_t s = 9; s <= 35 && !free; ++s)
        if (s < slots.size() && !slots[s]) free = s;
    for (std::uint32_t s = 36; s <= 44 && !free; ++s)
        if (s != target && s < slots.size() && !slots[s]) free = s;
    // With nowhere to move the occupant, it stays and the bought item is left to give_item.
    if (!free) return server.give_item(player, item);
    // The occupant is written to its new slot before the target is overwritten, so a failure here
    // leaves it in place.
    if (!server.set_player_slot(player, *free, *current)) return false;
    return server.set_player_slot(player, target, item);
}

// Removes the first stack of the item, searching from slot 0, and returns its slot and contents so
// that place_replacement can reuse the slot or put the stack back.
std::optional<std::pair<std::uint32_t, ItemStack>> take_first_item(ServerHandle& server,
                                                                   const Uuid& player,
                                                                   std::int16_t item_id) {
    const auto slots = server.get_player_inventory(player);
    for (std::uint32_t s = 0; s < slots.size(); ++s) {
        const auto& slot = slots[s];
        if (!slot || slot->item_id != item_id || slot->count < 1) continue;
        // Taken only when the slot still holds what was read.
        auto taken = server.take_matching_slot(player, s, slot->item_id, slot->damage, slot->count);
        // A slot that changed since the read ends the search; later slots are not tried, and the
        // caller sees the same result as for no match.
        if (!taken) return std::nullopt;
        return std::pair{s, *slot};
    }
    return std::nullopt;
}

// Overwrites the four armour slots, 5 to 8 from helmet to boots. The tier changes leggings and
// boots alone; helmet and chestplate keep the same ids. For tier 2 the pieces are 298, 299, 308
// and 309.
void equip_team_armor_with_prot(ServerHandle& server, const Uuid& player, TeamColor team,
                                std::uint8_t armor_tier, std::uint8_t protection) {
    // Tiers above 3 count as 0, which also makes the leggings and boots take the team colour
    // below.
    const std::uint8_t tier = armor_tier > 3 ? 0 : armor_tier;
    const std::array<std::int16_t, 4> pieces{298, 299, leggings_of(tier),
                                             static_cast<std::int16_t>(leggings_of(tier) + 1)};
    for (std::uint32_t i = 0; i < pieces.size(); ++i) {
        ItemStack piece = ItemStack{pieces[i], 1, 0, std::nullopt}.with_unbreakable(true);
        // The first two pieces are dyed at each tier, the lower two only at tier 0, where they are
        // leather as well.
        if (i < 2 || tier == 0) piece = piece.with_leather_color(team.leather_rgb());
        if (protection > 0) piece = piece.with_enchants({{kProtection, protection}});
        (void)server.set_player_slot(player, 5 + i, piece);
    }
}

void equip_team_armor(ServerHandle& server, const Uuid& player, TeamColor team,
                      std::uint8_t armor_tier) {
    equip_team_armor_with_prot(server, player, team, armor_tier, 0);
}

// Rewrites each sword in the slot where it lies, so a new sharpness level reaches swords handed
// out earlier. Level 0 returns before the inventory is read.
void enchant_player_swords(ServerHandle& server, const Uuid& player, std::uint8_t level) {
    if (level == 0) return;
    const auto slots = server.get_player_inventory(player);
    for (std::uint32_t s = 0; s < slots.size(); ++s) {
        const auto& slot = slots[s];
        if (!slot || std::find(kSwords.begin(), kSwords.end(), slot->item_id) == kSwords.end())
            continue;
        (void)server.set_player_slot(player, s, sharpened(*slot, level));
    }
}

// Replaces the whole inventory with the starting kit, rebuilt from the gear record and team
// levels. The gear itself is only read.
void grant_spawn_kit_with_upgrades(ServerHandle& server, const Uuid& player, TeamColor team,
                                   const PermanentGear& gear, TeamLevels levels) {
    server.clear_inventory(player);
    server.close_window(player, 0);
    // Cleared again after closing the window, so that items the closing puts back into the
    // inventory do not remain beside the kit.
    server.clear_inventory(player);
    (void)server.give_item(
        player, sharpened(ItemStack{kWoodenSword, 1, 0, std::nullopt}, levels.sharpness));
    // Shears and tools come from the saved gear, which is how they outlast the clearing above.
    if (gear.has_shears != 0)
        (void)server.give_item(player, ItemStack{359, 1, 0, std::nullopt}.with_unbreakable(true));
    const auto language = server.language();
    // An empty result means there is no pickaxe for this tier, and none is given; the axe works
    // the same way.
    if (auto pickaxe = pickaxe_item_localized(gear.pickaxe_tier, language))
        (void)server.give_item(player, *pickaxe);
    if (auto axe = axe_item_localized(gear.axe_tier, language))
        (void)server.give_item(player, *axe);
    (void)server.set_player_slot(
        player, 44,
        ItemStack{345, 1, 0, std::nullopt}.with_display(
            texts::text("shop.purchase.compass_tracker").in(language),
            {texts::text("shop.purchase.points_to_the_nearest").in(language)}));
    // Set directly into the armour slots, with the saved tier and the team's protection level.
    equip_team_armor_with_prot(server, player, team, gear.armor_tier, levels.protection);
}

// The same kit with default team levels.
void grant_spawn_kit(ServerHandle& server, const Uuid& player, TeamColor team,
                     const PermanentGear& gear) {
    grant_spawn_kit_with_upgrades(server, player, team, gear, TeamLevels{});
}

}  // namespace orvane::dizeraz::shop
