// Clicks in the DizEraz windows: Item Shop purchases (event, charge,
// extension providers, delivery), Quick Buy bindings, team upgrades and the
// Quick Buy editor, in an arena or in the lobby; and closing a window.
#include <array>
#include <variant>

#include <fmt/format.h>

#include "manager/handler_steps.hpp"
#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/currency.hpp"
#include "orvane/dizeraz/shop/purchase.hpp"
#include "orvane/dizeraz/shop/quick_buy.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::dizeraz {
namespace {

using dizeraz_api::DizerazPlayerStats;

// Two rows of seven, in the order new bindings fill them.
constexpr std::array<std::size_t, 14> kQuickBuySlots{19, 20, 21, 22, 23, 24, 25,
                                                     28, 29, 30, 31, 32, 33, 34};

// The result of the send is dropped: a message that cannot be delivered changes nothing about the
// click it reports.
void say(plugin::ServerHandle& server, const Uuid& player, const std::string& text) {
    (void)server.send_message(player, types::ChatComponent::from_legacy_str(text));
}

// The player's record through the installed backend; a fresh one when it fails.
DizerazPlayerStats load_record(SharedHooks& hooks, const Uuid& player, const std::string& name) {
    std::shared_ptr<dizeraz_api::StatsStorageBackend> backend;
    {
        // Only the pointer is copied under the lock. The load itself, which may be slow, runs
        // without it, and the copy keeps the backend alive if another is installed meanwhile.
        common::ReaderLock read(hooks.lock);
        backend = hooks.hooks.stats_storage;
    }
    if (backend) {
        // A failed load falls through to the fresh record below, so callers get a usable record in
        // either case.
        if (auto loaded = backend->load_stats(player, name)) return std::move(*loaded);
    }
    return DizerazPlayerStats::make(player, name);
}

void save_layout(SharedHooks& hooks, const Uuid& player, const std::string& name,
                 const shop::QuickBuyLayout& layout) {
    (void)hooks.update_stats(player, name, [&](DizerazPlayerStats& s) {
        // Only these two fields are written, inside the update, so statistics that changed since
        // the caller loaded its record are not overwritten by old values.
        s.quick_buy = layout;
        // Tells a layout the player emptied from one never touched: without the flag, removing the
        // last binding would bring the default layout back.
        s.quick_buy_customized = true;
    });
}

// Carries out one planned click; the arena is locked only inside its steps.
struct ClickRun {
    // The members are borrowed, so the object must not outlive the call that builds it. One
    // overload runs for the planned click, and its result tells whether the click is cancelled.
    DizerazManager& manager;
    const plugin::EventBus& events;
    SharedHooks& hooks;
    plugin::ServerHandle& server;
    const SharedArena& arena;
    const Uuid& player;

    bool english() const { return server.language() == types::ServerLanguage::En; }

    // The callback is skipped silently when the player has left the arena, so work that must
    // happen regardless cannot go through here. Callers needing an answer set a variable of their
    // own inside the callback.
    template <class Fn>
    void locked(Fn&& fn) {
        steps::in_arena(manager, arena, player, [&](ArenaRuntime& a, const ArenaContext&) {
            fn(a);
            // A dummy result, because in_arena stores it in an optional and that cannot hold void.
            return true;
        });
    }

    bool operator()(const ClickHandled& done) { return done.cancel; }

