// The arena's windows: the Item Shop at a category, Team Upgrades, the Quick
// Buy editor, their redraws and the views that remember which is open; the
// first half of a purchase; upgrade levels and forge rates set directly.
#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/currency.hpp"
#include "orvane/dizeraz/shop/purchase.hpp"
#include "orvane/dizeraz/shop/quick_buy.hpp"
#include "orvane/dizeraz/shop/screens.hpp"
#include "orvane/dizeraz/upgrades/screen.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {

using namespace arena_detail;

namespace {

// Turns a text into a failed result in the server's language, so the caller gets a message ready
// to show.
common::Result<void> refuse(types::ServerLanguage language, types::LocalText text) {
    return common::fail(std::string(text.in(language)));
}

}  // namespace

// Gathers what the catalogue is built from: extension items, category providers and the player's
// statistics. Without hooks the first two stay empty and the statistics are fresh ones. A player
// who is not in the arena gets an empty name.
ShopInputs ArenaRuntime::shop_inputs(const Uuid& player, const SharedHooks* hooks) const {
    ShopInputs in;
    const auto it = players.find(player);
    const std::string name = it != players.end() ? it->second.name : std::string();
    std::shared_ptr<dizeraz_api::StatsStorageBackend> backend;
    if (hooks) {
        // The lock covers only the copying. The backend is kept as a shared pointer and used after
        // the lock is released, so a slow store does not hold up others who need the hooks.
        common::ReaderLock lock(hooks->lock);
        in.extension_items = hooks->hooks.shop_items_for_arena(config.id);
        in.providers = hooks->hooks.shop_categories;
        backend = hooks->hooks.stats_storage;
    }
    // Set before the store is asked, so these statistics remain if there is no store, it returns a
    // failure or it throws.
    in.stats = dizeraz_api::DizerazPlayerStats::make(player, name);
    if (backend) {
        try {
            if (auto r = backend->load_stats(player, name)) in.stats = std::move(*r);
        } catch (...) {
            kLog.warn("A statistics store threw while loading", {{"player", player.to_string()}});
        }
    }
    return in;
}

// Builds the categories as this player sees them, coloured for the team and fitted to the gear
// owned. Someone outside the arena or without a team is treated as Red, and an outsider also as
// having default gear.
std::vector<dizeraz_api::ShopCategoryDef> ArenaRuntime::catalogue_for(
    const Uuid& player, const ShopInputs& in, plugin::ServerHandle& server) const {
    const auto it = players.find(player);
    const TeamColor team =
        it != players.end() ? it->second.team.value_or(TeamColor::Red) : TeamColor(TeamColor::Red);
    const PermanentGear gear = it != players.end() ? it->second.gear : PermanentGear{};
    try {
        return shop::build_shop_categories_localized(
            player, team, gear, in.stats, in.extension_items, in.providers, server.language());
    } catch (...) {
        // A provider that throws while drawing: the built-in catalogue only.
        kLog.warn("A shop category provider threw", {{"arena", config.id}});
        return shop::build_shop_categories_localized(player, team, gear, in.stats,
                                                     in.extension_items, {}, server.language());
    }
}

// Checks that the player may shop, draws the window and notes it in open_views. Each refusal has
// its own text and leaves the views as they were.
common::Result<void> ArenaRuntime::open_shop_category(const Uuid& player, std::string_view category,
                                                      const SharedHooks* hooks,
                                                      plugin::ServerHandle& server) {
    const types::ServerLanguage language = server.language();
    if (state != ArenaState::Playing)
        return refuse(language, texts::text("arena.shop_windows.you_can_only_use"));
    // Tested before the player lookup, so a spectator is told about spectating and not that they
    // are missing from the arena.
    if (spectators.contains(player))
        return refuse(language, texts::text("arena.shop_windows.spectators_cannot_use_the"));
    const auto it = players.find(player);
    if (it == players.end())
        return refuse(language, texts::text("arena.shop_windows.player_is_not_in"));
    if (it->second.eliminated || !it->second.alive)
        return refuse(language, texts::text("arena.shop_windows.you_cannot_use_the"));
    const auto catalogue = catalogue_for(player, shop_inputs(player, hooks), server);
    shop::open_shop_gui(server, player, category, it->second.gear, catalogue);
    // The category is copied into a string because the view outlives this call, while the
    // string_view may not. refresh_open_shop reads it back to redraw the same page.
    open_views[player] = ItemShopView{std::string(category)};
    return {};
}

