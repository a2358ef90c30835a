// What a window click of an arena player means: armour stays on, the arena's
// windows turn clicks into purchases, Quick Buy changes and upgrades, and
// permanent gear stays out of chests.
#include <algorithm>

#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/purchase.hpp"
#include "support.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

// In a click plan true means the click is refused and false lets it through to normal handling.
constexpr ClickHandled kCancel{true};
constexpr ClickHandled kPass{false};

// Tested by gear_in before an item may move while a container is open; besides the listed ids the
// whole range 298 to 317 counts.
bool is_permanent_gear(std::int16_t id) {
    switch (id) {
        case 257:
        case 258:
        case 268:
        case 270:
        case 271:
        case 274:
        case 275:
        case 278:
        case 279:
        case 285:
        case 286:
        case 345:
        case 359:
            return true;
        default:
            return id >= 298 && id <= 317;
    }
}

// An empty slot or a stack with count 0 does not count as gear.
bool gear_in(const std::optional<types::ItemStack>& item) {
    return item && item->count > 0 && is_permanent_gear(item->item_id);
}

// Indexed by window slot. Entries left empty mean that no built-in upgrade sits there, and the
// click is then matched against the registered handlers.
constexpr std::array<std::string_view, 32> kUpgradeSlots = [] {
    std::array<std::string_view, 32> s{};
    s[10] = "sharpness";
    s[11] = "reinforced_armor";
    s[12] = "maniac_miner";
    s[13] = "iron_forge";
    s[14] = "heal_pool";
    s[15] = "dragon_buff";
    s[28] = "trap_its_a_trap";
    s[29] = "trap_counter_offensive";
    s[30] = "trap_alarm";
    s[31] = "trap_miner_fatigue";
    return s;
}();

}  // namespace