    // The purchase runs in stages: event without lock, begin under the lock, providers without it,
    // then delivery under it again. The player can leave between any two stages, and each one has
    // to allow for that.
    bool operator()(const ClickShopPurchase& p) {
        dizeraz_api::DizerazShopPurchaseEvent event;
        event.arena_id = p.arena_id;
        event.item_id = p.item_id;
        event.item_name = p.display_name;
        event.player = player;
        event.currency = p.currency;
        event.price = p.price;
        events.fire(event);
        if (event.cancelled) {
            shop::play_shop_feedback_sound(server, player, false);
            return true;
        }
        // Listeners may have changed what it costs.
        const dizeraz_api::Currency currency = event.currency;
        // The currency and price read back here are used for the charge, the refund and the
        // delivery alike. Taking the planned price later would refund 10 for a purchase that a
        // listener had cut to 5.
        const std::uint8_t price = event.price;
        std::optional<ShopPurchaseCommitPlan> commit;
        locked([&](ArenaRuntime& a) {
            ShopPurchaseBegin begun = a.begin_shop_purchase_under_lock(
                player, p.item_id, currency, price, p.pickaxe_tier, p.axe_tier, p.use_hotbar,
                p.button, &hooks, server);
            // Moved out of the callback so that the providers run unlocked. It stays empty if the
            // purchase was turned down or the player has left, and the click is then merely
            // cancelled.
            if (auto* plan = std::get_if<ShopPurchaseCommitPlan>(&begun)) commit = std::move(*plan);
        });
        if (!commit) return true;

        // Providers are asked in order until one claims the item or fails; either ends the
        // purchase. The built-in delivery after the loop is reached only when all of them answer
        // false.
        for (const auto& provider : commit->providers) {
            auto handled =
                provider->handle_purchase(commit->arena_id, player, commit->item.id, server);
            // Two tests in one: the provider answered without error, and the answer was no. An
            // error must not pass as "not mine", or the next provider could deliver an item that
            // is about to be refunded.
            if (handled && !*handled) continue;  // not this provider's item
            if (handled) shop::play_shop_feedback_sound(server, player, true);
            locked([&](ArenaRuntime& a) { a.refresh_open_shop(player, &hooks, server); });
            // The refund is made outside the locked step, which would skip it for a buyer who has
            // left. A price of 0 gives nothing back.
            if (!handled) {
                // Nothing was delivered: the price goes back whatever became of the buyer.
                if (price > 0) shop::give_currency_chunks(server, player, currency, price);
                shop::play_shop_feedback_sound(server, player, false);
            }
            return true;
        }

        const auto config = manager.global_cfg();
        const auto root = manager.config_root();
        std::vector<DeferredEffect> effects;
        {
            // Not tested for membership: a buyer who left still gets the price back.
            auto a = arena->lock();
            // Takes the price and currency actually charged, not the planned ones, so that a
            // payment given back matches what was taken.
            a->finish_paid_shop_purchase_under_lock(player, commit->item, currency, price,
                                                    p.pickaxe_tier, p.axe_tier, p.use_hotbar,
                                                    p.button, &hooks, server);
            // Done by hand because this block does not use in_arena: sync under the lock, then run
            // the effects after it.
            effects = manager.sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
        }
        manager.execute_effects(std::move(effects));
        return true;
    }

    bool operator()(const ClickQuickBuyToggle& p) {
        const std::string name = DizerazManager::resolve_player_name(server, player);
        const DizerazPlayerStats record = load_record(hooks, player, name);
        shop::QuickBuyLayout layout = record.quick_buy;
        // Only an empty layout that was never customised starts from the default. The first change
        // then saves the whole default with that change in it, not just the one binding.
        if (!record.quick_buy_customized && layout.empty())
            layout = shop::default_quick_buy_layout();
        const bool en = english();
        const types::ServerLanguage language = texts::language_of(en);
        // A click within the Quick Buy category removes the binding in that slot; a click in
        // another category adds the item.
        if (p.category == shop::kQuickBuyCategory) {
            layout.erase(p.slot);
            save_layout(hooks, player, name, layout);
            shop::play_shop_feedback_sound(server, player, true);
            say(server, player,
                texts::text("manager.handlers_clicks.removed_from_quick_buy")
                    .format(language, fmt::arg("name", p.display_name), fmt::arg("slot", p.slot)));
            locked([&](ArenaRuntime& a) { a.refresh_open_shop(player, &hooks, server); });
            return true;
        }
        for (const std::size_t slot : kQuickBuySlots) {
            // The first gap in the list order is filled: with 19, 20 and 22 taken, the new item
            // goes to slot 21 and the message names 21.
            if (layout.contains(slot)) continue;
            layout[slot] = p.item_id;
            save_layout(hooks, player, name, layout);
            shop::play_shop_feedback_sound(server, player, true);
            say(server, player,
                texts::text("manager.handlers_clicks.added_to_quick_buy")
                    .format(language, p.display_name, slot));
            // The layout is saved before the window is redrawn, so the redraw can show the new
            // binding.
            locked([&](ArenaRuntime& a) { a.refresh_open_shop(player, &hooks, server); });
            return true;
        }
        // Reached only when all the slots are taken. The editor opens with the item already
        // selected, so the player can choose which binding gives way; nothing is saved yet.
        locked([&](ArenaRuntime& a) {
            (void)a.open_quick_buy_editor_with_selection(player, p.item_id, &hooks, server);
            say(server, player,
                texts::text("manager.handlers_clicks.quick_buy_is_full")
                    .format(language, p.display_name));
        });
        return true;
    }