// The shop opens on the quick buy page; all checks happen in open_shop_category.
common::Result<void> ArenaRuntime::open_shop(const Uuid& player, const SharedHooks* hooks,
                                             plugin::ServerHandle& server) {
    return open_shop_category(player, "quick_buy", hooks, server);
}

// Redraws the Item Shop at the category the player has open. It does nothing when no window is
// noted, when another kind of window is open or when the player may not act.
void ArenaRuntime::refresh_open_shop(const Uuid& player, const SharedHooks* hooks,
                                     plugin::ServerHandle& server) {
    const auto view = open_views.find(player);
    if (view == open_views.end()) return;
    const auto* shop_view = std::get_if<ItemShopView>(&view->second);
    if (!shop_view || !may_act(player)) return;
    // Copied, so the redraw does not depend on the entry in open_views staying in place.
    const std::string category = shop_view->category;
    const auto catalogue = catalogue_for(player, shop_inputs(player, hooks), server);
    // players.at throws for an unknown player, so this line relies on may_act being true only for
    // players of this arena.
    shop::update_shop_gui(server, player, category, players.at(player).gear, catalogue);
}

common::Result<void> ArenaRuntime::open_upgrades(const Uuid& player, const SharedHooks* hooks,
                                                 plugin::ServerHandle& server) {
    const types::ServerLanguage language = server.language();
    if (state != ArenaState::Playing)
        return refuse(language, texts::text("arena.shop_windows.you_can_only_open"));
    if (spectators.contains(player))
        return refuse(language, texts::text("arena.shop_windows.spectators_cannot_open_team"));
    const auto it = players.find(player);
    if (it == players.end())
        return refuse(language, texts::text("arena.shop_windows.player_is_not_in"));
    if (it->second.eliminated || !it->second.alive)
        return refuse(language, texts::text("arena.shop_windows.you_cannot_open_team"));
    // A player without a team is looked up as Red; the refusal below covers an arena that has no
    // such team.
    const auto team = teams.find(it->second.team.value_or(TeamColor::Red));
    if (team == teams.end())
        return refuse(language, texts::text("arena.shop_windows.could_not_find_your"));
    std::vector<std::shared_ptr<dizeraz_api::TeamUpgradeHandler>> ups;
    std::vector<std::shared_ptr<dizeraz_api::CustomTrapHandler>> traps;
    if (hooks) {
        // Copying the shared pointers under the lock keeps the handlers alive while the window is
        // drawn, even if they are removed from the hooks meanwhile.
        common::ReaderLock lock(hooks->lock);
        ups = hooks->hooks.team_upgrades;
        traps = hooks->hooks.trap_handlers;
    }
    upgrades::open_upgrades_gui(server, player, team->second.upgrades, ups, traps);
    open_views[player] = TeamUpgradesView{};
    return {};
}

// Unlike the shop and the upgrades window, this asks neither for a running match nor for a living
// player: anyone in the arena who is not a spectator or eliminated may edit.
common::Result<void> ArenaRuntime::open_quick_buy_editor_with_selection(
    const Uuid& player, std::optional<std::string> selected, const SharedHooks* hooks,
    plugin::ServerHandle& server) {
    const types::ServerLanguage language = server.language();
    if (spectators.contains(player))
        return refuse(language, texts::text("arena.shop_windows.spectators_cannot_edit_quick"));
    const auto it = players.find(player);
    if (it != players.end() && it->second.eliminated)
        return refuse(language, texts::text("arena.shop_windows.you_cannot_edit_quick"));
    if (it == players.end())
        return refuse(language, texts::text("arena.shop_windows.player_is_not_in"));
    const ShopInputs in = shop_inputs(player, hooks);
    const auto catalogue = catalogue_for(player, in, server);
    // The window must be drawn before the next line moves selected into the view. Both get the
    // same selection and the same 0, so the remembered view matches what is shown.
    shop::open_quick_buy_editor_gui_state(server, player, in.stats, catalogue, selected, 0);
    open_views[player] = QuickBuyEditorView{std::move(selected), 0};
    return {};
}