// Sorts a click in three steps: the player's own inventory, then an arena window that matches the
// view on record, then any other container. Purchases are only planned here; payment and delivery
// happen in later calls, which check again.
InventoryClickPlan ArenaRuntime::plan_inventory_click_with_item(
    const Uuid& player, std::uint8_t window, std::int32_t slot, std::int32_t button,
    std::int32_t mode, const std::optional<types::ItemStack>& clicked, const SharedHooks* hooks,
    plugin::ServerHandle& server) {
    const auto it = players.find(player);
    const bool member = it != players.end();
    if (window == 0) {
        // Slots 5 to 8 are the worn armour. They are locked only for a member still alive in a
        // running match; other slots of window 0 pass.
        if (slot >= 5 && slot <= 8 && state == ArenaState::Playing && member)
            return ClickHandled{it->second.alive && !it->second.eliminated};
        return kPass;
    }
    const auto view = open_views.find(player);
    // The view on record must have the same window id as the click. If it does not, the click
    // falls through to the container rules at the end.
    if (view != open_views.end() && window_id_of(view->second) == window) {
        if (spectators.contains(player) || !member) return kPass;
        // Slots 0 to 53 belong to the arena window itself. Anything above is refused, as are modes
        // 3 to 6, so items cannot be moved by those routes while it is open.
        if (slot > 53 || (mode >= 3 && mode <= 6)) return kCancel;
        MatchPlayerState& p = it->second;
        // A member without a team is treated as Red so that a colour is at hand.
        const TeamColor color = p.team.value_or(TeamColor::Red);
        if (window == kItemShopWindow) {
            if (!may_act(player)) return kCancel;
            const std::string category = std::get<ItemShopView>(view->second).category;
            const auto catalogue = catalogue_for(player, shop_inputs(player, hooks), server);
            // Items lie in slots 9 to 44. The slots around them are category tabs, which react to
            // a plain click only and end in a refusal, so the icon stays in place.
            if (slot < 9 || slot > 44) {
                if (mode != 0) return kCancel;
                for (const auto& c : catalogue)
                    if (std::cmp_equal(c.slot, slot)) {
                        (void)open_shop_category(player, c.id, hooks, server);
                        break;
                    }
                return kCancel;
            }
            const auto cat =
                std::ranges::find_if(catalogue, [&](const auto& c) { return c.id == category; });
            if (cat == catalogue.end()) return kCancel;
            // Items without a slot of their own are skipped, so they cannot be bought from this
            // window.
            const auto item = std::ranges::find_if(
                cat->items, [&](const auto& i) { return i.slot && std::cmp_equal(*i.slot, slot); });
            if (item == cat->items.end()) return kCancel;
            // A click in mode 1 changes Quick Buy and buys nothing. That is why it is answered
            // before the purchase check and works without the means to pay.
            if (mode == 1)
                return ClickQuickBuyToggle{config.id,
                                           p.name,
                                           category,
                                           item->id,
                                           item->display_name,
                                           static_cast<std::uint32_t>(slot),
                                           p.gear,
                                           color};
            // Mode 2 is a number key: button 0 to 8 names the hotbar slot for the item, so button
            // 3 asks for the fourth. A plain click passes 0 with the hotbar flag off.
            if (mode == 0 || (mode == 2 && button >= 0 && button <= 8)) {
                if (!shop::validate_shop_purchase_def(server, player, *item, p.gear))
                    return kCancel;
                // The gear tiers of this moment go along with the price.
                // finish_paid_shop_purchase_under_lock compares them later to notice an upgrade
                // bought in between.
                return ClickShopPurchase{config.id,
                                         item->id,
                                         item->display_name,
                                         mode == 2,
                                         static_cast<std::uint8_t>(mode == 2 ? button : 0),
                                         item->currency,
                                         item->price,
                                         p.gear.pickaxe_tier,
                                         p.gear.axe_tier};
            }
            return kCancel;
        }
        if (window == kTeamUpgradesWindow) {
            if (!may_act(player) || mode > 1) return kCancel;
            std::vector<std::shared_ptr<dizeraz_api::TeamUpgradeHandler>> ups;
            std::vector<std::shared_ptr<dizeraz_api::CustomTrapHandler>> traps;
            // The lists are copied under the reader lock and used after it is released. The shared
            // pointers keep the handlers alive, and no handler code runs while the lock is held.
            if (hooks) {
                common::ReaderLock lock(hooks->lock);
                ups = hooks->hooks.team_upgrades;
                traps = hooks->hooks.trap_handlers;
            }
            std::string id;
            try {
                // Built-in slots win over handlers, and a handler that names the slot wins over
                // the traps. Traps follow by position from slot 32 on, so slot 33 is traps[1].
                if (slot >= 0 && slot < 32 && !kUpgradeSlots[slot].empty()) {
                    id = kUpgradeSlots[slot];
                } else {
                    for (const auto& h : ups) {
                        const auto def = h->definition();
                        if (std::cmp_equal(def.slot, slot)) {
                            id = def.id;
                            break;
                        }
                    }
                    if (id.empty() && slot >= 32 && std::cmp_less(slot - 32, traps.size()))
                        id = traps[slot - 32]->id();
                }
            } catch (...) {
                kLog.warn("An upgrade or trap handler threw while describing itself",
                          {{"arena", config.id}});
                return kCancel;
            }
            // A click on decoration or an empty slot ends here, negative slot numbers included.
            if (id.empty()) return kCancel;
            const auto team = teams.find(color);
            if (team == teams.end()) return kCancel;
            auto prepared = upgrades::prepare_team_upgrade(server, player, id,
                                                           team->second.upgrades, ups, traps);
            // An empty result is a refusal by prepare_team_upgrade, and the click goes no further.
            if (!prepared) return kCancel;
            return ClickUpgradePurchase{config.id, std::move(*prepared), color};
        }
        // The view holds the editor here because window_id_of matched and the two other windows
        // have been dealt with above.
        const auto& editor = std::get<QuickBuyEditorView>(view->second);
        return ClickQuickBuyEditor{
            config.id, p.name, editor.selected, static_cast<std::uint32_t>(slot), editor.page,
            p.gear,    color};
    }
    // Containers: chests, ender chests and arena windows whose view is gone.
    if (state != ArenaState::Playing) return window == 50 || window == 51 ? kCancel : kPass;
    if (!may_act(player)) return kCancel;
    // The cursor matters as much as the clicked stack: gear already picked up could otherwise be
    // put down in the chest.
    if (gear_in(clicked) || gear_in(server.get_player_cursor_item(player))) return kCancel;
    // A number key swaps in a hotbar item that is neither clicked nor on the cursor, so button 2
    // makes the server's slot 38 count. The test after it maps window slots 27 to 62 to player
    // slots 9 to 44: slot 54 is player slot 36, the first of the hotbar.
    if (mode == 2 && button >= 0 && button <= 8 &&
        gear_in(server.get_player_slot(player, 36U + static_cast<std::uint32_t>(button))))
        return kCancel;
    // The server's slot, not what the client claims to have clicked.
    if (slot >= 27 && slot <= 62 &&
        gear_in(server.get_player_slot(player, static_cast<std::uint32_t>(slot - 18))))
        return kCancel;
    return kPass;
}

// Stands for a plain click with button 0 and mode 0. No clicked stack is passed, so the gear rule
// rests on the cursor and on the server's own slots.
InventoryClickPlan ArenaRuntime::plan_inventory_click(const Uuid& player, std::uint8_t window,
                                                      std::int32_t slot, const SharedHooks* hooks,
                                                      plugin::ServerHandle& server) {
    return plan_inventory_click_with_item(player, window, slot, 0, 0, std::nullopt, hooks, server);
}

// As above, but button and mode are real, which lets Quick Buy toggles and number keys be told
// apart.
InventoryClickPlan ArenaRuntime::plan_inventory_click_ex(const Uuid& player, std::uint8_t window,
                                                         std::int32_t slot, std::int32_t button,
                                                         std::int32_t mode,
                                                         const SharedHooks* hooks,
                                                         plugin::ServerHandle& server) {
    return plan_inventory_click_with_item(player, window, slot, button, mode, std::nullopt, hooks,
                                          server);
}

}  // namespace orvane::dizeraz