    bool operator()(const ClickUpgradePurchase& p) {
        dizeraz_api::DizerazUpgradePurchaseEvent event;
        event.arena_id = p.arena_id;
        event.upgrade_id = p.prepared.upgrade_id;
        event.player = player;
        event.team = p.team;
        event.level = p.prepared.level;
        event.cost = p.prepared.price;
        events.fire(event);
        if (event.cancelled) {
            shop::play_shop_feedback_sound(server, player, false);
            return true;
        }
        // Starts as refused, because the callback does not run for a player who left during the
        // event. That case then ends in the refusal sound instead of an upgrade effect.
        UpgradeCommitOutcome outcome{UpgradeRefused{}};
        locked([&](ArenaRuntime& a) {
            outcome = a.commit_upgrade_purchase_under_lock(player, p.team, p.prepared,
                                                           p.prepared.price, &hooks, server);
        });
        if (std::holds_alternative<UpgradeRefused>(outcome)) {
            // Both kinds of refusal end here: the arena's own and that of a player who is gone.
            shop::play_shop_feedback_sound(server, player, false);
        } else if (const auto& hook = std::get<UpgradeCommitted>(outcome).hook;
                   hook && hook->handler) {
            (void)hook->handler->apply(p.arena_id, p.team, hook->level, hook->members, server);
        }
        return true;
    }

    bool operator()(const ClickQuickBuyEditor& p) {
        std::vector<dizeraz_api::ShopItemDef> items;
        std::vector<std::shared_ptr<dizeraz_api::ShopCategoryProvider>> providers;
        {
            // Items and provider pointers are copied together under one lock, so both belong to
            // the same state of the hooks, and the catalogue is built after releasing it.
            common::ReaderLock read(hooks.lock);
            items = hooks.hooks.shop_items_for_arena(p.arena_id);
            providers = hooks.hooks.shop_categories;
        }
        const std::string name = DizerazManager::resolve_player_name(server, player);
        DizerazPlayerStats record = load_record(hooks, player, name);
        const auto catalogue = shop::build_shop_categories_localized(
            player, p.team, p.gear, record, items, providers, server.language());
        // Works on the local record and may change its layout; nothing is stored until save_layout
        // runs for a changed layout.
        const shop::QuickBuyClick outcome = shop::handle_quick_buy_editor_click(
            player, p.slot, p.selected, p.page, record, catalogue, server);
        if (outcome.layout_changed) save_layout(hooks, player, name, record.quick_buy);
        // Selection and page are written back even if the layout is unchanged, since a click may
        // only select an item or turn the page.
        locked([&](ArenaRuntime& a) {
            a.update_quick_buy_view(player, QuickBuyEditorView{outcome.selected, outcome.page});
        });
        return true;
    }
};

}  // namespace

bool DizerazManager::on_inventory_click(const Uuid& player, std::uint8_t window_id,
                                        std::int16_t slot) {
    // Button and mode default to 0 and no clicked item is known; the fullest overload does the
    // work for all three.
    return on_inventory_click_with_item(player, window_id, slot, 0, 0, std::nullopt);
}