common::Result<void> ArenaRuntime::open_quick_buy_editor(const Uuid& player,
                                                         const SharedHooks* hooks,
                                                         plugin::ServerHandle& server) {
    return open_quick_buy_editor_with_selection(player, std::nullopt, hooks, server);
}

void ArenaRuntime::update_quick_buy_view(const Uuid& player, OpenShopView view) {
    // Players outside the arena are ignored, so no view is left behind for someone who has gone.
    if (players.contains(player)) open_views[player] = std::move(view);
}

void ArenaRuntime::handle_inventory_close(const Uuid& player) {
    // Erasing a missing entry does nothing, so a close without a noted window is harmless. From
    // here on refresh_open_shop skips the player.
    open_views.erase(player);
}

// Checks a click in the shop and carries the purchase as far as it can here. Done with false means
// nothing was bought and done with true means it is complete. A commit plan means the price has
// already been taken and the caller must finish the purchase with the providers.
ShopPurchaseBegin ArenaRuntime::begin_shop_purchase_under_lock(
    const Uuid& player, std::string_view item_id, dizeraz_api::Currency currency,
    std::uint8_t price, std::uint8_t pickaxe_tier, std::uint8_t axe_tier, bool use_hotbar,
    std::uint8_t hotbar, const SharedHooks* hooks, plugin::ServerHandle& server) {
    const ShopPurchaseBegin done{ShopPurchaseDone{false}};
    if (state != ArenaState::Playing || spectators.contains(player)) return done;
    const auto it = players.find(player);
    if (it == players.end() || !it->second.alive || it->second.eliminated) return done;
    const PermanentGear gear = it->second.gear;
    // The click carries the tool tier its window showed. If the player's gear has moved on, the
    // window was out of date: after a first click raises the pickaxe from 1 to 2, a second click
    // still saying 1 is turned away, and the redraw shows the next tier.
    if ((item_id == "axe_upgrade" && gear.axe_tier != axe_tier) ||
        (item_id == "pickaxe_upgrade" && gear.pickaxe_tier != pickaxe_tier)) {
        refresh_open_shop(player, hooks, server);
        return done;
    }
    const TeamColor color = it->second.team.value_or(TeamColor::Red);
    // Keeps its defaults if the team is not found. Sharpness is a yes or no on the team and
    // becomes level 1 or 0 here.
    shop::TeamLevels levels;
    if (const auto t = teams.find(color); t != teams.end()) {
        levels.sharpness = t->second.upgrades.sharpness ? 1 : 0;
        levels.protection = t->second.upgrades.armor_level;
    }
    const ShopInputs in = shop_inputs(player, hooks);
    const auto catalogue = catalogue_for(player, in, server);
    // The result points into catalogue, so it may only be used while that local lives.
    const dizeraz_api::ShopItemDef* def = shop::find_catalogue_item(catalogue, item_id);
    if (!def) return done;
    const shop::HotbarChoice choice = use_hotbar ? shop::HotbarChoice(hotbar) : std::nullopt;
    // With no providers the whole purchase is settled in this call; otherwise only the guard and
    // the payment happen here.
    if (in.providers.empty()) {
        // The purchase works on a copy, so a failed one leaves the stored gear untouched.
        PermanentGear work = gear;
        const auto bought = shop::execute_approved_shop_purchase(
            config.id, player, color, *def, currency, price, work, levels, choice, {}, server);
        if (!bought || !*bought) return done;
        // Asked again after the purchase, because players.at would throw if the player were no
        // longer there.
        if (may_act(player)) players.at(player).gear = work;
        refresh_open_shop(player, hooks, server);
        return ShopPurchaseBegin{ShopPurchaseDone{true}};
    }
    // Comes before the payment, so an item refused by the guard costs nothing.
    if (!shop::check_permanent_gear_guard(server, player, item_id, gear)) return done;
    // The last step that can refuse. Once it succeeds the price is gone, and nothing below may
    // return done.
    if (!server.consume_items_atomic(player, currency.item_id(), price)) {
        const bool en = is_english(server);
        const types::ServerLanguage language = server.language();
        const std::string_view cur = currency.display_name(en);
        (void)server.send_message(player, colored(texts::text("shop.need_currency")
                                                      .format(language, fmt::arg("price", price),
                                                              fmt::arg("currency", cur),
                                                              fmt::arg("item", def->display_name)),
                                                  types::ChatColor::Red));
        shop::play_shop_feedback_sound(server, player, false);
        return done;
    }
    return ShopPurchaseBegin{ShopPurchaseCommitPlan{*def, config.id, in.providers}};
}