bool DizerazManager::on_inventory_click_ex(const Uuid& player, std::uint8_t window_id,
                                           std::int16_t slot, std::uint8_t button,
                                           std::uint8_t mode) {
    return on_inventory_click_with_item(player, window_id, slot, button, mode, std::nullopt);
}

bool DizerazManager::on_inventory_click_with_item(const Uuid& player, std::uint8_t window_id,
                                                  std::int16_t slot, std::uint8_t button,
                                                  std::uint8_t mode,
                                                  const std::optional<types::ItemStack>& clicked) {
    plugin::ServerHandle& server = *server_;
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) {
        // Only the Quick Buy editor opened from the lobby answers here.
        if (window_id != kQuickBuyEditorWindow) return false;
        // Copied under the read lock, so that loading the record and building the catalogue do not
        // hold up other players' windows.
        std::optional<QuickBuyEditorView> view;
        {
            auto views = lobby_open_views_.read();
            const auto it = views->find(player);
            if (it != views->end())
                if (const auto* editor = std::get_if<QuickBuyEditorView>(&it->second))
                    view = *editor;
        }
        if (!view) return false;
        // Modes 3 to 6 do not reach the editor logic, but such clicks are still cancelled below.
        const bool excluded_mode = mode >= 3 && mode <= 6;
        // The range check must come before the cast to an unsigned index, where a slot of -1 would
        // turn into a huge number. Slots 0 to 53 pass.
        if (slot >= 0 && slot < 54 && !excluded_mode) {
            const std::string name = resolve_player_name(server, player);
            DizerazPlayerStats record = load_record(*hooks_, player, name);
            std::vector<dizeraz_api::ShopItemDef> items;
            std::vector<std::shared_ptr<dizeraz_api::ShopCategoryProvider>> providers;
            {
                common::ReaderLock read(hooks_->lock);
                items = hooks_->hooks.shop_items;
                providers = hooks_->hooks.shop_categories;
            }
            // There is no arena here, so a fixed team and empty gear fill these arguments, and the
            // item list is the general one instead of an arena's.
            const auto catalogue = shop::build_shop_categories_localized(
                player, TeamColor::Red, PermanentGear{}, record, items, providers, language());
            const shop::QuickBuyClick outcome = shop::handle_quick_buy_editor_click(
                player, static_cast<std::size_t>(slot), view->selected, view->page, record,
                catalogue, server);
            if (outcome.layout_changed) save_layout(*hooks_, player, name, record.quick_buy);
            auto views = lobby_open_views_.lock();
            // A close meanwhile ended the editor; it is not brought back.
            if (const auto it = views->find(player); it != views->end())
                it->second = QuickBuyEditorView{outcome.selected, outcome.page};
        }
        return true;  // every click in the lobby editor is cancelled
    }

    // The plan is made under the lock and the effects run after it. The plan is a value, so it can
    // be carried out once the arena is unlocked.
    const auto plan =
        steps::in_arena(*this, arena, player, [&](ArenaRuntime& a, const ArenaContext&) {
            return a.plan_inventory_click_with_item(player, window_id, slot, button, mode, clicked,
                                                    hooks_.get(), server);
        });
    if (!plan) return false;
    ClickRun run{*this, *events_, *hooks_, server, arena, player};
    // Chooses the ClickRun overload by the kind of plan. The lock must be free by now, since most
    // overloads take it again.
    return std::visit(run, *plan);
}

void DizerazManager::on_inventory_close(const Uuid& player) {
    // Erased before the arena look-up, so a lobby editor is closed whether or not the player is in
    // an arena. A click still being worked on finds the entry gone and does not put it back.
    lobby_open_views_.lock()->erase(player);
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return;
    steps::in_arena(*this, arena, player, [&](ArenaRuntime& a, const ArenaContext&) {
        a.handle_inventory_close(player);
        return true;
    });
}

}  // namespace orvane::dizeraz