// Stores the gear of a purchase finished later. The match may have ended or the player dropped out
// by then, in which case it is silently discarded. A player who is dead but not eliminated still
// receives it.
void ArenaRuntime::commit_shop_gear(const Uuid& player, const PermanentGear& gear) {
    if (state != ArenaState::Playing) return;
    const auto it = players.find(player);
    if (it != players.end() && !it->second.eliminated) it->second.gear = gear;
}

// Sets an upgrade directly, without any payment. False means only that the team does not exist; an
// unknown id is accepted as a custom upgrade.
bool ArenaRuntime::set_team_upgrade_level(TeamColor color, std::string_view id, std::uint8_t level,
                                          plugin::ServerHandle& server) {
    const auto t = teams.find(color);
    if (t == teams.end()) return false;
    TeamUpgradeState& up = t->second.upgrades;
    // Only members in play get armour, effects or enchantments right away; the level itself is
    // stored for the team.
    const std::vector<Uuid> alive = members_in_play(color);
    if (id == "forge" || id == "iron_forge") {
        // Levels above the maximum are cut, so 9 becomes 4. default_forges reads the level every
        // second, so nothing else needs telling.
        up.forge_level = std::min<std::uint8_t>(level, 4);
    } else if (id == "armor" || id == "reinforced_armor") {
        up.armor_level = std::min<std::uint8_t>(level, 4);
        for (const Uuid& u : alive)
            shop::equip_team_armor_with_prot(server, u, color, players.at(u).gear.armor_tier,
                                             up.armor_level);
    } else if (id == "miner" || id == "maniac_miner") {
        up.miner_level = std::min<std::uint8_t>(level, 2);
        for (const Uuid& u : alive) {
            // The effect strength counts from zero: level 1 gives 0 and level 2 gives 1. Level 0
            // would give -1, so the effect is removed instead.
            if (up.miner_level > 0)
                server.add_potion_effect(u, 3, static_cast<std::int8_t>(up.miner_level - 1), 72000);
            else
                server.remove_potion_effect(u, 3);
        }
    } else if (id == "sharpness") {
        up.sharpness = level != 0;
        if (level > 0)
            for (const Uuid& u : alive) shop::enchant_player_swords(server, u, 1);
    } else if (id == "heal_pool") {
        up.heal_pool = level != 0;
    } else if (id == "dragon" || id == "dragon_buff") {
        up.dragon_buff = level != 0;
    } else {
        // Stored as given, with no upper limit, because the range of a custom upgrade is not known
        // here.
        up.custom_upgrades[std::string(id)] = level;
    }
    snapshot_dirty = true;
    return true;
}

// From here on default_forges skips this team. The override counters restart at zero, so progress
// under earlier rates does not carry over.
bool ArenaRuntime::set_team_forge_rates(TeamColor color,
                                        const dizeraz_api::ForgeRatesOverride& rates) {
    const auto t = teams.find(color);
    if (t == teams.end()) return false;
    t->second.forge_rates_override = rates;
    t->second.override_iron_ticks = 0;
    t->second.override_gold_ticks = 0;
    t->second.override_emerald_ticks = 0;
    return true;
}

}  // namespace orvane::dizeraz
